// Which tile a window is, and its title.
#include "tiles/tiles.h"

#include <algorithm>

int TileX(const Grid &grid, int n) {
    return grid.sizes.empty() ? grid.width * TileColumn(grid, n) : TileLeft(grid, n);
}

int TileY(const Grid &grid, int n) {
    // Row 0 gets the largest y: with 2 rows and a height of 300, row 0 is at 400 and row 1 at 100.
    return grid.sizes.empty() ? 100 + grid.height * (grid.rows - 1 - TileRow(grid, n)) : 100;
}

int PictureWidth(const Grid &grid) {
    if (grid.sizes.empty()) {
        return grid.columns * grid.shapeWidth + (grid.columns - 1) * grid.bezelX;
    }
    int width = 0;
    for (const Grid::Size &s : grid.sizes) {
        width += s.width;
    }
    return width;
}

int PictureHeight(const Grid &grid) {
    if (grid.sizes.empty()) {
        return grid.rows * grid.shapeHeight + (grid.rows - 1) * grid.bezelY;
    }
    int height = 0;
    for (const Grid::Size &s : grid.sizes) {
        // Side by side, the tallest tile sets the height.
        height = std::max(height, s.height);
    }
    return height;
}

int TileLeft(const Grid &grid, int n) {
    if (grid.sizes.empty()) {
        return TileColumn(grid, n) * (grid.shapeWidth + grid.bezelX);
    }
    int left = 0;
    // Tile n's own width is left out: widths 300 and 200 put tile 3 at 500.
    for (int k = 1; k < n; ++k) {
        left += grid.sizes[k - 1].width;
    }
    return left;
}

int TileOf(const TileWindows &windows, const Grid &grid, int window) {
    // A window of 0 or less matches no tile, whatever the slots hold.
    for (int n = 1; window > 0 && n <= TileCount(grid); ++n) {
        if (window == windows[n]) {
            return n;
        }
    }
    return 0;
}

std::string TileTitle(int n) {
    return "VEQ - Janela " + std::to_string(n);
}

std::string InWords(int n) {
    const char *const words[] = {"zero",  "one",   "two",  "three", "four",   "five",  "six",
                                 "seven", "eight", "nine", "ten",   "eleven", "twelve"};
    return n >= 0 && n <= 12 ? words[n] : std::to_string(n);
}
