// The mouse's rules.
#include "controls/mouse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "camera/frustum.h"
#include "view/user_view.h"

namespace {

const double Pi = 3.14159265358979323846;
const double NotchFactor = 1.1; // of the distance, per notch of the wheel

// The trackball's point under p: the picture's centre at the origin, the
// ball's radius half the picture's smaller side, y up; within the ball its
// sphere, outside a sheet that meets it smoothly (z = 1 / (2 d)).
void OnBall(const Grid &grid, const float p[2], double v[3]) {
    const double w = PictureWidth(grid), h = PictureHeight(grid);
    const double r = std::min(w, h) / 2;
    v[0] = (p[0] - w / 2) / r;
    v[1] = (h / 2 - p[1]) / r;
    const double d2 = v[0] * v[0] + v[1] * v[1];
    v[2] = d2 <= 0.5 ? std::sqrt(1 - d2) : 0.5 / std::sqrt(d2);
}

} // namespace

ViewState Turned(ViewState state, const float from[2], const float to[2], const Setting &setting) {
    const double dx = static_cast<double>(to[0]) - from[0], dy = static_cast<double>(from[1]) - to[1];
    const double length = std::hypot(dx, dy);
    if (!(length > 0)) {
        return state;
    }
    double a[3], b[3];
    OnBall(setting.grid, from, a);
    OnBall(setting.grid, to, b);
    double axis[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    double norm = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (!(norm > 1e-12)) {
        // Too short a step for the ball to tell: across the drag, in the screen's plane.
        axis[0] = -dy;
        axis[1] = dx;
        axis[2] = 0;
        norm = length;
    }
    for (double &c : axis) {
        c /= norm;
    }
    TurnAfter(state.orientation, axis, Pi * length / PictureHeight(setting.grid));
    return state;
}

ViewState Panned(ViewState state, const float from[2], const float to[2], const Setting &setting) {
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
    const double nearest = NearestDistance(setting.radius);
    const double farthest = std::max(nearest, FarthestDistance(setting.radius));
    state.distance = std::clamp(state.distance / std::pow(NotchFactor, notches), nearest, farthest);
    return state;
}
