// The division of one perspective frustum into the off-axis tiles of the
// wall: a pure computation, without a window.
#pragma once

#include <array>

#include "tiles/tiles.h"

// Arguments of one glFrustum call, in its order.
struct Frustum {
    double left, right, bottom, top, zNear, zFar;
};

// Tile n's frustum on the wall arranged as grid, for a full horizontal field
// of view in degrees. Pure: depends on nothing but its arguments.
Frustum TileFrustum(float viewAngle, const Grid &grid, int n);

// The six tiles' frustums of the default wall; element n - 1 is tile n.
std::array<Frustum, 6> TileFrustums(float viewAngle);
