// Kept views, and the move between two of them.
#include "view/saved_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

double Lerp(double a, double b, double e) {
    return a + (b - a) * e;
}

// From a to b the shorter way round, degrees: b's turn, a turn less or more.
double AngleBetween(double a, double b, double e) {
    const double d = std::remainder(b - a, 360.0);
    // At the end, b itself, not a plus the way (which may differ in its last bits).
    return e >= 1 ? b : a + d * e;
}

} // namespace

bool operator==(const SavedView &a, const SavedView &b) {
    auto same = [](const double *x, const double *y, int n) { return std::memcmp(x, y, n * sizeof *x) == 0; };
    return same(&a.angle, &b.angle, 1) && same(&a.observer, &b.observer, 1) &&
           same(a.orientation, b.orientation, 4) && same(a.position, b.position, 3) &&
           same(&a.distance, &b.distance, 1) && a.paused == b.paused && a.background == b.background &&
           same(a.head, b.head, 3) && same(a.headTurn, b.headTurn, 4) && same(a.rotation, b.rotation, 3);
}

double Ease(double u) {
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3 - 2 * u);
}

void Slerp(const double from[4], const double to[4], double e, double out[4]) {
    double dot = 0;
    for (int k = 0; k < 4; ++k) {
        dot += from[k] * to[k];
    }
    // q and -q are the same turn: go the shorter way.
    const double sign = dot < 0 ? -1 : 1;
    dot = std::min(std::abs(dot), 1.0);
    double a = 1 - e, b = e;
    const double theta = std::acos(dot);
    if (theta > 1e-9) {
        a = std::sin((1 - e) * theta) / std::sin(theta);
        b = std::sin(e * theta) / std::sin(theta);
    }
    double length = 0;
    for (int k = 0; k < 4; ++k) {
        out[k] = a * from[k] + b * sign * to[k];
        length += out[k] * out[k];
    }
    length = std::sqrt(length);
    for (int k = 0; k < 4 && length > 0; ++k) {
        out[k] /= length;
    }
}

SavedView Between(const SavedView &from, const SavedView &to, double e) {
    if (e >= 1) {
        return to;
    }
    SavedView v = to;
    v.angle = Lerp(from.angle, to.angle, e);
    v.observer = Lerp(from.observer, to.observer, e);
    for (int k = 0; k < 3; ++k) {
        v.position[k] = Lerp(from.position[k], to.position[k], e);
        v.head[k] = Lerp(from.head[k], to.head[k], e);
        v.rotation[k] = AngleBetween(from.rotation[k], to.rotation[k], e);
    }
    v.distance = from.distance > 0 && to.distance > 0
                     ? std::exp(Lerp(std::log(from.distance), std::log(to.distance), e))
                     : Lerp(from.distance, to.distance, e);
    if (e <= 0) {
        std::copy(std::begin(from.orientation), std::end(from.orientation), v.orientation);
        std::copy(std::begin(from.headTurn), std::end(from.headTurn), v.headTurn);
    } else {
        Slerp(from.orientation, to.orientation, e, v.orientation);
        Slerp(from.headTurn, to.headTurn, e, v.headTurn);
    }
    return v;
}
