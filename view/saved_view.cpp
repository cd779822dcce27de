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

void Slerp(const double a[4], const double b[4], double u, double out[4]) {
    // q and -q are the same turn: go the shorter way round.
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    const double sign = dot < 0 ? -1 : 1;
    // The angle between them from the chord and its other diagonal, which
    // keeps its digits for close turns, where acos of the dot loses them.
    double apart = 0, together = 0;
    for (int k = 0; k < 4; ++k) {
        apart += (sign * b[k] - a[k]) * (sign * b[k] - a[k]);
        together += (sign * b[k] + a[k]) * (sign * b[k] + a[k]);
    }
    const double angle = 2 * std::atan2(std::sqrt(apart), std::sqrt(together));
    double wa = 1 - u, wb = u;
    if (angle > 1e-150) {
        const double sine = std::sin(angle);
        wa = std::sin((1 - u) * angle) / sine;
        wb = std::sin(u * angle) / sine;
    }
    for (int k = 0; k < 4; ++k) {
        out[k] = wa * a[k] + sign * wb * b[k];
    }
    double sum = 0;
    for (int k = 0; k < 4; ++k) {
        sum += out[k] * out[k];
    }
    for (int k = 0; k < 4 && sum > 0; ++k) {
        out[k] /= std::sqrt(sum);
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
    // (A distance that stays stays to the bit, which exp(log d) need not.)
    v.distance = from.distance == to.distance || e <= 0 ? from.distance
                 : from.distance > 0 && to.distance > 0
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
