// A room of screens: each screen a flat rectangle given by three of its
// corners in metres (x right, y up, -z ahead), with its pixels and where its
// window opens; where the observer's head starts, the clipping planes, and
// where the model stands. The room's origin is the point the flat wall's
// observer stands at, so the cubes stand at (-1, 0, -10) and (1, 0, -10).
// Pure.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tiles/tiles.h"

using RoomPoint = std::array<double, 3>;

struct RoomScreen {
    RoomPoint bottomLeft{}, bottomRight{}, topLeft{};
    int width = 0, height = 0;   // "pixels"
    bool placed = false;         // "place" given: the window's top-left corner on the X screen
    int x = 0, y = 0;
    int monitor = 0;             // "monitor": k >= 1 covers the k-th monitor (ListedMonitors); 0: none
};

struct Room {
    std::vector<RoomScreen> screens; // screen n is tile n, at n - 1
    RoomPoint observer{0, 0, 0};     // the head's start
    double zNear = 0.01, zFar = 1000;
    // Where the model's box is centred and how long its diagonal is: the
    // file's, or the middle of the screens' corners' box and half of that
    // box's smallest extent that is not 0.
    RoomPoint modelCentre{0, 0, 0};
    double modelSize = 1;
};

// The room of a file's text. False, with the reason in error, for a fault:
// the field named by its path, as "screens[2].top_left: ..." (screens counted
// from 0, as in the file).
bool ReadRoom(const std::string &text, Room *room, std::string *error);

// The model's place when the file gives none: the middle of the box that
// holds every corner of the screens (the fourth of each too), and half of
// that box's smallest extent that is not 0.
void DefaultModel(Room *room);

// The room as a file that ReadRoom reads back to the same bits: numbers with
// 17 significant digits.
std::string RoomText(const Room &room);

// The flat wall of the grid as a room, for a view angle of the whole wall:
// screen n is tile n's cell of the wall's frustum (frames and shape as the
// grid has them) on the plane z = -d before the observer at the origin,
// d = 1 (the near plane) or, given a screen width in metres, what makes tile
// 1's screen that wide; near 1 and far 100, as the flat wall's frustum; the
// windows at their flat places. Its frustums are the flat wall's.
Room FlatRoom(const Grid &grid, float viewAngle, double screenWidth = 0);

// The room's screens as the wall's grid: one row of as many tiles as there
// are screens, each at its own pixel size (Grid::sizes), no frames.
Grid RoomGrid(const Room &room);
