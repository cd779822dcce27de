// The division of one perspective frustum into the off-axis tiles of the
// wall: a pure computation, without a window.
#pragma once

#include <array>

#include "tiles/tiles.h"

// Arguments of one glFrustum call, in its order.
struct Frustum {
    double left, right, bottom, top, zNear, zFar;
};

// The whole wall's frustum, of which each tile shows its cell.
Frustum WallFrustum(float viewAngle, const Grid &grid);

// The distance from the observer at which a sphere of the radius, centred on
// the view axis, just fits the wall's frustum (the narrower of its width and
// height), kept between the nearest and farthest distances that hold the
// whole sphere between the near and far planes.
double FramingDistance(double radius, float viewAngle, const Grid &grid);
// A framed sphere's distance over its radius, before those bounds: the
// sphere touches the nearer pair of the frustum's sides, whose half angle's
// sine is the radius over the distance.
double FramingRatio(float viewAngle, const Grid &grid);
// The least radius of a sphere that, so framed, lies wholly beyond the near
// plane: a smaller one fits the frustum only nearer than the near plane
// allows, and is made larger to fill it.
double LeastFramedRadius(float viewAngle, const Grid &grid);
double NearestDistance(double radius);  // near plane + radius
double FarthestDistance(double radius); // far plane - radius

// The pixels of the wall's picture that one unit spans at a depth of one
// before the observer, across or up, whichever is more (they differ only in
// a stretched view): the scale that an error in the scene has on the wall,
// the same for every tile.
double WallPixelScale(float viewAngle, const Grid &grid);

// Tile n's frustum on the wall arranged as grid, for a full horizontal field
// of view in degrees. Pure: depends on nothing but its arguments.
Frustum TileFrustum(float viewAngle, const Grid &grid, int n);

// The frustum f of a viewport width by height pixels, grown by margin
// pixels on every side: for a viewport as much larger, each pixel where it was.
Frustum Widened(const Frustum &f, int width, int height, int margin);

// The six tiles' frustums of the default wall; element n - 1 is tile n.
std::array<Frustum, 6> TileFrustums(float viewAngle);
