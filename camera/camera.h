// The observer, and a window's tile of the shared projection (see
// camera/frustum.h), loaded into the current window's context. Every call
// returns with the modelview matrix current, holding the observer.
#pragma once

#include "tiles/tiles.h"
#include "view/view_state.h"

// modelview := the observer at (ObsX, 0, 5) looking down -z.
void SetObs(const ViewState &state);
// Tile n's cell of the state's projection on the grid (a window that is no
// tile, n = 0, keeps the identity), then SetObs.
void SetViewFrustum(const ViewState &state, const Grid &grid, int n);
// The viewport to the whole window, a height of 0 taken as 1; then tile n's
// projection reloaded, which does not depend on the window's size.
void Reshape(const ViewState &state, const Grid &grid, int n, int width, int height);
