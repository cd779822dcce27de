// A model cut into spatial chunks, so that a tile draws only the chunks that
// can be inside its frustum. Pure: no window, no GL.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/mesh.h"

// Triangles [first, first + count) of the mesh's index array (of a cloud:
// points, its vertices), the box that holds all their vertices, and the
// texture they all share; the block of vertices that they use, the chunk's
// own; and the grid's cell the chunk is of, by its column on each axis.
struct Chunk {
    std::size_t first, count;
    Box box;
    std::int32_t texture = NoTexture;
    std::uint32_t firstVertex = 0, vertices = 0;
    std::array<std::uint16_t, 3> cell{};
    std::uint16_t unused[3] = {}; // so that every byte of a chunk, which is copied as it is, is set
};
static_assert(sizeof(Chunk) == 2 * sizeof(std::size_t) + sizeof(Box) + 3 * 4 + 6 * 2,
              "a chunk has no padding");

// Reorders the mesh's triangles so that each chunk's are together, gives each
// chunk its own copy of the vertices it uses, in a block of its own, and
// returns the chunks: a grid over the model's box, its cells as near to cubes
// as the box allows, each triangle in the cell of its centroid, about
// trianglesPerChunk triangles to a cell on average; the triangles of a cell
// that have different textures in chunks of their own, those without a
// texture first, then by texture, so that a texture is bound once. A cloud's
// points are reordered the same way, by the cell each is in.
std::vector<Chunk> CutIntoChunks(Mesh *mesh, std::size_t trianglesPerChunk = 512);

// The six planes of a frustum, in the coordinates that modelview takes to the
// eye, as a x + b y + c z + d >= 0 inside; projection and modelview as
// glGetDoublev gives them (column by column).
struct Plane {
    double a, b, c, d;
};
std::array<Plane, 6> FrustumPlanes(const double projection[16], const double modelview[16]);

// Whether the box lies wholly outside one of the planes, and so nothing in it
// can be seen. Errs only towards keeping a box: one that touches a plane,
// or is outside only by rounding, is kept.
bool Outside(const std::array<Plane, 6> &planes, const Box &box);
