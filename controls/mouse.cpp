// The mouse's rules.
#include "controls/mouse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "camera/frustum.h"
#include "camera/screen_view.h"
#include "view/user_view.h"

namespace {

const double Pi = 3.14159265358979323846;
const double NotchFactor = 1.1; // of the distance, per notch of the wheel

// The trackball's point under p, on a part of the picture from column left,
// width x height pixels: its centre at the origin, the ball's radius half
// its smaller side, y up; within the ball its sphere, outside a sheet that
// meets it smoothly (z = 1 / (2 d)).
void OnBall(double left, double w, double h, const float p[2], double v[3]) {
    const double r = std::min(w, h) / 2;
    v[0] = (p[0] - left - w / 2) / r;
    v[1] = (h / 2 - p[1]) / r;
    const double d2 = v[0] * v[0] + v[1] * v[1];
    v[2] = d2 <= 0.5 ? std::sqrt(1 - d2) : 0.5 / std::sqrt(d2);
}

// The unit axis that the trackball on that part turns about for a drag
// from one point to another, in its axes (x right, y up, z out of it).
void BallAxis(double left, double w, double h, const float from[2], const float to[2], double axis[3]) {
    const double dx = static_cast<double>(to[0]) - from[0], dy = static_cast<double>(from[1]) - to[1];
    double a[3], b[3];
    OnBall(left, w, h, from, a);
    OnBall(left, w, h, to, b);
    axis[0] = a[1] * b[2] - a[2] * b[1];
    axis[1] = a[2] * b[0] - a[0] * b[2];
    axis[2] = a[0] * b[1] - a[1] * b[0];
    double norm = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (!(norm > 1e-12)) {
        // Too short a step for the ball to tell: across the drag, in the screen's plane.
        axis[0] = -dy;
        axis[1] = dx;
        axis[2] = 0;
        norm = std::hypot(dx, dy);
    }
    for (int k = 0; k < 3; ++k) {
        axis[k] /= norm;
    }
}

} // namespace

namespace {

// In a room: the screen under a point of the picture, by its column of
// pixels (the screens stand side by side), its axes, and its part of the
// picture.
struct UnderPointer {
    const RoomScreen *screen;
    double right[3], up[3], normal[3];
    double left, width, height; // pixels
};

UnderPointer ScreenUnder(const Setting &setting, const float p[2]) {
    const Room &room = *setting.room;
    const Grid &grid = setting.grid;
    int n = 1;
    while (n < TileCount(grid) && p[0] >= TileLeft(grid, n + 1)) {
        ++n;
    }
    UnderPointer u;
    u.screen = &room.screens[static_cast<std::size_t>(n - 1)];
    ScreenAxes(u.screen->bottomLeft.data(), u.screen->bottomRight.data(), u.screen->topLeft.data(), u.right,
               u.up, u.normal);
    u.left = TileLeft(grid, n);
    u.width = std::max(ShapeWidth(grid, n), 1);
    u.height = std::max(ShapeHeight(grid, n), 1);
    return u;
}

double Distance(const double a[3], const double b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The model's centre as the user has moved it, in the room.
void MovedCentre(const ViewState &state, const Setting &setting, double c[3]) {
    c[0] = setting.centre[0] + state.panX;
    c[1] = setting.centre[1] + state.panY;
    c[2] = setting.centre[2] - RoomOrigin + state.panZ;
}

void SetPan(ViewState *state, const Setting &setting, const double c[3]) {
    state->panX = std::clamp(c[0] - setting.centre[0], -MostPan, MostPan);
    state->panY = std::clamp(c[1] - setting.centre[1], -MostPan, MostPan);
    state->panZ = std::clamp(c[2] + RoomOrigin - setting.centre[2], -MostPan, MostPan);
}

// The trackball on the screen under the drag's start, as on the flat
// wall's picture, its axes the screen's; 180 degrees per its height.
ViewState RoomTurned(ViewState state, const float from[2], const float to[2], const Setting &setting) {
    const UnderPointer u = ScreenUnder(setting, from);
    const double dx = static_cast<double>(to[0]) - from[0], dy = static_cast<double>(from[1]) - to[1];
    const double length = std::hypot(dx, dy);
    if (!(length > 0)) {
        return state;
    }
    double axis[3], room[3];
    BallAxis(u.left, u.width, u.height, from, to, axis);
    for (int k = 0; k < 3; ++k) {
        room[k] = axis[0] * u.right[k] + axis[1] * u.up[k] + axis[2] * u.normal[k];
    }
    TurnAfter(state.orientation, room, Pi * length / u.height);
    return state;
}

// The model moved in the plane of the screen under the drag: as far as the
// pointer went on the screen, times the model's depth behind the screen
// over the screen's own, so that the model follows the pointer.
ViewState RoomPanned(ViewState state, const float from[2], const float to[2], const Setting &setting) {
    const UnderPointer u = ScreenUnder(setting, from);
    const RoomScreen &s = *u.screen;
    double eye[3], c[3];
    EyeOf(state, 0, eye);
    MovedCentre(state, setting, c);
    double screenDepth = 0, modelDepth = 0;
    for (int k = 0; k < 3; ++k) {
        screenDepth += u.normal[k] * (eye[k] - s.bottomLeft[k]);
        modelDepth += u.normal[k] * (eye[k] - c[k]);
    }
    const double depth = screenDepth > 0 && modelDepth > 0 ? modelDepth / screenDepth : 1;
    const double across = (static_cast<double>(to[0]) - from[0]) * Distance(s.bottomRight.data(), s.bottomLeft.data()) /
                          u.width * depth;
    const double up =
        (static_cast<double>(from[1]) - to[1]) * Distance(s.topLeft.data(), s.bottomLeft.data()) / u.height * depth;
    for (int k = 0; k < 3; ++k) {
        c[k] += across * u.right[k] + up * u.up[k];
    }
    SetPan(&state, setting, c);
    return state;
}

// Nearer to the head along the line from it to the model's centre, or farther.
// A tracked head can walk up to the model or away beyond the bounds: the
// wheel then never moves it the other way than asked.
ViewState RoomCloser(ViewState state, int notches, const Setting &setting) {
    double eye[3], c[3];
    EyeOf(state, 0, eye);
    MovedCentre(state, setting, c);
    const double now = Distance(eye, c);
    if (!(now > 0) || notches == 0) {
        return state;
    }
    const Room &room = *setting.room;
    const double nearest = room.zNear + setting.radius;
    const double farthest = std::max(nearest, room.zFar - setting.radius);
    const double bounded = std::clamp(now / std::pow(NotchFactor, notches), nearest, farthest);
    const double next = notches > 0 ? std::min(now, bounded) : std::max(now, bounded);
    for (int k = 0; k < 3; ++k) {
        c[k] = eye[k] + (c[k] - eye[k]) * (next / now);
    }
    SetPan(&state, setting, c);
    return state;
}

} // namespace

ViewState Turned(ViewState state, const float from[2], const float to[2], const Setting &setting) {
    if (setting.room != nullptr) {
        return RoomTurned(state, from, to, setting);
    }
    const double dx = static_cast<double>(to[0]) - from[0], dy = static_cast<double>(from[1]) - to[1];
    const double length = std::hypot(dx, dy);
    if (!(length > 0)) {
        return state;
    }
    double axis[3];
    BallAxis(0, PictureWidth(setting.grid), PictureHeight(setting.grid), from, to, axis);
    TurnAfter(state.orientation, axis, Pi * length / PictureHeight(setting.grid));
    return state;
}

ViewState Panned(ViewState state, const float from[2], const float to[2], const Setting &setting) {
    if (setting.room != nullptr) {
        return RoomPanned(state, from, to, setting);
    }
    const Frustum f = WallFrustum(state.ViewAngle, setting.grid);
    // A pixel of the picture spans this much of the near plane; at the
    // centre's depth, the distance over the near plane's times as much.
    const double depth = state.distance / f.zNear;
    state.panX +=
        (static_cast<double>(to[0]) - from[0]) * (f.right - f.left) / PictureWidth(setting.grid) * depth;
    state.panY -=
        (static_cast<double>(to[1]) - from[1]) * (f.top - f.bottom) / PictureHeight(setting.grid) * depth;
    // (Far beyond any screen: kept where the console can set it back.)
    state.panX = std::clamp(state.panX, -MostPan, MostPan);
    state.panY = std::clamp(state.panY, -MostPan, MostPan);
    return state;
}

std::string MouseLines() {
    char text[512];
    std::snprintf(text, sizeof text,
                  "  left button drag   turn the model (or the cubes) about its centre: a trackball\n"
                  "  right/middle drag  move it in the plane of the screen\n"
                  "  wheel up / down    bring it closer / farther, %g times per notch\n"
                  "A drag stops the animation; End lets it go on.\n",
                  NotchFactor);
    return text;
}

ViewState Closer(ViewState state, int notches, const Setting &setting) {
    if (setting.room != nullptr) {
        return RoomCloser(state, notches, setting);
    }
    const double nearest = NearestDistance(setting.radius);
    const double farthest = std::max(nearest, FarthestDistance(setting.radius));
    state.distance = std::clamp(state.distance / std::pow(NotchFactor, notches), nearest, farthest);
    return state;
}
