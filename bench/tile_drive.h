// What the six-process benchmarks share: the real tile, started as
// tilewall_cluster starts it.
#pragma once

#include "wall/wall.h"

// Reads the wall's options from the command line (the benchmark's own stay
// there, for the toolkit to ignore) and starts the tile (cluster/tile.h) on
// the wall given. Returns 0 and this process's rank, or the status to exit with.
int StartMeasuredTile(WallContext *wall, int *argc, char ***argv, int *rank);
