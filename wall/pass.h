// One pass of the wall, the same in both programs:
//   1. the toolkit's pending events: keys (and, in the cluster, a window
//      closed) become events, applied at the end of the pass; in the single
//      process a closed window ends it as the toolkit does;
//   2. a band of the textures of a model that is coming (read while the wall
//      runs: it is shown from the pass after they are all made), then every
//      tile of this process drawn from the same state, then glFinish;
//   3. the exchange over the carrier: this process's events and word handed
//      on, every process's taken in tile order (one process: nothing to
//      exchange; the cluster: one message to each other process, which is
//      the swap lock); then the pass's pictures, every process taking part;
//   4. every tile's buffer swap;
//   5. the step (pass/step.h): the state of the next pass, from the events,
//      and the windows' magnifications that its levels of detail are chosen at.
// So every tile of a pass draws one state, and a key read in one pass is on
// every screen at the end of the next.
#pragma once

#include "carrier/carrier.h"
#include "wall/wall.h"

// How one pass went, in seconds per phase, for whoever measures the wall.
struct PassTimes {
    double events;  // the toolkit's pending events
    double frame;   // the frames' calls
    double finish;  // glFinish: the renderer finishing the frames
    double wait;    // the exchange: waiting for the other processes
    double picture; // the pass's pictures: saved, or taken for the console
    double swap;    // the buffer swaps
    int keys;       // events this process's windows got during the events (keys, buttons, drag steps)
    int moves;      // pointer motions among them, however they were coalesced
    bool drew;      // whether frames were drawn and swapped (not once the window is closed)
};

// One pass. Returns whether the wall ends (an Escape, or a window closed);
// times, if given, says how the pass went.
bool Pass(WallContext *wall, Carrier *carrier, PassTimes *times);
