// What the single-process benchmarks share: the real wall driven by its own
// pass, the frames its passes draw counted, medians.
#pragma once

#include <vector>

#include "wall/wall.h"

// How long a benchmark runs: rounds of passes after warm-up passes, from
// "--passes N", "--rounds N" and "--warmup N" on the command line.
struct Lengths {
    int passes, rounds, warmup;
};

// Opens the real wall (toolkit options from the command line) and drives it
// until every window is on the screen and a pass has drawn each once. Returns
// false, said on standard error under the program's name, if that took over
// a minute.
bool OpenCountedWall(WallContext *wall, int *argc, char **argv, const char *program, Lengths *lengths);

// A pass of a benchmark; returns the frames it drew and swapped.
using BenchPass = int (*)(WallContext *wall);
// The wall's own pass (wall/pass.h): every tile each pass, unless a window
// was closed. An Escape ends the benchmark, as it ends the wall.
int WallPass(WallContext *wall);
// The floor: a pass of the same windows, driven the same way, whose frames
// only clear and swap: the toolkit's events, each tile cleared, each
// finished, each swapped.
int FloorPass(WallContext *wall);

long FramesDrawn(); // frames the passes have drawn and swapped so far, the floor's included

struct Round {
    double msPerPass;
    double framesPerPass;
    double mallocsPerPass; // 0 when the heap is not counted (see HeapCounted)
    double newsPerPass;
};

// One round: `passes` passes of the kind given.
Round Run(WallContext *wall, BenchPass pass, int passes);

// Runs wall passes until done() holds before one, for at most a minute.
bool DriveUntil(WallContext *wall, bool (*done)(const WallContext &wall));

// Makes the windows width x height, edge to edge from the screen's corner,
// and drives the wall until they are; false if that took a minute.
bool SizeWall(WallContext *wall, int width, int height);

// Whether the heap-counting module (bench/heap_count.cpp) is preloaded.
bool HeapCounted();

double Median(std::vector<double> values);
