// The wall's windows: opened at their tiles' places, their toolkit callbacks
// (each turns what its window got into the pass's input), and each tile's
// frame drawn in its window.
#pragma once

#include "wall/wall.h"

// Where tile n's window opens and goes back to.
Monitor PlaceOf(const WallSetup &setup, int n);

// Whether a window of tile's of that size is within the largest viewport the
// renderer draws (GL_MAX_VIEWPORT_DIMS, known once a window has a context);
// if not, it is said, and the wall ends with status 1 after the pass, this
// process drawing nothing more (a window resized so: Up, or --fullscreen).
bool WindowFits(WallContext *wall, int tile, int width, int height);

// Draws tile n's frame of the pass's state in its window; in a pass, with
// the levels that its frames share (ChooseForPass).
void DrawTile(const WallSetup &setup, const PassState &pass, Model *model, WindowsDrawn *drawn, int n,
              PassLevels *levels = nullptr);

// Opens the windows of the setup's tiles (first to last) at their places,
// in tile order, all of them before any callback is registered (a window
// beyond the largest viewport refused: WindowFits; a renderer that crashes
// making a context said, with status 1); then each window's callbacks and
// fixed rendering state, and, with monitors, covers its monitor. A window
// closed by the window manager is the pass's Closed event, which ends the
// wall. First the toolkit, from the command line, in double-buffered RGB
// with depth; a lost X display then calls lost, which must end the process
// at once (the toolkit cannot go on).
// False, with no window open, when --stereo quad asks for a stereo visual
// that the display has none of (NoStereoVisual says so).
bool OpenWall(WallContext *wall, int *argc, char **argv, void (*lost)());
extern const char NoStereoVisual[];
