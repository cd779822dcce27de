// The tiles of the display wall: six windows in three columns and two rows,
// each showing its own tile of one shared perspective view.
//
// Tiles 1, 2, 3 are the bottom row from left to right, tiles 4, 5, 6 the top
// row. Tile n is the window whose toolkit identifier is in jan<n>. A process
// that shows fewer tiles leaves the others' identifiers at 0, which no window
// has.
#pragma once

#include <string>

extern int jan1, jan2, jan3, jan4, jan5, jan6; // toolkit window identifiers
extern int *const Tiles[6];                    // &jan1 .. &jan6, in tile order

int TileOf(int window);       // the tile (1 to 6) whose window this is, or 0 for none
std::string TileTitle(int n); // tile n's window title, "VEQ - Janela n"

// Start-up layout: windows of TileSize x TileSize pixels, edge to edge; tile n
// (1 to 6) is requested at screen position (TileX(n), TileY(n)), y downward.
const int TileSize = 250;
inline int TileX(int n) {
    return TileSize * ((n - 1) % 3);
}
inline int TileY(int n) {
    return 100 + TileSize * (1 - (n - 1) / 3);
}
