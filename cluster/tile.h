// The wall of several processes: one MPI process (rank r) per tile, drawing
// tile r + 1 in a window of its own, on its own host's display. Every pass all
// tiles draw the same view state and swap their buffers together.
#pragma once

#include <string>

#include "options/options.h"

// Starts the tile: MPI, the checks that the command line was right (wrong
// says why: tile 1 says it for all), that one process per tile of the grid
// runs and that every one can open its display (each failing one says so),
// then the window: at its tile's place and size, full screen with
// --fullscreen, or covering its monitor with --monitors. Returns 0, or the
// status the process must exit with: 2 on a wrong command line, a wrong
// number of processes or a wrong monitor set-up, 1 if a display failed.
int StartTile(int *argc, char ***argv, const Options &options, const std::string &wrongOptions);

// How one pass went, in seconds per phase, for whoever measures the wall.
struct PassTimes {
    double events; // the toolkit's pending events
    double frame;  // the frame's calls
    double finish; // glFinish: the renderer finishing the frame
    double wait;   // the exchange of reports: waiting for the other tiles
    double swap;   // the buffer swap
    int keys;      // keys this tile's window got during the events
    bool drew;     // whether a frame was drawn and swapped (not once the window is closed)
};

// How the tiles exchange their reports each pass: each sends its own straight
// to every other (one one-way trip, the least there is, but p - 1 sends per
// process), or through MPI's allgather (about log2 p trips one after the
// other, with fewer sends). The wall exchanges directly; the benchmark
// measures both.
enum class ReportExchange { Direct, Gathered };
extern ReportExchange Exchanging;

// One pass: events, the frame, the exchange of reports with every other tile
// (the swap lock; lock false skips it, for measuring what it costs), the
// swap, then the pass's keys and the animation step. Returns whether the wall
// ends; times, if given, says how the pass went.
bool Pass(bool lock, PassTimes *times);
