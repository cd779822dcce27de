// The wall of several processes: one MPI process (rank r) per tile, drawing
// tile r + 1 in a window of its own, on its own host's display. Every pass all
// tiles draw the same view state and swap their buffers together.
#pragma once

#include <string>

#include "cluster/mpi_carrier.h"
#include "options/options.h"
#include "wall/pass.h"
#include "wall/wall.h"

// Starts the tile: MPI, the checks that every process runs the same build
// (status 1, naming the hosts), that the command line was right (wrong says
// why: tile 1 says it for all), that one process per tile of the grid runs
// and that every one can open its display (each failing one says so), the
// model, then the window: at its tile's place and size, full screen with
// --fullscreen, or covering its monitor with --monitors. Returns 0, or the
// status the process must exit with: 2 on a wrong command line, a wrong
// number of processes, a wrong monitor set-up or a model that cannot be
// shown, 1 if a display failed or the builds differ.
int StartTile(WallContext *wall, int *argc, char ***argv, const Options &options, const std::string &wrongOptions);

// One pass of the wall (wall/pass.h) over the cluster's carrier, its exchange
// the reports of every tile (the swap lock; lock false skips it, for
// measuring what it costs).
// Returns whether the wall ends; times, if given, says how the pass went.
bool TilePass(WallContext *wall, bool lock, PassTimes *times);

// After the last pass: the window let go of the wall, then MPI ended.
void EndTile(WallContext *wall);
