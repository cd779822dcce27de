// The animation of the cubes: a fixed step of the three angles of the view
// state per step, with no clock. Pure.
#pragma once

void StepAnimation(); // one step of xrot, yrot, zrot: 1, 0.6 and 0.4 degrees

// The angle after one animation step, kept within [0, 360).
float AdvanceAngle(float angle, float step);
