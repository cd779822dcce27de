// A model to show on the wall: every mesh of a file joined into one set of
// triangles, placed where the cubes stand. Vertex arrays as OpenGL 1.1 takes
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Mesh {
    std::vector<float> positions;       // x, y, z per vertex
    std::vector<float> normals;         // x, y, z per vertex, unit length
    std::vector<std::uint8_t> colours;  // r, g, b per vertex
    std::vector<std::uint32_t> indices; // three per triangle

    std::size_t Vertices() const { return positions.size() / 3; }
    std::size_t Triangles() const { return indices.size() / 3; }
};

// The most this program takes: indices and vertices that GLsizei and the
// index type hold, and what a drawing process's memory is planned for.
const std::size_t MaxTriangles = 100000000;
const std::size_t MaxVertices = 100000000;

struct Box {
    float low[3], high[3];
};
// The box of one point (x, y, z at v), and that box grown to hold another.
inline Box PointBox(const float *v) {
    return {{v[0], v[1], v[2]}, {v[0], v[1], v[2]}};
}
void Grow(Box *box, const float *v);
Box BoundingBox(const Mesh &mesh); // of all its vertices; the mesh has one at least

// Whether the mesh can be drawn: at least one triangle, every position
// finite, every index naming a vertex, arrays of matching sizes, and some
// triangle with an area. Says why not.
bool CheckMesh(const Mesh &mesh, std::string *error);

// Moves and scales the mesh in place so that its bounding box is centred on
// the origin and its largest side is 4 (the width that the two cubes span).
void PlaceMesh(Mesh *mesh);
