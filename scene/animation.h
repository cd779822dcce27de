// The animation of the cubes: a fixed step of the three angles of the view
// state per pass, with no clock. Pure.
#pragma once

#include "view/view_state.h"

// The state after one animation step of xrot, yrot, zrot: 1, 0.6 and 0.4
// degrees; none while the animation holds.
ViewState Animate(ViewState state);

// The angle after one animation step, kept within [0, 360).
float AdvanceAngle(float angle, float step);
