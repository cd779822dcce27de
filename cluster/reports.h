// What the tiles of the wall of several processes tell each other every pass,
// and the rule that turns it into changes of the shared view state. Pure: every
// process applies it to the same reports, so all hold the same state.
#pragma once

// Maximum character keys one tile hands on per pass; later ones wait a pass.
const int MaxPassKeys = 32;

// What one tile tells every other tile after drawing a pass: the character
// keys its window got (Escape included), and whether its window was closed.
struct TileReport {
    int closed;
    int count;
    unsigned char keys[MaxPassKeys];
};

// What the reports of one pass, one per tile in tile order, do to the shared view state:
// every key up to the first Escape is applied (ApplyKey) and, if print is set,
// followed by its line. Returns whether the wall ends: an Escape anywhere or a
// closed window.
bool ApplyReports(const TileReport reports[], int tiles, bool print);
