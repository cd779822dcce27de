// The user's transform of the model.
#include "view/user_view.h"

#include <cmath>

namespace {

const double Centre = -5.0; // z of the model's centre before the distance moves it

} // namespace

// Compared exactly, with no tolerance: (-1, 0, 0, 0) is the same rotation as the start's (1, 0, 0,
// 0), yet counts as moved.
bool UserMoved(const ViewState &s) {
    return s.orientation[0] != 1.0 || s.orientation[1] != 0.0 || s.orientation[2] != 0.0 ||
           s.orientation[3] != 0.0 || s.panX != 0.0 || s.panY != 0.0 || s.distance != StartDistance;
}

// Holds for unit quaternions only. A quarter turn about z, w = z = sqrt(0.5), gives r[1] = -1 and
// r[3] = 1, so x goes to y.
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

void UserMatrix(const ViewState &s, double m[16]) {
    double r[9];
    RotationOf(s.orientation, r);
    // p -> R (p - c) + c + t with c = (0, 0, -5), t = (panX, panY, 10 - distance).
    const double t[3] = {s.panX - r[2] * Centre, s.panY - r[5] * Centre,
                         StartDistance - s.distance + Centre - r[8] * Centre};
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            // r runs by rows and m by columns, so r[1] lands in m[4]; a straight copy would turn
            // the model the opposite way.
            m[4 * column + row] = r[3 * row + column];
        }
        m[4 * column + 3] = 0.0;
    }
    // With no turn t is (panX, panY, 10 - distance): a distance of 8 brings the model 2 units
    // nearer.
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
    m[15] = 1.0;
}

void TurnAfter(double q[4], const double axis[3], double angle) {
    const double c = std::cos(angle / 2), s = std::sin(angle / 2);
    const double a[4] = {c, s * axis[0], s * axis[1], s * axis[2]};
    // The old values, since each line below needs all four while q is being overwritten.
    const double p[4] = {q[0], q[1], q[2], q[3]};
    // a * p: the turn a applied after p.
    q[0] = a[0] * p[0] - a[1] * p[1] - a[2] * p[2] - a[3] * p[3];
    q[1] = a[0] * p[1] + a[1] * p[0] + a[2] * p[3] - a[3] * p[2];
    q[2] = a[0] * p[2] - a[1] * p[3] + a[2] * p[0] + a[3] * p[1];
    q[3] = a[0] * p[3] + a[1] * p[2] - a[2] * p[1] + a[3] * p[0];
    // Rounding would otherwise build up over many turns and spoil the unit length that RotationOf
    // relies on.
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int i = 0; i < 4; ++i) {
        q[i] /= norm;
    }
}
