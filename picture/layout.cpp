// The whole wall's picture.
#include "picture/layout.h"

#include <algorithm>
#include <cstring>

// Works out where each window lies in the one picture of the wall, and scales and copies pixels to
// fit it. LayOut makes the layout from the window sizes; the band, position and divisor functions
// only read it, and Divided makes a smaller one of the same shape. Layout rows count from the top
// but grid rows from the bottom, so each lookup by tile turns the row round with grid.rows - 1 -
// TileRow. columnHeight is filled only for a room, and its being empty is how PictureRows tells
// the two cases apart.
bool LayOut(const Grid &grid, const std::vector<WindowSize> &windows, PictureLayout *layout,
            std::string *error) {
    // Built aside and copied out at the end, so windows that are refused leave *layout as it was.
    PictureLayout l;
    // -1 marks a column or row that no window has set yet: the first sets it, and the later ones
    // are compared with it.
    l.columnWidth.assign(grid.columns, -1);
    l.rowHeight.assign(grid.rows, -1);
    const bool room = !grid.sizes.empty();
    if (room) {
        l.columnHeight.assign(grid.columns, 0);
    }
    for (int n = 1; n <= TileCount(grid); ++n) {
        // Tiles count from 1; at() throws if there are fewer windows than tiles.
        const WindowSize &w = windows.at(n - 1);
        int &width = l.columnWidth[TileColumn(grid, n)];
        int &height = l.rowHeight[grid.rows - 1 - TileRow(grid, n)];
        if (width >= 0 && width != w.width) {
            *error = "the windows of column " + std::to_string(TileColumn(grid, n) + 1) +
                     " differ in width (" + std::to_string(width) + " and " + std::to_string(w.width) +
                     " pixels): a window made full screen? put it back on its tile (Down)";
            return false;
        }
        if (room) {
            // The row is as high as its tallest window, the others black below.
            l.columnHeight[TileColumn(grid, n)] = w.height;
            height = std::max(height, w.height);
            width = w.width;
            continue;
        }
        if (height >= 0 && height != w.height) {
            *error = "the windows of row " + std::to_string(TileRow(grid, n) + 1) + " differ in height (" +
                     std::to_string(height) + " and " + std::to_string(w.height) +
                     " pixels): a window made full screen? put it back on its tile (Down)";
            return false;
        }
        width = w.width;
        height = w.height;
    }
    for (int c = 0, x = 0; c < grid.columns; ++c) {
        l.columnX.push_back(x);
        x += l.columnWidth[c] + grid.bezelX;
        // The frame added after the last column is taken off again: two columns of 1920 with a
        // bezel of 40 start at 0 and 1960, and the width is 3920 - 40 = 3880.
        l.width = x - grid.bezelX;
    }
    for (int r = 0, y = 0; r < grid.rows; ++r) {
        l.rowY.push_back(y);
        y += l.rowHeight[r] + grid.bezelY;
        l.height = y - grid.bezelY;
    }
    *layout = l;
    return true;
}

// A band stops at the end of its window row or frame, so it never mixes the two. With windows 1080
// high, a bezel of 40 and most at 256, y = 1024 gives 56 rows of windows, and y = 1080 gives the
// 40 rows of the frame.
Band BandAt(const PictureLayout &layout, int y, int most) {
    const int rows = static_cast<int>(layout.rowY.size());
    int r = 0;
    while (r + 1 < rows && y >= layout.rowY[r + 1]) {
        ++r;
    }
    const int inTile = y - layout.rowY[r];
    const bool frame = inTile >= layout.rowHeight[r];
    // y must be below layout.height: the last row has no frame after it, and so no rowY[r + 1] to
    // read.
    const int end = frame ? layout.rowY[r + 1] : layout.rowY[r] + layout.rowHeight[r];
    return {r, inTile, std::min(most, end - y), frame};
}

int PictureLeft(const PictureLayout &layout, const Grid &grid, int n) {
    return layout.columnX[TileColumn(grid, n)];
}

int PictureTop(const PictureLayout &layout, const Grid &grid, int n) {
    return layout.rowY[grid.rows - 1 - TileRow(grid, n)];
}

int PictureRows(const PictureLayout &layout, const Grid &grid, int n) {
    return layout.columnHeight.empty() ? layout.rowHeight[grid.rows - 1 - TileRow(grid, n)]
                                       : layout.columnHeight[TileColumn(grid, n)];
}

// The smallest whole divisor that brings both sides within the limits, each quotient rounded up:
// 3880 by 1080 needs 5 for the width and 2 for the height, so it is 5, and the picture becomes 776
// by 216.
int LiveDivisor(const PictureLayout &layout) {
    const int most[2] = {960, 540};
    const int size[2] = {layout.width, layout.height};
    int divisor = 1;
    for (int k = 0; k < 2; ++k) {
        divisor = std::max(divisor, (size[k] + most[k] - 1) / most[k]);
    }
    return divisor;
}

// Positions and sizes are rounded down separately, so a divided tile cannot reach past the divided
// picture, but a thin gap may open beside it: a column at 7, 6 wide, divided by 4, is at 1 and 1
// wide, though its end at 13 divides to 3.
PictureLayout Divided(const PictureLayout &layout, int divisor) {
    PictureLayout out;
    out.width = layout.width / divisor;
    out.height = layout.height / divisor;
    for (std::size_t c = 0; c < layout.columnX.size(); ++c) {
        out.columnX.push_back(layout.columnX[c] / divisor);
        out.columnWidth.push_back(layout.columnWidth[c] / divisor);
    }
    for (std::size_t r = 0; r < layout.rowY.size(); ++r) {
        out.rowY.push_back(layout.rowY[r] / divisor);
        out.rowHeight.push_back(layout.rowHeight[r] / divisor);
    }
    for (int height : layout.columnHeight) {
        out.columnHeight.push_back(height / divisor);
    }
    return out;
}

// Each pixel out is the mean of a divisor by divisor block, channel by channel. Columns and rows
// at the right and bottom that fill no block are left out: 1921 wide by 4 gives 480, without the
// last column.
void ScaleDown(const unsigned char *rgb, int width, int height, int divisor,
               std::vector<unsigned char> *out) {
    if (divisor == 1) {
        out->assign(rgb, rgb + 3 * static_cast<std::size_t>(width) * height);
        return;
    }
    const int w = width / divisor, h = height / divisor;
    out->assign(3 * static_cast<std::size_t>(w) * h, 0);
    const unsigned area = static_cast<unsigned>(divisor * divisor);
    std::vector<unsigned> sums(3 * static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        // The sums serve one row of blocks at a time and must start again from 0 for the next.
        std::fill(sums.begin(), sums.end(), 0u);
        for (int dy = 0; dy < divisor; ++dy) {
            const unsigned char *row = rgb + 3 * (static_cast<std::size_t>(y * divisor + dy) * width);
            for (int x = 0; x < w; ++x) {
                const unsigned char *p = row + 3 * static_cast<std::size_t>(x * divisor);
                for (int dx = 0; dx < divisor; ++dx, p += 3) {
                    sums[3 * x] += p[0];
                    sums[3 * x + 1] += p[1];
                    sums[3 * x + 2] += p[2];
                }
            }
        }
        unsigned char *to = out->data() + 3 * static_cast<std::size_t>(y) * w;
        for (std::size_t k = 0; k < sums.size(); ++k) {
            // Half the area rounds to the nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 =
            // 3.
            to[k] = static_cast<unsigned char>((sums[k] + area / 2) / area);
        }
    }
}

// Copies whole rows without clipping, so the rectangle must lie inside the picture, and rgb must
// hold width by height triples with no gaps between rows.
void Place(const std::vector<unsigned char> &rgb, int width, int height, int x, int y, int pictureWidth,
           std::vector<unsigned char> *picture) {
    const std::size_t row = 3 * static_cast<std::size_t>(width);
    for (int k = 0; k < height; ++k) {
        std::memcpy(picture->data() + 3 * (static_cast<std::size_t>(y + k) * pictureWidth + x),
                    rgb.data() + k * row, row);
    }
}
