// The user's transform of the model.
#include "view/user_view.h"

#include <cmath>

namespace {

const double Centre = -5.0; // z of the model's centre before the distance moves it

} // namespace

// The comparisons are exact, so only the very start values count as unmoved: a turn that comes
// back to the identity but for rounding is still a move.
bool UserMoved(const ViewState &s) {
    return s.orientation[0] != 1.0 || s.orientation[1] != 0.0 || s.orientation[2] != 0.0 ||
           s.orientation[3] != 0.0 || s.panX != 0.0 || s.panY != 0.0 || s.distance != StartDistance ||
           s.panZ != 0.0;
}

// The formula has no division, so q must already be of unit length; another length would scale the
// model as well as turn it. A quarter turn about z, (0.7071, 0, 0, 0.7071), gives r[0] = 0, r[1] =
// -1 and r[3] = 1: x goes to y.
void RotationOf(const double q[4], double r[9]) {
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    r[0] = 1 - 2 * (y * y + z * z);
    r[1] = 2 * (x * y - w * z);
    r[2] = 2 * (x * z + w * y);
    r[3] = 2 * (x * y + w * z);
    r[4] = 1 - 2 * (x * x + z * z);
    r[5] = 2 * (y * z - w * x);
    r[6] = 2 * (x * z - w * y);
    r[7] = 2 * (y * z + w * x);
    r[8] = 1 - 2 * (x * x + y * y);
}

// The translation is t + c - R c. As c lies on the z axis, R c needs only R's third column, r[2],
// r[5] and r[8]. Unturned and at distance 12, m[14] is 10 - 12 - 5 + 5 = -2, and the model's
// centre goes from -5 to -7.
void UserMatrix(const ViewState &s, double m[16]) {
    double r[9];
    RotationOf(s.orientation, r);
    // p -> R (p - c) + c + t with c = (0, 0, -5), t = (panX, panY, 10 - distance).
    const double t[3] = {s.panX - r[2] * Centre, s.panY - r[5] * Centre,
                         StartDistance - s.distance + Centre - r[8] * Centre};
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            // r is stored by rows and m by columns, so the indices swap; copying straight across
            // would turn the model the opposite way.
            m[4 * column + row] = r[3 * row + column];
        }
        m[4 * column + 3] = 0.0;
    }
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
    m[15] = 1.0;
}

void TurnAfter(double q[4], const double axis[3], double angle) {
    const double c = std::cos(angle / 2), s = std::sin(angle / 2);
    const double a[4] = {c, s * axis[0], s * axis[1], s * axis[2]};
    // A copy, since q is overwritten while all four old values are still needed.
    const double p[4] = {q[0], q[1], q[2], q[3]};
    // a * p: the turn a applied after p.
    q[0] = a[0] * p[0] - a[1] * p[1] - a[2] * p[2] - a[3] * p[3];
    q[1] = a[0] * p[1] + a[1] * p[0] + a[2] * p[3] - a[3] * p[2];
    q[2] = a[0] * p[2] - a[1] * p[3] + a[2] * p[0] + a[3] * p[1];
    q[3] = a[0] * p[3] + a[1] * p[2] - a[2] * p[1] + a[3] * p[0];
    // Rounding would otherwise build up over many small turns, and RotationOf relies on unit
    // length.
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int i = 0; i < 4; ++i) {
        q[i] /= norm;
    }
}

void RoomUserMatrix(const ViewState &s, const double c[3], double m[16]) {
    double r[9];
    RotationOf(s.orientation, r);
    const double pan[3] = {s.panX, s.panY, s.panZ};
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            m[4 * column + row] = r[3 * row + column];
        }
        m[4 * column + 3] = 0.0;
    }
    for (int row = 0; row < 3; ++row) {
        // c + pan - R c, so that c itself lands on c + pan whatever the turn. The distance plays
        // no part here.
        m[12 + row] = c[row] + pan[row] - (r[3 * row] * c[0] + r[3 * row + 1] * c[1] + r[3 * row + 2] * c[2]);
    }
    m[15] = 1.0;
}

void HeadRotation(const ViewState &s, double r[9]) {
    double q[4] = {s.headTurn[0], s.headTurn[1], s.headTurn[2], s.headTurn[3]};
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // Written as a negation so that a NaN length also falls back to the identity.
    if (!(norm > 0)) {
        q[0] = 1;
        q[1] = q[2] = q[3] = 0;
    } else {
        for (double &c : q) {
            c /= norm;
        }
    }
    RotationOf(q, r);
}

void EyeOf(const ViewState &s, int side, double eye[3]) {
    double r[9];
    HeadRotation(s, r);
    // With a separation of 0.06, side -1 gives -0.03 and side 1 gives 0.03; side 0 gives 0, which
    // leaves the head's own point.
    const double half = side * s.eyeSeparation / 2;
    // The head's right axis: the rotation's first column.
    eye[0] = s.head[0] + s.ObsX + half * r[0];
    eye[1] = s.head[1] + half * r[3];
    eye[2] = s.head[2] + half * r[6];
}
