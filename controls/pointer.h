// The pointer of this process's windows, as events of the pass: where it is
// on the wall's picture, and the drag that a button holds. Only one drag at a
// time: the X server keeps the pointer with the window where the button went
// down until it is released, so a drag may leave its window and cross the
// next without a jump. Motion within one pass is coalesced into one step, so
// a fast mouse grows no queue. Pure.
#pragma once

#include "tiles/tiles.h"
#include "view/view_state.h"

// The toolkit's buttons: left turns, middle and right pan; the wheel comes as
// buttons 3 (up: closer) and 4 (down: farther).
const int LeftButton = 0, MiddleButton = 1, RightButton = 2, WheelUp = 3, WheelDown = 4;

struct Pointer {
    int button = -1;      // the button that holds the drag; -1: none
    EventKind drag{};     // Turn or Pan
    float at[2] = {0, 0}; // where the drag was last, on the picture
};

// Where (x, y) of tile n's window, of the size given, is on the wall's
// picture: the tile's place plus the position scaled from the window's size
// to the tile's (a window made full screen still spans its tile); past the
// window's edges, over the windows beside it, their frames counted. In a
// room (Grid::sizes) the screen's place in its row plus the position scaled
// to the screen's pixels, past the edges at the same scale.
void OnPicture(const Grid &grid, int n, int windowWidth, int windowHeight, int x, int y, float p[2]);

// A button went down (down) or up at p: a drag starts (a Grab, so that the
// animation stops), also over one that is held, ends, or the wheel turns a
// notch.
void Button(Pointer *pointer, int button, bool down, const float p[2], Events *pending);
// The pointer moved to p: a step of the drag, if one is held, joined to the
// pass's last one if that is this drag's.
void Moved(Pointer *pointer, const float p[2], Events *pending);
