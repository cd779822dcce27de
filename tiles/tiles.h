// The tiles of the display wall: C columns by R rows of windows (three by two
// unless --grid says otherwise), each showing its own tile of one shared
// perspective view.
//
// Tile n (1 to C * R) is in column (n - 1) mod C and row (n - 1) div C, row 0
// at the bottom: on the default wall tiles 1, 2, 3 are the bottom row from
// left to right, tiles 4, 5, 6 the top row. Tile n's window is the one whose
// toolkit identifier is windows[n]. A process that shows fewer tiles leaves the others' identifiers at 0, which no
// window has.
#pragma once

#include <string>
#include <vector>

const int MaxGridSide = 16;                     // columns and rows, each at most
const int MaxTiles = MaxGridSide * MaxGridSide; // tiles of the largest wall
const int MaxTilePixels = 8192;                 // window sides and bezels, each at most

// The wall's arrangement, set once at start-up before any window opens; only
// aspect may change later, when a model takes the cubes' place (modelAspect).
struct Grid {
    int columns = 3, rows = 2;
    int width = 250, height = 250; // each tile's window at start-up, pixels
    int bezelX = 0, bezelY = 0;    // pixels hidden between neighbouring screens, across and down
    bool aspect = false;           // the shared frustum takes the wall's shape instead of the square
    // A model, once shown, gives the frustum the wall's shape (aspect), even
    // on a wall whose cubes had the square: a model is seen in its true shape
    // unless --stretch.
    bool modelAspect = false;
    // The pixels of one tile that the picture's shape is made from: the
    // window's size, or the monitors' or screens' that the windows fill.
    int shapeWidth = 250, shapeHeight = 250;
    // A room's screens (room/room.h): one row of tiles, tile n's window and
    // shape sizes[n - 1], windows side by side from (0, 100); empty on the
    // flat wall, whose tiles are all width x height.
    struct Size {
        int width, height;
    };
    std::vector<Size> sizes;
};

inline int TileCount(const Grid &grid) {
    return grid.columns * grid.rows;
}
inline int TileColumn(const Grid &grid, int n) {
    return (n - 1) % grid.columns;
}
inline int TileRow(const Grid &grid, int n) { // 0 at the bottom
    return (n - 1) / grid.columns;
}

// Start-up layout: windows of grid.width x grid.height pixels, edge to edge;
// tile n is requested at screen position (TileX, TileY), y downward, the top
// row at y = 100.
int TileX(const Grid &grid, int n);
int TileY(const Grid &grid, int n);
// Tile n's window at start-up, and the pixels its part of the picture is made of.
inline int TileWidth(const Grid &grid, int n) {
    return grid.sizes.empty() ? grid.width : grid.sizes[n - 1].width;
}
inline int TileHeight(const Grid &grid, int n) {
    return grid.sizes.empty() ? grid.height : grid.sizes[n - 1].height;
}
inline int ShapeWidth(const Grid &grid, int n) {
    return grid.sizes.empty() ? grid.shapeWidth : grid.sizes[n - 1].width;
}
inline int ShapeHeight(const Grid &grid, int n) {
    return grid.sizes.empty() ? grid.shapeHeight : grid.sizes[n - 1].height;
}

// The wall's picture: every tile's pixels at its place, the frames between
// the screens counted (a room's: its screens in one row, aligned at the
// top). Tile n's top-left corner in it, y downward.
int PictureWidth(const Grid &grid);
int PictureHeight(const Grid &grid);
int TileLeft(const Grid &grid, int n);
inline int TileTop(const Grid &grid, int n) {
    return (grid.rows - 1 - TileRow(grid, n)) * (grid.shapeHeight + grid.bezelY);
}

// The toolkit identifiers of the tiles' windows, each written once, right
// after its window is created.
struct TileWindows {
    int byTile[MaxTiles] = {}; // tile n's at n - 1

    int &operator[](int n) { return byTile[n - 1]; } // tile n's (1 to MaxTiles)
    int operator[](int n) const { return byTile[n - 1]; }
};

// The tile (1 to the grid's count) whose window this is, or 0 for none.
int TileOf(const TileWindows &windows, const Grid &grid, int window);
std::string TileTitle(int n); // tile n's window title, "VEQ - Janela n"
std::string InWords(int n);   // "six" for 6, up to twelve; digits from 13 on
