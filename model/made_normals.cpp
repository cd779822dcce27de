// Normals made as the library's path makes them.
#include "model/made_normals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

// Works in place on three floats. The fallback is put in before the length is taken, so the
// division below has a length of 1 for it, not 0 or a NaN.
void Unit(float *n) {
    // The sum of squares is tested, not each component, so that a vector so short that its squares
    // underflow to 0 takes the fallback too.
    if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2]) ||
        n[0] * n[0] + n[1] * n[1] + n[2] * n[2] == 0) {
        n[0] = 0, n[1] = 0, n[2] = 1;
    }
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int a = 0; a < 3; ++a) {
        n[a] /= length;
    }
}

// Made unit where it has a length; left as it is (zero) where not.
void UnitIfAny(float *n) {
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0) {
        for (int a = 0; a < 3; ++a) {
            n[a] /= length;
        }
    }
}

} // namespace

void MakeNormals(Mesh *mesh, float maxDegrees) {
    const std::size_t vertices = mesh->Vertices();
    // The triangles' normals, the last one that names a vertex its own.
    std::vector<float> faces(3 * vertices, 0.0f);
    // The order of the triangles counts: a later one overwrites what an earlier one left at a
    // shared corner. A vertex in triangles 2 and 7 keeps the normal of 7.
    for (std::size_t t = 0; t < mesh->Triangles(); ++t) {
        const std::uint32_t *i = &mesh->indices[3 * t];
        const float *a = &mesh->positions[3 * i[0]], *b = &mesh->positions[3 * i[1]],
                    *c = &mesh->positions[3 * i[2]];
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        // The cross product is as long as twice the triangle's area. Made unit here, large and
        // small triangles weigh the same in the sums below.
        UnitIfAny(n);
        for (int k = 0; k < 3; ++k) {
            std::copy_n(n, 3, &faces[3 * std::size_t(i[k])]);
        }
    }
    // Vertices at one place, side by side.
    std::vector<std::uint32_t> order(vertices);
    std::iota(order.begin(), order.end(), 0u);
    const float *p = mesh->positions.data();
    // The order of the bytes says nothing of where the vertices lie; it only brings equal
    // positions together. It is also a strict order for coordinates that are NaN, which comparing
    // floats would not give and std::sort needs.
    std::sort(order.begin(), order.end(), [p](std::uint32_t a, std::uint32_t b) {
        return std::memcmp(p + 3 * std::size_t(a), p + 3 * std::size_t(b), 3 * sizeof(float)) < 0;
    });
    const bool anyAngle = maxDegrees >= 175.0f;
    // The cosine falls as the angle grows, so normals within the angle have a dot product of at
    // least this. At 60 degrees the limit is 0.5: normals 45 degrees apart (0.71) are summed,
    // those 90 apart (0) are not.
    const float limit = std::cos(maxDegrees * static_cast<float>(M_PI) / 180.0f);
    mesh->normals.assign(3 * vertices, 0.0f);
    for (std::size_t from = 0; from < vertices;) {
        std::size_t to = from + 1;
        while (to < vertices && std::memcmp(p + 3 * std::size_t(order[from]), p + 3 * std::size_t(order[to]),
                                            3 * sizeof(float)) == 0) {
            ++to;
        }
        for (std::size_t k = from; k < to; ++k) {
            const float *own = &faces[3 * std::size_t(order[k])];
            float sum[3] = {0, 0, 0};
            // The sums read the triangles' normals, not the ones being written, so the order
            // within a run does not change which are summed. The work grows with the square of the
            // run's length.
            for (std::size_t j = from; j < to; ++j) {
                const float *other = &faces[3 * std::size_t(order[j])];
                // A vertex's own normal counts whatever its dot product with itself, which is 0
                // for a triangle of no area and may round to just under a limit of 1.
                if (anyAngle || j == k || own[0] * other[0] + own[1] * other[1] + own[2] * other[2] >= limit) {
                    sum[0] += other[0], sum[1] += other[1], sum[2] += other[2];
                }
            }
            UnitIfAny(sum);
            std::copy_n(sum, 3, &mesh->normals[3 * std::size_t(order[k])]);
        }
        from = to;
    }
    // Sums that stayed zero, or cancelled out, become (0, 0, 1) here.
    UnitNormals(mesh);
}

bool FacetNormalsOnly(const Mesh &mesh) {
    if (mesh.normals.empty() || mesh.Points()) {
        return false;
    }
    for (std::size_t t = 0; t < mesh.Triangles(); ++t) {
        const std::uint32_t *i = &mesh.indices[3 * t];
        for (int k = 1; k < 3; ++k) {
            for (int a = 0; a < 3; ++a) {
                // Compared exactly, without tolerance; written as a negated equality, though a
                // plain inequality would also take a NaN as different.
                if (!(mesh.normals[3 * std::size_t(i[k]) + a] == mesh.normals[3 * std::size_t(i[0]) + a])) {
                    return false;
                }
            }
        }
    }
    return true;
}

void UnitNormals(Mesh *mesh) {
    for (std::size_t v = 0; v + 2 < mesh->normals.size(); v += 3) {
        Unit(&mesh->normals[v]);
    }
}
