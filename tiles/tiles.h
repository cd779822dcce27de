// The tiles of the display wall: C columns by R rows of windows (three by two
// unless --grid says otherwise), each showing its own tile of one shared
// perspective view.
//
// Tile n (1 to C * R) is in column (n - 1) mod C and row (n - 1) div C, row 0
// at the bottom: on the default wall tiles 1, 2, 3 are the bottom row from
// left to right, tiles 4, 5, 6 the top row. Tile n's window is the one whose
// toolkit identifier is TileWindow(n), which for tiles 1 to 6 is jan<n>. A
// process that shows fewer tiles leaves the others' identifiers at 0, which no
// window has.
#pragma once

#include <string>

const int MaxGridSide = 16;                     // columns and rows, each at most
const int MaxTiles = MaxGridSide * MaxGridSide; // tiles of the largest wall
const int MaxTilePixels = 8192;                 // window sides and bezels, each at most

// The wall's arrangement, set once at start-up before any window opens.
struct Grid {
    int columns = 3, rows = 2;
    int width = 250, height = 250; // each tile's window at start-up, pixels
    int bezelX = 0, bezelY = 0;    // pixels hidden between neighbouring screens, across and down
    bool aspect = false;           // the shared frustum takes the wall's shape instead of the square
    // The pixels of one tile that the picture's shape is made from: the
    // window's size, or the monitors' or screens' that the windows fill.
    int shapeWidth = 250, shapeHeight = 250;
};
extern Grid Wall;

inline int TileCount() {
    return Wall.columns * Wall.rows;
}
inline int TileColumn(int n) {
    return (n - 1) % Wall.columns;
}
inline int TileRow(int n) { // 0 at the bottom
    return (n - 1) / Wall.columns;
}

extern int jan1, jan2, jan3, jan4, jan5, jan6; // toolkit window identifiers of tiles 1 to 6
int &TileWindow(int n);                        // tile n's identifier (1 to MaxTiles)

int TileOf(int window);       // the tile (1 to TileCount()) whose window this is, or 0 for none
std::string TileTitle(int n); // tile n's window title, "VEQ - Janela n"
std::string InWords(int n);   // "six" for 6, up to twelve; digits from 13 on

// The tile whose frames step the animation: the last of the bottom row, tile 3
// on the default wall.
inline int AnimatedTile() {
    return Wall.columns;
}

// Start-up layout: windows of Wall.width x Wall.height pixels, edge to edge;
// tile n is requested at screen position (TileX(n), TileY(n)), y downward, the
// top row at y = 100.
inline int TileX(int n) {
    return Wall.width * TileColumn(n);
}
inline int TileY(int n) {
    return 100 + Wall.height * (Wall.rows - 1 - TileRow(n));
}
