// The observer and the division of one square perspective frustum into the
// six off-axis tiles of the wall.
#pragma once

#include <array>

// Arguments of one glFrustum call, in its order.
struct Frustum {
    double left, right, bottom, top, zNear, zFar;
};

// The six tiles' frustums for a full field of view in degrees; element n - 1
// is tile n. Pure: depends on nothing but its argument.
std::array<Frustum, 6> TileFrustums(float viewAngle);

void SetObs();                       // modelview := observer at (ObsX, 0, 5) looking down -z
void SetViewFrustum();               // current window's tile of the projection, then SetObs
void reshape(int width, int height); // viewport to the whole window, reload its tile
