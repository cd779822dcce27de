// Keyboard controls of the wall: the character keys (controls/keys.h) and the
// special keys, registered for every tile window.
//
//   a / s    widen / narrow the field of view by 2 degrees, within 3 to 178
//   x / z    move the observer 0.5 to its right / left
//   Escape   quit (exit status 0)
//   Up       make the window that received it full screen
//   Down     put that window back on its tile: start-up position, 250 x 250
//
// Every character key but Escape prints "Viewing angle %f" on standard output.
#pragma once

#include "controls/keys.h"

void arrow_keys(int key, int x, int y); // special keys; x, y ignored
