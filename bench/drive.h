// What the single-process benchmarks share: the real wall driven through the
// toolkit's event dispatch, its frames counted per window, medians.
#pragma once

#include <vector>

// How long a benchmark runs: rounds of passes after warm-up passes, from
// "--passes N", "--rounds N" and "--warmup N" on the command line.
struct Lengths {
    int passes, rounds, warmup;
};

// Opens the real wall (toolkit options from the command line) with its frames
// counted, and drives it until each of the six has drawn one. Returns false,
// said on standard error under the program's name, if that took over a minute.
bool OpenCountedWall(int *argc, char **argv, const char *program, Lengths *lengths);

// The wall's own callbacks on every tile, with its frames counted: the display
// callback is the wall's display, called from one that counts it.
void UseWall();
long FramesDrawn();   // frames the six tiles have drawn and swapped so far, the floor's included
bool EveryTileDrew(); // whether each of the six has drawn at least one

// A frame that only clears and swaps, and counts itself like the wall's.
void FloorDisplay();

struct Round {
    double msPerPass;
    double framesPerPass;
    double mallocsPerPass; // 0 when the heap is not counted (see HeapCounted)
    double newsPerPass;
};

// One round: `passes` calls of idle, each followed by one dispatch.
Round Run(void (*idle)(), int passes);

// Runs wall passes until done() holds, for at most a minute.
bool DriveUntil(bool (*done)());

// Makes the six windows width x height, edge to edge from the screen's
// corner, and drives the wall until they are; false if that took a minute.
bool SizeWall(int width, int height);

// Whether the heap-counting module (bench/heap_count.cpp) is preloaded.
bool HeapCounted();

double Median(std::vector<double> values);
