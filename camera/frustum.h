// The division of one square perspective frustum into the six off-axis tiles
// of the wall: a pure computation, without a window.
#pragma once

#include <array>

// Arguments of one glFrustum call, in its order.
struct Frustum {
    double left, right, bottom, top, zNear, zFar;
};

// The six tiles' frustums for a full field of view in degrees; element n - 1
// is tile n. Pure: depends on nothing but its argument.
std::array<Frustum, 6> TileFrustums(float viewAngle);
