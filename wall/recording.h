// The movie of --movie: each pass's picture, gathered band by band as
// --snapshot's is, handed by tile 1's process to the encoder (or written as
// the frame's PNG), every process taking part; its progress said on
// standard error, and one line at the end.
#pragma once

#include "carrier/carrier.h"
#include "wall/wall.h"

// The frame of this pass, taken by every process after the exchange. True
// once the wall is to end after it: the last frame, or a frame that could
// not be written (said once; the wall's status 1, and the movie removed).
bool RecordFrame(WallContext *wall, Carrier *carrier);
// The movie ended, with the frames recorded (the last one, Escape or a
// window closed): finished in tile 1's process, and said where it is, its
// frames and its size; status 1, said, if it cannot be.
void EndRecording(WallContext *wall, Carrier *carrier);

// In every process: drops the input of a person from what waits for the
// pass (keys but Escape, the mouse, the console's view requests), so that
// nothing stops or turns the tour that a movie records.
void DropPersonsInput(Events *pending);
