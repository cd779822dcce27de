// Which tile a window is, and its title.
#include "tiles/tiles.h"

int TileOf(const TileWindows &windows, const Grid &grid, int window) {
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
