// The wall of several processes: one MPI process (rank r) per tile, drawing
// tile r + 1 in a window of its own, on its own host's display. Every pass all
// six draw the same view state and swap their buffers together.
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

extern int Rank;       // this process's tile is Rank + 1
extern char Host[256]; // this host's name, for messages
extern long Passes;    // passes completed

// Starts the tile: MPI, the checks that six processes run and that every one
// can open its display (each failing one says so), then the window: at its
// tile's place and size, full screen with --fullscreen, or covering its
// monitor with --monitors (both taken out of the command line; the rest is
// the toolkit's). Returns 0, or the status the process must exit with: 2
// unless six processes run or on a wrong monitor set-up, 1 if a display failed.
int StartTile(int *argc, char ***argv);

// One pass: events, the frame, the exchange of reports with every other tile
// (the swap lock; only the benchmark ever turns it off), the swap, then the
// pass's keys and the animation step. Returns whether the wall ends.
bool Pass(bool lock);

// The window's keyboard callback: queues the key for the next report.
void QueueKey(unsigned char key, int x, int y);

// What the reports of one pass, in tile order, do to the shared view state:
// every key up to the first Escape is applied (ApplyKey) and, if print is set,
// followed by its line. Returns whether the wall ends: an Escape anywhere or a
// closed window.
bool ApplyReports(const TileReport reports[6], bool print);
