// The tiled projection.
//
// The whole wall shares one symmetric frustum whose near-plane rectangle is
// cut into the grid's columns and rows; tile n loads cell n. The frustum is
// as high as it is wide unless the grid asks for the wall's shape (aspect).
// The window's size plays no part, so a resized window shows the same cell
// stretched. Rounding is fixed so that every tile gets the same bits on every
// machine: single-precision values where a quantity is stored, double
// precision for the expressions between them and for the tile edges, and the
// degree-to-radian factor is the float 3.14f, not pi.
//
// Without bezels the cells are equal: edge k of the columns is L + k W, with
// W = (R - L) / C a float, and of the rows B + k H, the top row's top being T
// itself; neighbours share each edge's expression, so adjacent tiles meet
// exactly. With bezels the near-plane rectangle is the whole wall, frames
// included, and each tile's cell is its screen's part of it.
#include "camera/frustum.h"

#include <algorithm>
#include <cmath>

namespace {

const float Near = 1.0f;            // distance of the near plane, world units
const float Far = 100.0f;           // distance of the far plane, world units
const float DegToRadFactor = 3.14f; // times degrees, then / 180

// The edges of cell k of `cells` along one side of the rectangle from low to
// high; along that side a tile is `size` pixels and a bezel `bezel`.
void Cell(float low, float high, int cells, int size, int bezel, int k, double *from, double *to) {
    if (bezel == 0) {
        const float step = (static_cast<double>(high) - low) / cells;
        *from = low + static_cast<double>(k) * step;
        *to = low + static_cast<double>(k + 1) * step;
        return;
    }
    const double whole = static_cast<double>(cells) * size + static_cast<double>(cells - 1) * bezel;
    const double extent = static_cast<double>(high) - low;
    *from = low + extent * (static_cast<double>(k) * (size + bezel) / whole);
    *to = *from + extent * (size / whole);
}

} // namespace

Frustum WallFrustum(float viewAngle, const Grid &grid) {
    const float A = static_cast<double>(viewAngle) * DegToRadFactor / 180.0;
    const double halfTan = std::tan(static_cast<double>(A / 2));
    const float L = -Near * halfTan;
    const float R = -L;
    float B = -Near * halfTan;
    float T = Near * halfTan;
    if (grid.aspect) {
        // As high as the wall, frames included, is for its width.
        const double wide = static_cast<double>(grid.columns) * grid.shapeWidth +
                            static_cast<double>(grid.columns - 1) * grid.bezelX;
        const double high = static_cast<double>(grid.rows) * grid.shapeHeight +
                            static_cast<double>(grid.rows - 1) * grid.bezelY;
        T = Near * halfTan * high / wide;
        B = -T;
    }
    return {L, R, B, T, Near, Far};
}

double WallPixelScale(float viewAngle, const Grid &grid) {
    const Frustum f = WallFrustum(viewAngle, grid);
    return f.zNear *
           std::max(PictureWidth(grid) / (f.right - f.left), PictureHeight(grid) / (f.top - f.bottom));
}

double NearestDistance(double radius) {
    return Near + radius;
}

double FarthestDistance(double radius) {
    return Far - radius;
}

double FramingRatio(float viewAngle, const Grid &grid) {
    const Frustum f = WallFrustum(viewAngle, grid);
    const double halfTan = std::min(f.right - f.left, f.top - f.bottom) / 2 / f.zNear;
    return std::sqrt(1 + halfTan * halfTan) / halfTan;
}

double LeastFramedRadius(float viewAngle, const Grid &grid) {
    // distance - radius = near, with distance = ratio * radius.
    return Near / (FramingRatio(viewAngle, grid) - 1);
}

double FramingDistance(double radius, float viewAngle, const Grid &grid) {
    const double distance = radius * FramingRatio(viewAngle, grid);
    return std::clamp(distance, NearestDistance(radius),
                      std::max(NearestDistance(radius), FarthestDistance(radius)));
}

Frustum TileFrustum(float viewAngle, const Grid &grid, int n) {
    const Frustum wall = WallFrustum(viewAngle, grid);
    const float L = wall.left, R = wall.right, B = wall.bottom, T = wall.top;

    const int c = (n - 1) % grid.columns;
    const int r = (n - 1) / grid.columns;
    Frustum f{0, 0, 0, 0, Near, Far};
    Cell(L, R, grid.columns, grid.shapeWidth, grid.bezelX, c, &f.left, &f.right);
    Cell(B, T, grid.rows, grid.shapeHeight, grid.bezelY, r, &f.bottom, &f.top);
    if (grid.bezelY == 0 && r + 1 == grid.rows) {
        f.top = T;
    }
    return f;
}

Frustum Widened(const Frustum &f, int width, int height, int margin) {
    const double x = (f.right - f.left) * margin / std::max(width, 1);
    const double y = (f.top - f.bottom) * margin / std::max(height, 1);
    return {f.left - x, f.right + x, f.bottom - y, f.top + y, f.zNear, f.zFar};
}

std::array<Frustum, 6> TileFrustums(float viewAngle) {
    const Grid wall;
    std::array<Frustum, 6> tiles;
    for (int n = 1; n <= 6; ++n) {
        tiles[n - 1] = TileFrustum(viewAngle, wall, n);
    }
    return tiles;
}
