// Checks and placement of a model's mesh.
#include "model/mesh.h"

#include <algorithm>
#include <cmath>

// The counts are per vertex, not per float, while indices counts single indices, three a triangle.
// With TextureSides this is all that SizeMesh needs to give another mesh arrays of the same sizes.
MeshShape ShapeOf(const Mesh &mesh) {
    MeshShape shape;
    shape.vertices = mesh.Vertices();
    shape.normals = mesh.normals.size() / 3;
    shape.texcoords = mesh.texcoords.size() / 2;
    shape.indices = mesh.indices.size();
    shape.parts = mesh.parts.size();
    shape.textures = mesh.textures.size();
    return shape;
}

// Texture t has its width at 2t and its height at 2t + 1, the layout that ShapeFits and SizeMesh
// read.
std::vector<std::uint32_t> TextureSides(const Mesh &mesh) {
    std::vector<std::uint32_t> sides;
    for (const Texture &t : mesh.textures) {
        sides.insert(sides.end(), {t.width, t.height});
    }
    return sides;
}

// Judges the numbers alone, before SizeMesh allocates by them. The error is written only where the
// answer is false.
bool ShapeFits(const MeshShape &shape, const std::vector<std::uint32_t> &sides, std::string *error) {
    if (shape.vertices > MaxVertices || shape.indices > 3 * MaxTriangles) {
        *error = "it is too large: more than " + std::to_string(MaxTriangles) + " triangles or " +
                 std::to_string(MaxVertices) + " vertices";
        return false;
    }
    // Runs only of triangles, at most one a triangle; texture coordinates
    // only for textures.
    if (shape.indices % 3 != 0 || (shape.normals != 0 && shape.normals != shape.vertices) ||
        (shape.texcoords != 0 && shape.texcoords != shape.vertices) || shape.parts > shape.indices / 3 ||
        (shape.texcoords != 0) != (shape.textures != 0) || shape.textures > MaxTextures ||
        sides.size() != 2 * shape.textures) {
        *error = "its arrays do not match";
        return false;
    }
    std::uint64_t bytes = 0;
    // The test above has made sure of two sides for each texture, so k + 1 is within the array.
    for (std::size_t k = 0; k < sides.size(); k += 2) {
        if (sides[k] == 0 || sides[k + 1] == 0 || sides[k] > MaxTextureSide ||
            sides[k + 1] > MaxTextureSide) {
            *error = "its texture " + std::to_string(k / 2) + " is " + std::to_string(sides[k]) + "x" +
                     std::to_string(sides[k + 1]) + " pixels";
            return false;
        }
        bytes += 3 * std::uint64_t(sides[k]) * sides[k + 1]; // at most 4096 * 3 * 2^28: no overflow
    }
    if (bytes > MaxTextureBytes) {
        *error = "its textures are too large: more than " + std::to_string(MaxTextureBytes >> 20) + " MiB";
        return false;
    }
    return true;
}

// Needs two sides for each texture, which ShapeFits checks, as they are read here without a test.
// Sets sizes only; the contents are then to be written through Blocks.
void SizeMesh(const MeshShape &shape, const std::vector<std::uint32_t> &sides, Mesh *mesh) {
    mesh->positions.resize(3 * shape.vertices);
    mesh->normals.resize(3 * shape.normals);
    mesh->colours.resize(3 * shape.vertices);
    mesh->texcoords.resize(2 * shape.texcoords);
    mesh->indices.resize(shape.indices);
    mesh->parts.resize(shape.parts);
    mesh->textures.resize(shape.textures);
    for (std::size_t t = 0; t < mesh->textures.size(); ++t) {
        Texture &texture = mesh->textures[t];
        texture.width = sides[2 * t];
        texture.height = sides[2 * t + 1];
        // Widened before multiplying, so that the product is not worked out in 32 bits.
        texture.rgb.resize(3 * std::size_t(texture.width) * texture.height);
    }
}

// The pointers lead into the mesh's own arrays, so resizing any of them afterwards leaves its
// block dangling. Sizes are in bytes, and an empty array still has its block, of size 0. Two
// meshes of one shape thus give lists that match block for block.
std::vector<std::pair<void *, std::size_t>> Blocks(Mesh *mesh) {
    std::vector<std::pair<void *, std::size_t>> blocks = {
        {mesh->positions.data(), mesh->positions.size() * sizeof(float)},
        {mesh->normals.data(), mesh->normals.size() * sizeof(float)},
        {mesh->colours.data(), mesh->colours.size()},
        {mesh->texcoords.data(), mesh->texcoords.size() * sizeof(float)},
        {mesh->indices.data(), mesh->indices.size() * sizeof(std::uint32_t)},
        {mesh->parts.data(), mesh->parts.size() * sizeof(Part)},
    };
    for (Texture &texture : mesh->textures) {
        blocks.emplace_back(texture.rgb.data(), texture.rgb.size());
    }
    return blocks;
}

// Stops at the first fault and names it. The order matters: sizes come first, then values, since
// the later loops index the arrays on the strength of the earlier tests.
bool CheckMesh(const Mesh &mesh, std::string *error) {
    const std::size_t vertices = mesh.Vertices();
    // Normals may be missing only from a cloud of points; a mesh of triangles must have them by
    // now, as MakeNormals gives them.
    if (mesh.positions.size() != 3 * vertices || mesh.colours.size() != 3 * vertices ||
        (mesh.normals.size() != 3 * vertices && !(mesh.Points() && mesh.normals.empty())) ||
        (!mesh.texcoords.empty() && mesh.texcoords.size() != 2 * vertices) || mesh.indices.size() % 3 != 0) {
        *error = "its arrays do not match";
        return false;
    }
    if (vertices == 0) {
        *error = "it has no triangles and no points";
        return false;
    }
    if (mesh.Triangles() > MaxTriangles || vertices > MaxVertices) {
        *error = "it is too large: more than " + std::to_string(MaxTriangles) + " triangles or " +
                 std::to_string(MaxVertices) + " vertices";
        return false;
    }
    std::uint64_t covered = 0;
    for (const Part &part : mesh.parts) {
        covered += part.triangles;
        if (part.texture != NoTexture &&
            (part.texture < 0 || static_cast<std::size_t>(part.texture) >= mesh.textures.size())) {
            *error = "a part of it names texture " + std::to_string(part.texture) + ", and there are " +
                     std::to_string(mesh.textures.size());
            return false;
        }
    }
    // No parts at all is allowed. Where there are some, their counts must add up exactly: parts of
    // 10 and 5 triangles fit a mesh of 15 and no other.
    if (!mesh.parts.empty() && covered != mesh.Triangles()) {
        *error = "its parts do not cover its triangles";
        return false;
    }
    if (!mesh.textures.empty() && mesh.texcoords.empty()) {
        *error = "it has textures but no texture coordinates";
        return false;
    }
    for (const Texture &t : mesh.textures) {
        if (t.width == 0 || t.height == 0 || t.width > MaxTextureSide || t.height > MaxTextureSide ||
            t.rgb.size() != 3 * std::size_t(t.width) * t.height) {
            *error = "a texture's pixels do not match its size";
            return false;
        }
    }
    // BoundingBox and PlaceMesh count on this: one infinite coordinate would make the box's size
    // infinite and spoil the whole model's placement.
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        if (!std::isfinite(mesh.positions[i])) {
            *error = "vertex " + std::to_string(i / 3) + " has a coordinate that is not a finite number";
            return false;
        }
    }
    if (mesh.Points()) {
        return true;
    }
    // Must come before the area test below, which reads positions through these indices. Index 7
    // is reported as triangle 2's, as 7 / 3 rounds down.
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
        // Each comparison asks whether one component of the cross product of u and v is other than
        // zero. With u = (1, 0, 0), v = (0, 1, 0) gives 1 against 0 in the last, an area; v = (2,
        // 0, 0) gives equal products in all three, none. One triangle with an area is enough.
        if (u[1] * v[2] != u[2] * v[1] || u[2] * v[0] != u[0] * v[2] || u[0] * v[1] != u[1] * v[0]) {
            return true;
        }
    }
    *error = "nothing to show: every triangle has zero area";
    return false;
}

// The box only ever widens, so it must start as a real box, such as that of a first point; one of
// zeros would take in the origin.
void Grow(Box *box, const float *v) {
    for (int a = 0; a < 3; ++a) {
        box->low[a] = std::min(box->low[a], v[a]);
        box->high[a] = std::max(box->high[a], v[a]);
    }
}

void Grow(Box *box, const Box &other) {
    for (int a = 0; a < 3; ++a) {
        box->low[a] = std::min(box->low[a], other.low[a]);
        box->high[a] = std::max(box->high[a], other.high[a]);
    }
}

// Overwrites a place that must exist already: nothing is resized here. Which attributes are copied
// goes by the source, so the target needs normals and texture coordinates wherever the source has
// them.
void CopyVertex(const Mesh &from, std::size_t v, Mesh *to, std::size_t at) {
    std::copy_n(&from.positions[3 * v], 3, &to->positions[3 * at]);
    if (!from.normals.empty()) {
        std::copy_n(&from.normals[3 * v], 3, &to->normals[3 * at]);
    }
    std::copy_n(&from.colours[3 * v], 3, &to->colours[3 * at]);
    if (!from.texcoords.empty()) {
        std::copy_n(&from.texcoords[2 * v], 2, &to->texcoords[2 * at]);
    }
}

// Makes room for one vertex in each array that the source has, then lets CopyVertex fill it. An
// empty mesh thus takes on the source's attributes; appending from sources with different ones
// would leave its arrays out of step.
void AppendVertex(const Mesh &from, std::size_t v, Mesh *to) {
    const std::size_t at = to->Vertices();
    to->positions.resize(3 * (at + 1));
    if (!from.normals.empty()) {
        to->normals.resize(3 * (at + 1));
    }
    to->colours.resize(3 * (at + 1));
    if (!from.texcoords.empty()) {
        to->texcoords.resize(2 * (at + 1));
    }
    CopyVertex(from, v, to, at);
}

// Needs at least one vertex, as the box starts from the first; the loop goes on from the second,
// at float 3.
Box BoundingBox(const Mesh &mesh) {
    Box box = PointBox(mesh.positions.data());
    for (std::size_t i = 3; i < mesh.positions.size(); i += 3) {
        Grow(&box, &mesh.positions[i]);
    }
    return box;
}

// Centres the model's box on the origin and scales its longest side to 4, one scale for all axes
// so that the proportions stay. If x is the longest, from 10 to 30, the scale is 0.2 and the
// centre 20: 10 goes to -2 and 30 to 2.
void PlaceMesh(Mesh *mesh) {
    const Box box = BoundingBox(*mesh);
    // In double, since the difference of two large finite floats can overflow a float.
    const double largest = std::max({double(box.high[0]) - box.low[0], double(box.high[1]) - box.low[1],
                                     double(box.high[2]) - box.low[2]});
    // A model as flat as a point in every direction is only moved.
    const double scale = largest > 0 ? 4.0 / largest : 1.0;
    // The box was taken before any position changed, so each coordinate is moved by the same
    // centre; i % 3 is its axis.
    for (std::size_t i = 0; i < mesh->positions.size(); ++i) {
        const double centre = (double(box.low[i % 3]) + box.high[i % 3]) / 2;
        mesh->positions[i] = static_cast<float>((mesh->positions[i] - centre) * scale);
    }
}
