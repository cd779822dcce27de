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

// In a room: the user's transform about the world point c (the model's
// centre), p -> R (p - c) + c + (panX, panY, panZ), column by column.
void RoomUserMatrix(const ViewState &state, const double c[3], double m[16]);

// The head's turn in the room as a 3 x 3 matrix, row by row: its
// quaternion made a unit one, the identity for none.
void HeadRotation(const ViewState &state, double r[9]);

// Where an eye is in the room: the head, moved along x by the keys'
// observer, and for one of two eyes (side -1 the left, 1 the right; 0 the
// head's own) half the separation along the head's right axis.
void EyeOf(const ViewState &state, int side, double eye[3]);
