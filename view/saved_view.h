// A view kept for later: what the user sees of the wall, under the console's
// names for its fields, enough to show the same picture again; and the smooth
// move from one view to another. Pure.
#pragma once

#include <cstdint>

// The fields of a view, as bits: a tour's stop names some of them.
enum ViewField : unsigned {
    FieldAngle = 1u << 0,       // "angle": the whole wall's field of view, degrees
    FieldObserver = 1u << 1,    // "observer": the observer's sideways position
    FieldOrientation = 1u << 2, // "orientation": the user's turn of the model, [w, x, y, z]
    FieldPosition = 1u << 3,    // "position": the pan, [x, y] (in a room [x, y, z])
    FieldDistance = 1u << 4,    // "distance": from the observer's plane to the model's centre
    FieldPaused = 1u << 5,      // "paused": whether the animation stands still
    FieldBackground = 1u << 6,  // "background"
    FieldHead = 1u << 7,        // "head": {"position": [x, y, z], "orientation": [w, x, y, z]}, in a room
    FieldRotation = 1u << 8,    // "rotation": the animation's angles [x, y, z], degrees (a model's
                                // turntable is y)
};
const unsigned AllViewFields = (1u << 9) - 1;

struct SavedView {
    double angle = 90;
    double observer = 0;
    double orientation[4] = {1, 0, 0, 0};
    double position[3] = {0, 0, 0};
    double distance = 10;
    bool paused = false;
    std::uint32_t background = 0xFFFFFF;
    double head[3] = {0, 0, 0};
    double headTurn[4] = {1, 0, 0, 0};
    double rotation[3] = {0, 0, 0};
};

bool operator==(const SavedView &a, const SavedView &b);

// The ease of a move at u, its share of the time gone (0 to 1; clamped):
// 3u^2 - 2u^3, which starts and ends at rest.
double Ease(double u);

// The view e of the way from one view to another (e from 0 to 1, the ease
// of the time gone): positions, the pan, the angle and the observer
// linearly in e; the distance geometrically (its logarithm linearly); both
// orientations by spherical interpolation, the shorter way; the animation's
// angles linearly, the shorter way round. Paused and the background are
// to's from the start (e > 0 or not).
SavedView Between(const SavedView &from, const SavedView &to, double e);

// The spherical interpolation of two unit quaternions (w, x, y, z) at e,
// the shorter way; the result is of unit length.
void Slerp(const double from[4], const double to[4], double e, double out[4]);
