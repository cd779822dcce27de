// The tiled projection.
//
// The whole wall shares one symmetric frustum, as wide as it is high, whose
// near-plane rectangle is cut into three columns and two rows; tile n loads
// cell n. The window's size plays no part, so a resized window shows the same
// cell stretched. Rounding is fixed so that every tile gets the same bits on
// every machine: single-precision values where a quantity is stored, double
// precision for the expressions between them and for the tile edges, and the
// degree-to-radian factor is the float 3.14f, not pi.
#include "camera/frustum.h"

#include <cmath>

namespace {

const float Near = 1.0f;            // distance of the near plane, world units
const float Far = 100.0f;           // distance of the far plane, world units
const float DegToRadFactor = 3.14f; // times degrees, then / 180

} // namespace

std::array<Frustum, 6> TileFrustums(float viewAngle) {
    const float A = static_cast<double>(viewAngle) * DegToRadFactor / 180.0;
    const double halfTan = std::tan(static_cast<double>(A / 2));
    const float L = -Near * halfTan;
    const float R = -L;
    const float B = -Near * halfTan;
    const float T = Near * halfTan;
    const float W = (static_cast<double>(R) - L) / 3.0;
    const float H = (static_cast<double>(T) - B) / 2.0;

    // Column and row edges at double precision; neighbours share each edge's
    // expression, so adjacent tiles meet exactly.
    const double columns[4] = {L, L + static_cast<double>(W), L + 2.0 * W, L + 3.0 * W};
    const double rows[3] = {B, B + static_cast<double>(H), T};

    std::array<Frustum, 6> tiles;
    for (int n = 0; n < 6; ++n) {
        const int c = n % 3;
        const int r = n / 3;
        tiles[n] = {columns[c], columns[c + 1], rows[r], rows[r + 1], Near, Far};
    }
    return tiles;
}
