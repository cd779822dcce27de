// The user's hold on the model, as the frame applies it after the observer:
// the pan and the distance, then the orientation about the model's centre,
// (0, 0, -5) before the distance moves it. Rotations are unit quaternions
// (w, x, y, z) in double precision. Pure.
#pragma once

#include "view/view_state.h"

// Whether the state holds a user transform other than the identity: a turn,
// a pan or a distance other than the start's 10.
bool UserMoved(const ViewState &state);

// The user's transform, column by column as glMultMatrixd takes it:
// translate(panX, panY, 10 - distance) * translate(0, 0, -5) * R * translate(0, 0, 5).
void UserMatrix(const ViewState &state, double m[16]);

// q := the turn by angle radians about the unit axis, after q; renormalised.
void TurnAfter(double q[4], const double axis[3], double angle);

// The rotation's 3 x 3 matrix, row by row.
void RotationOf(const double q[4], double r[9]);
