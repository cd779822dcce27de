// The observer, and a window's tile of the shared projection (see
// camera/frustum.h), loaded into the current window's context. Every call
// returns with the modelview matrix current, holding the observer.
#pragma once

#include "room/room.h"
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

// In a room: tile n's screen as one eye sees it (EyeOf: side -1, 0 or 1),
// its frustum widened by margin pixels of a viewport width by height (as
// Widened), and the modelview from the world's axes to the screen's, the eye
// at its origin. False, with the projection left the identity, when the eye
// is on the screen's plane or behind it: nothing of the scene is seen there.
bool SetScreenView(const ViewState &state, const Room &room, int n, int side, int width, int height,
                   int margin = 0);

// A room's pixel scale for the levels of detail: the most that one unit at a
// depth of one spans on any screen the head sees (ScreenPixelScale).
double RoomPixelScale(const ViewState &state, const Room &room);
