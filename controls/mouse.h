// What the mouse does to the view state: a drag turns the model as a virtual
// trackball or moves it in the plane of the screen, the wheel brings it
// closer or farther. Pointer positions are on the wall's picture (pixels from
// its top-left corner, y downward), so a drag means the same on every tile
// and in every process. Pure.
#pragma once

#include <string>

#include "view/setting.h"
#include "view/view_state.h"

// Turned about the model's centre by a drag from `from` to `to`: the axis as
// a trackball of the picture's smaller side gives it (a drag across the
// middle turns about the vertical axis, one near the edge twists about the
// view axis), the angle 180 degrees for a drag as long as the picture is high.
ViewState Turned(ViewState state, const float from[2], const float to[2], const Setting &setting);

// Moved in the plane of the screen so that the point of the plane through
// the model's centre that was under `from` is under `to`.
ViewState Panned(ViewState state, const float from[2], const float to[2], const Setting &setting);

// The distance divided by 1.1 for every notch (multiplied for negative
// ones), kept where the whole bounding sphere is between the near and far
// planes. In a room: the model's centre along the line from the head, the
// same factor and bounds, but never moved against the notch.
ViewState Closer(ViewState state, int notches, const Setting &setting);

// The mouse's buttons and wheel, one line each, as --help lists the keys.
std::string MouseLines();
