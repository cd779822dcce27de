// Keyboard controls of the wall: the character keys (controls/keys.h) and the
// special keys.
//
//   a / s    widen / narrow the field of view by 2 degrees, within 3 to 178
//   x / z    move the observer 0.5 to its right / left
//   Escape   quit (exit status 0)
//   Up       make the window that received it full screen
//   Down     put that window back on its tile: start-up position, 250 x 250
//   Home     back to the start: view, observer, animation and the user's turn
//   End      stop or resume the animation where it is
//   PageUp / PageDown   the model a notch closer / farther, as the wheel
//
// Every character key but Escape prints "Viewing angle %f" on standard
// output. The mouse is controls/pointer.h's.
#pragma once

#include "controls/keys.h"
#include "screen/monitors.h"

// The event of the pass that a special key makes, if it makes one (Home,
// End, PageUp, PageDown).
bool SpecialEvent(int key, Event *event);

// A special key in the window (the toolkit's identifier), tile n's, whose
// place is given: Up and Down place the window on the X screen
// (screen/screen.h); other special keys do nothing. covering says whether
// the tiles cover monitors.
void SpecialKey(int key, int window, const Monitor &place, bool covering);
