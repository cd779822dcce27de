// The generalized perspective projection: the off-axis frustum through which
// an eye sees a flat rectangular screen, given by three of its corners, and
// the turn from the room's axes to the screen's. Pure.
#pragma once

#include "camera/frustum.h"

struct ScreenView {
    Frustum frustum;  // glFrustum's arguments, in the screen's axes
    double turn[16];  // the room's axes to the screen's (right, up, normal), column by column as glMultMatrixd takes it
    bool seen = false; // the eye is in front of the screen's plane: false when on it (within 1e-9 of its size) or behind
};

// The eye's view of the screen whose bottom-left, bottom-right and top-left
// corners are pa, pb and pc, near and far planes zNear and zFar from the eye
// along the screen's normal. The frame's modelview is turn, then a
// translation by -eye; its projection glFrustum(frustum).
ScreenView ViewOfScreen(const double pa[3], const double pb[3], const double pc[3], const double eye[3],
                        double zNear, double zFar);

// The pixels that one unit spans at a depth of one before the eye, on a
// screen of width x height pixels so placed: the larger of across and up.
double ScreenPixelScale(const double pa[3], const double pb[3], const double pc[3], const double eye[3],
                        int width, int height);

// The screen's unit axes: right along its bottom edge, up along its left
// edge, and the normal towards whoever sees it.
void ScreenAxes(const double pa[3], const double pb[3], const double pc[3], double right[3], double up[3],
                double normal[3]);
