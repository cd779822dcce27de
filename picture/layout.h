// Where each tile's pixels go in one picture of the whole wall: the tiles at
// their places, the frames between the screens as strips of their own. A
// tile's part is its window as it is (a window made full screen is its
// screen's size), so the windows of a row must be as high as each other and
// those of a column as wide. A room's screens are one row of windows each of
// its own size (Grid::sizes), aligned at the top, black below the shorter
// ones. Pure.
#pragma once

#include <string>
#include <vector>

#include "tiles/tiles.h"

struct PictureLayout {
    int width = 0, height = 0; // pixels
    std::vector<int> columnX;  // each column's left edge, left to right
    std::vector<int> columnWidth;
    std::vector<int> rowY; // each row's top edge, top row (the grid's last) first
    std::vector<int> rowHeight;
    // A room's: each column's one window's height, its row's (the tallest
    // window's) or less. Empty on the flat wall, whose windows fill their rows.
    std::vector<int> columnHeight;
};

// A window's size in pixels.
struct WindowSize {
    int width, height;
};

// The picture of the wall whose tiles' windows have the sizes given (tile n's
// at n - 1): columns and rows a frame (grid.bezelX, bezelY) apart. False, and
// why, when the windows of one row differ in height or of one column in width
// (but for a room's row, whose windows may).
bool LayOut(const Grid &grid, const std::vector<WindowSize> &windows, PictureLayout *layout,
            std::string *error);

// The band of the picture that starts at row y: at most `most` rows of one
// row of tiles (r, counted from the top, from row inTile of its windows), or
// of the frame below it, which is black.
struct Band {
    int r, inTile, rows;
    bool frame;
};
Band BandAt(const PictureLayout &layout, int y, int most);

// Tile n's left and top edges in the picture.
int PictureLeft(const PictureLayout &layout, const Grid &grid, int n);
int PictureTop(const PictureLayout &layout, const Grid &grid, int n);
// The rows of the picture that tile n's window fills from its top: its row's
// height, or in a room its own window's.
int PictureRows(const PictureLayout &layout, const Grid &grid, int n);

// The live picture of the console: the wall's picture made at most 960 x 540
// by a whole divisor, the same for width and height (1: as it is).
int LiveDivisor(const PictureLayout &layout);
// The layout divided by it: each column's and row's place and size rounded
// down, so that no tile's part reaches into the next.
PictureLayout Divided(const PictureLayout &layout, int divisor);
// RGB pixels, width x height, each divisor x divisor square averaged into
// one: (width / divisor) x (height / divisor) of them, into out.
void ScaleDown(const unsigned char *rgb, int width, int height, int divisor, std::vector<unsigned char> *out);
// Pixels of width x height placed with their top-left corner at (x, y) of
// a picture pictureWidth wide.
void Place(const std::vector<unsigned char> &rgb, int width, int height, int x, int y, int pictureWidth,
           std::vector<unsigned char> *picture);
