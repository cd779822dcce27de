// The wall's arrangement, the tile windows' identifiers, which tile a window
// is, and its title.
#include "tiles/tiles.h"

Grid Wall;

// Written once each at start-up, right after the window is created.
int jan1, jan2, jan3, jan4, jan5, jan6;

namespace {

int LaterTiles[MaxTiles - 6]; // tiles 7 and on

} // namespace

int &TileWindow(int n) {
    static int *const first[6] = {&jan1, &jan2, &jan3, &jan4, &jan5, &jan6};
    return n <= 6 ? *first[n - 1] : LaterTiles[n - 7];
}

int TileOf(int window) {
    for (int n = 1; window > 0 && n <= TileCount(); ++n) {
        if (window == TileWindow(n)) {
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
