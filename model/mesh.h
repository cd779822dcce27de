// A model to show on the wall: every mesh of a file joined into one set of
// triangles, or of points, placed where the cubes stand. Vertex arrays as
// OpenGL 1.1 takes them, and the images that texture them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// An image that textures part of a mesh: 8-bit RGB, rows from the bottom as
// OpenGL takes them, no padding.
struct Texture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // 3 * width * height
};

// A run of triangles that follow each other in the index array and share a
// texture: the index of one in Mesh::textures, or NoTexture.
struct Part {
    std::uint32_t triangles;
    std::int32_t texture;
};
const std::int32_t NoTexture = -1;

struct Mesh {
    std::vector<float> positions;       // x, y, z per vertex
    std::vector<float> normals;         // x, y, z per vertex, unit length; a cloud's may be none
    std::vector<std::uint8_t> colours;  // r, g, b per vertex
    std::vector<float> texcoords;       // s, t per vertex, if any part has a texture; else none
    std::vector<std::uint32_t> indices; // three per triangle; none: the vertices are points
    std::vector<Part> parts;            // the triangles' runs, in order; none: no texture at all
    std::vector<Texture> textures;

    std::size_t Vertices() const { return positions.size() / 3; }
    std::size_t Triangles() const { return indices.size() / 3; }
    bool Points() const { return indices.empty(); } // a cloud of points, no faces
};

// The most this program takes: indices and vertices that GLsizei and the
// index type hold, and what a drawing process's memory is planned for; and
// for the textures, the sizes that a texture of OpenGL can have at most on
// any renderer worth the name, and the pixels' bytes of all together.
const std::size_t MaxTriangles = 100000000;
const std::size_t MaxVertices = 100000000;
const std::uint32_t MaxTextureSide = 16384;
// The longest side an image keeps unless told (--texture-limit): a longer
// one is scaled down to it when it is read.
const std::uint32_t DefaultTextureLimit = 8192;
const std::size_t MaxTextures = 4096;
const std::uint64_t MaxTextureBytes = std::uint64_t(2) << 30;

// How many elements each of a mesh's arrays has, as the mesh travels (through
// the importer's pipe; in a model's bytes, model/model_bytes.h): this, then
// each texture's width and height, then the arrays (Blocks).
struct MeshShape {
    std::uint64_t vertices = 0, normals = 0, texcoords = 0, indices = 0, parts = 0, textures = 0;
};
MeshShape ShapeOf(const Mesh &mesh);
std::vector<std::uint32_t> TextureSides(const Mesh &mesh); // width, height of each texture
// Whether a mesh of the shape and the textures' sides can be: within the
// limits above, its arrays of sizes that agree. Says why not.
bool ShapeFits(const MeshShape &shape, const std::vector<std::uint32_t> &sides, std::string *error);
// Sizes the mesh's arrays for the shape and the textures' sides (which fit).
void SizeMesh(const MeshShape &shape, const std::vector<std::uint32_t> &sides, Mesh *mesh);
// Every array of the mesh in the order they travel: where, and how many bytes.
std::vector<std::pair<void *, std::size_t>> Blocks(Mesh *mesh);

struct Box {
    float low[3], high[3];
};
// The box of one point (x, y, z at v), and that box grown to hold another.
inline Box PointBox(const float *v) {
    return {{v[0], v[1], v[2]}, {v[0], v[1], v[2]}};
}
void Grow(Box *box, const float *v);
void Grow(Box *box, const Box &other);
Box BoundingBox(const Mesh &mesh); // of all its vertices; the mesh has one at least

// Copies vertex v of from over vertex at of to, or appends it to to's
// vertex arrays: its position, colour, and its normal and texture
// coordinates where from has them.
void CopyVertex(const Mesh &from, std::size_t v, Mesh *to, std::size_t at);
void AppendVertex(const Mesh &from, std::size_t v, Mesh *to);

// Whether the mesh can be drawn: at least one triangle, or one point if it
// has no triangles; every position finite, every index naming a vertex,
// arrays of matching sizes, runs that cover the triangles and name textures
// it has, of the sizes they say; and, with triangles, some triangle with an
// area. Says why not.
bool CheckMesh(const Mesh &mesh, std::string *error);

// Moves and scales the mesh in place so that its bounding box is centred on
// the origin and its largest side is 4 (the width that the two cubes span).
void PlaceMesh(Mesh *mesh);
