// The generalized perspective projection.
//
// With vr, vu the unit vectors along the screen's bottom and left edges and
// vn = vr x vu its normal towards the eye, and va, vb, vc the corners seen
// from the eye, the eye is d = -(vn . va) before the plane; the frustum's
// edges at the near plane are the corners' components along vr and vu,
// scaled by near / d.
#include "camera/screen_view.h"

#include <algorithm>
#include <cmath>

namespace {

void Minus(const double a[3], const double b[3], double out[3]) {
    for (int k = 0; k < 3; ++k) {
        out[k] = a[k] - b[k];
    }
}

double Dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void Unit(double v[3]) {
    const double length = std::sqrt(Dot(v, v));
    for (int k = 0; k < 3; ++k) {
        v[k] /= length;
    }
}

struct Axes {
    double vr[3], vu[3], vn[3];
};

Axes AxesOf(const double pa[3], const double pb[3], const double pc[3]) {
    Axes a;
    Minus(pb, pa, a.vr);
    Minus(pc, pa, a.vu);
    Unit(a.vr);
    Unit(a.vu);
    Cross(a.vr, a.vu, a.vn);
    Unit(a.vn);
    return a;
}

} // namespace

ScreenView ViewOfScreen(const double pa[3], const double pb[3], const double pc[3], const double eye[3],
                        double zNear, double zFar) {
    const Axes x = AxesOf(pa, pb, pc);
    double va[3], vb[3], vc[3];
    Minus(pa, eye, va);
    Minus(pb, eye, vb);
    Minus(pc, eye, vc);
    ScreenView view;
    const double d = -Dot(x.vn, va);
    // An eye on the plane of a screen turned every which way comes out a
    // rounding error before or behind it: within a billionth of the screen's
    // size it is on it, and sees nothing (its frustum would be all but
    // infinite).
    double across[3], up[3];
    Minus(pb, pa, across);
    Minus(pc, pa, up);
    const double least = 1e-9 * std::sqrt(std::max(Dot(across, across), Dot(up, up)));
    view.seen = d > least;
    const double scale = view.seen ? zNear / d : 0;
    view.frustum = {Dot(x.vr, va) * scale, Dot(x.vr, vb) * scale, Dot(x.vu, va) * scale,
                    Dot(x.vu, vc) * scale, zNear,                 zFar};
    // Rows vr, vu, vn: column-major, element (row, column) at 4 * column + row.
    const double *rows[3] = {x.vr, x.vu, x.vn};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            view.turn[4 * column + row] =
                row < 3 && column < 3 ? rows[row][column] : row == column ? 1.0 : 0.0;
        }
    }
    return view;
}

double ScreenPixelScale(const double pa[3], const double pb[3], const double pc[3], const double eye[3],
                        int width, int height) {
    const Axes x = AxesOf(pa, pb, pc);
    double va[3], across[3], up[3];
    Minus(pa, eye, va);
    Minus(pb, pa, across);
    Minus(pc, pa, up);
    const double d = std::abs(Dot(x.vn, va));
    if (!(d > 0)) {
        return 0;
    }
    return std::max(width * d / std::sqrt(Dot(across, across)), height * d / std::sqrt(Dot(up, up)));
}

void ScreenAxes(const double pa[3], const double pb[3], const double pc[3], double right[3], double up[3],
                double normal[3]) {
    const Axes x = AxesOf(pa, pb, pc);
    for (int k = 0; k < 3; ++k) {
        right[k] = x.vr[k];
        up[k] = x.vu[k];
        normal[k] = x.vn[k];
    }
}
