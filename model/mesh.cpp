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
            *error = "triangle " + std::to_string(i / 3) + " names vertex " + std::to_string(mesh.indices[i]) +
                     ", and there are " + std::to_string(vertices);
            return false;
        }
    }
    return true;
}

void PlaceMesh(Mesh *mesh) {
    float low[3], high[3];
    for (int a = 0; a < 3; ++a) {
        low[a] = high[a] = mesh->positions[a];
    }
    for (std::size_t i = 0; i < mesh->positions.size(); ++i) {
        low[i % 3] = std::min(low[i % 3], mesh->positions[i]);
        high[i % 3] = std::max(high[i % 3], mesh->positions[i]);
    }
    const double largest = std::max({double(high[0]) - low[0], double(high[1]) - low[1], double(high[2]) - low[2]});
    // A model as flat as a point in every direction is only moved.
    const double scale = largest > 0 ? 4.0 / largest : 1.0;
    for (std::size_t i = 0; i < mesh->positions.size(); ++i) {
        const double centre = (double(low[i % 3]) + high[i % 3]) / 2;
        mesh->positions[i] = static_cast<float>((mesh->positions[i] - centre) * scale);
    }
}
