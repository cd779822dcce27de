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
//   Shift+F1 ... Shift+F8   keep the view in slot 1 ... 8
//   F1 ... F8   move to the view kept there, smoothly over a second
//   F9 / Shift+F9   the tour plays on from where it stopped / from its start
//
// Every character key but Escape prints "Viewing angle %f" on standard
// output. The mouse is controls/pointer.h's.
#pragma once

#include "controls/keys.h"
#include "screen/monitors.h"

// The event of the pass that a special key makes, if it makes one (Home,
// End, PageUp, PageDown, F1 to F9), Shift held or not.
bool SpecialEvent(int key, bool shift, Event *event);

// A special key in the window (the toolkit's identifier), tile n's, whose
// place is given: Up and Down place the window on the X screen
// (screen/screen.h); other special keys do nothing. covering says whether
// the tiles cover monitors.
void SpecialKey(int key, int window, const Monitor &place, bool covering);
