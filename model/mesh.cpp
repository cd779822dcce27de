// Checks and placement of a model's mesh.
#include "model/mesh.h"

#include <algorithm>
#include <cmath>

bool CheckMesh(const Mesh &mesh, std::string *error) {
    const std::size_t vertices = mesh.Vertices();
    if (mesh.positions.size() != 3 * vertices || mesh.normals.size() != 3 * vertices ||
        mesh.colours.size() != 3 * vertices || mesh.indices.size() % 3 != 0) {
        *error = "its arrays do not match";
        return false;
    }
    if (mesh.indices.empty()) {
        *error = "it has no triangles (only points or lines, or nothing)";
        return false;
    }
    if (mesh.Triangles() > MaxTriangles || vertices > MaxVertices) {
        *error = "it is too large: more than " + std::to_string(MaxTriangles) + " triangles or " +
                 std::to_string(MaxVertices) + " vertices";
        return false;
    }
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        if (!std::isfinite(mesh.positions[i])) {
            *error = "vertex " + std::to_string(i / 3) + " has a coordinate that is not a finite number";
            return false;
        }
    }
    for (std::size_t i = 0; i < mesh.indices.size(); ++i) {
        if (mesh.indices[i] >= vertices) {
            *error = "triangle " + std::to_string(i / 3) + " names vertex " +
                     std::to_string(mesh.indices[i]) + ", and there are " + std::to_string(vertices);
            return false;
        }
    }
    // In double: the products of float differences neither overflow nor
    // underflow to zero there.
    for (std::size_t t = 0; t < mesh.Triangles(); ++t) {
        const float *a = &mesh.positions[3 * mesh.indices[3 * t]],
                    *b = &mesh.positions[3 * mesh.indices[3 * t + 1]],
                    *c = &mesh.positions[3 * mesh.indices[3 * t + 2]];
        const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
        const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
        if (u[1] * v[2] != u[2] * v[1] || u[2] * v[0] != u[0] * v[2] || u[0] * v[1] != u[1] * v[0]) {
            return true;
        }
    }
    *error = "nothing to show: every triangle has zero area";
    return false;
}

void Grow(Box *box, const float *v) {
    for (int a = 0; a < 3; ++a) {
        box->low[a] = std::min(box->low[a], v[a]);
        box->high[a] = std::max(box->high[a], v[a]);
    }
}

Box BoundingBox(const Mesh &mesh) {
    Box box = PointBox(mesh.positions.data());
    for (std::size_t i = 3; i < mesh.positions.size(); i += 3) {
        Grow(&box, &mesh.positions[i]);
    }
    return box;
}

void PlaceMesh(Mesh *mesh) {
    const Box box = BoundingBox(*mesh);
    const double largest = std::max({double(box.high[0]) - box.low[0], double(box.high[1]) - box.low[1],
                                     double(box.high[2]) - box.low[2]});
    // A model as flat as a point in every direction is only moved.
    const double scale = largest > 0 ? 4.0 / largest : 1.0;
    for (std::size_t i = 0; i < mesh->positions.size(); ++i) {
        const double centre = (double(box.low[i % 3]) + box.high[i % 3]) / 2;
        mesh->positions[i] = static_cast<float>((mesh->positions[i] - centre) * scale);
    }
}
