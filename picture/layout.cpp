// The whole wall's picture.
#include "picture/layout.h"

#include <algorithm>

bool LayOut(const Grid &grid, const std::vector<WindowSize> &windows, PictureLayout *layout,
            std::string *error) {
    PictureLayout l;
    l.columnWidth.assign(grid.columns, -1);
    l.rowHeight.assign(grid.rows, -1);
    for (int n = 1; n <= TileCount(grid); ++n) {
        const WindowSize &w = windows.at(n - 1);
        int &width = l.columnWidth[TileColumn(grid, n)];
        int &height = l.rowHeight[grid.rows - 1 - TileRow(grid, n)];
        if (width >= 0 && width != w.width) {
            *error = "the windows of column " + std::to_string(TileColumn(grid, n) + 1) +
                     " differ in width (" + std::to_string(width) + " and " + std::to_string(w.width) +
                     " pixels): a window made full screen? put it back on its tile (Down)";
            return false;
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

Band BandAt(const PictureLayout &layout, int y, int most) {
    const int rows = static_cast<int>(layout.rowY.size());
    int r = 0;
    while (r + 1 < rows && y >= layout.rowY[r + 1]) {
        ++r;
    }
    const int inTile = y - layout.rowY[r];
    const bool frame = inTile >= layout.rowHeight[r];
    const int end = frame ? layout.rowY[r + 1] : layout.rowY[r] + layout.rowHeight[r];
    return {r, inTile, std::min(most, end - y), frame};
}

int PictureLeft(const PictureLayout &layout, const Grid &grid, int n) {
    return layout.columnX[TileColumn(grid, n)];
}

int PictureTop(const PictureLayout &layout, const Grid &grid, int n) {
    return layout.rowY[grid.rows - 1 - TileRow(grid, n)];
}
