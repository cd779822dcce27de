// What the step of a pass needs to know of the wall, beside its state: fixed
// from start-up to the end, the same in every process.
#pragma once

#include <array>
#include <memory>

#include "room/room.h"
#include "tiles/tiles.h"
#include "view/view_state.h"

struct Tour; // tour/tour.h

// The sphere about the cubes' midpoint (0, 0, -5) that holds both cubes at
// any of their angles: each centre is 1 from it, each corner sqrt(3) from its centre.
const double CubesRadius = 1.0 + 1.7320508075688772;

struct Setting {
    Grid grid;                   // the wall's picture, in which the pointer moves, and the frustum's shape
    double radius = CubesRadius; // the bounding sphere of what is shown, about (0, 0, -5)
    ViewState start;             // the state the wall starts in, and that Home returns to
    bool turntable = false;      // a model: it turns about the vertical axis, paced by the clock
    float spin = 20.0f;          // the turntable's degrees per second
    // The room of screens that the tiles are (null: the flat wall, the grid's),
    // and the world's point that the user turns the model (or the cubes) about.
    std::shared_ptr<const Room> room;
    std::array<double, 3> centre{0.0, 0.0, -5.0};
    // The tour the wall plays (--tour; null: none), from the start state,
    // which shows its first stop.
    std::shared_ptr<const Tour> tour;
    // A tracker drives the head (--track): a move to a kept view leaves it.
    bool tracked = false;
};

// The world's z of the room's origin: the flat wall's observer's point.
const double RoomOrigin = 5.0;
