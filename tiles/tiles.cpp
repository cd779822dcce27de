// The tile windows' identifiers, which tile a window is, and its title.
#include "tiles/tiles.h"

// Written once each at start-up, right after the window is created.
int jan1, jan2, jan3, jan4, jan5, jan6;

int *const Tiles[6] = {&jan1, &jan2, &jan3, &jan4, &jan5, &jan6};

int TileOf(int window) {
    for (int n = 1; n <= 6; ++n) {
        if (window > 0 && window == *Tiles[n - 1]) {
            return n;
        }
    }
    return 0;
}

std::string TileTitle(int n) {
    return "VEQ - Janela " + std::to_string(n);
}
