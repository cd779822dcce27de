// The animation step of the cubes' angles.
#include "scene/animation.h"

namespace {

// Degrees per animation step (one a pass); there is no clock.
const float XStep = 1.0f;
const float YStep = 0.6f;
const float ZStep = 0.4f;

} // namespace

float AdvanceAngle(float angle, float step) {
    // Wrapping keeps the angle small enough that a step of 0.4 or 0.6 degrees
    // is never rounded away, however long the wall runs; the rotation drawn is
    // the same. The subtraction is exact for sums in [360, 720).
    angle += step;
    if (angle >= 360.0f) {
        angle -= 360.0f;
    }
    return angle;
}

ViewState Animate(ViewState state) {
    if (state.turning) {
        state.xrot = AdvanceAngle(state.xrot, XStep);
        state.yrot = AdvanceAngle(state.yrot, YStep);
        state.zrot = AdvanceAngle(state.zrot, ZStep);
    }
    return state;
}
