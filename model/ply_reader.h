// Our own reader of PLY files (ASCII, binary little and big endian), for the
// big scans that the general library would hold whole several times over: it
// reads the file a block at a time and hands on vertices and triangles in
// batches, so that nothing but the vertices' places is kept. What it reads
// is what the library's path makes of the same file (model/import_scene.cpp):
// triangles of each triangle and quad (a quad's cut from its concave corner),
// colours as bytes, points where there are no faces. A file it does not take
// (PlyTaken) is left to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A property's type in the file.
enum class PlyType : std::uint8_t { Char, UChar, Short, UShort, Int, UInt, Float, Double };

struct PlyProperty {
    std::string name;
    PlyType type = PlyType::Float; // a list's items'
    bool list = false;
    PlyType countType = PlyType::UChar; // a list's count's
};

struct PlyElement {
    std::string name;
    std::uint64_t count = 0;
    std::vector<PlyProperty> properties;
};

struct PlyHeader {
    enum Format { Ascii, Little, Big } format = Ascii;
    std::vector<PlyElement> elements;
    std::size_t data = 0;     // where the records begin
    bool textureFile = false; // "comment TextureFile NAME"
};

// The header at the start of head (the file's first bytes): false if it is
// not one of the plain form, every line known ("ply", "format", "comment",
// "obj_info", "element NAME COUNT", "property TYPE NAME", "property list
// TYPE TYPE NAME", "end_header"), every type one of PLY's.
bool ParsePlyHeader(const std::string &head, PlyHeader *header);

// Whether this reader takes the file of that header; if not, why, for the
// library to read it: a texture (TextureFile), triangle strips, materials,
// per-face texture coordinates or materials, vertices without x, y and z,
// faces before the vertices, or indices that are no integers.
bool PlyTaken(const PlyHeader &header, std::string *why);

// What the reader hands on. Each call may refuse (false): the reading ends.
class PlySink {
  public:
    virtual ~PlySink() = default;
    // Before any batch: how many vertices and triangles come, whether with
    // normals (the file's) and colours.
    virtual bool Begin(std::uint64_t vertices, std::uint64_t triangles, bool normals, bool colours) = 0;
    // The next count vertices: 3 floats each of places and normals (normals
    // null if none), 3 bytes of colours.
    virtual bool Vertices(const float *positions, const float *normals, const std::uint8_t *colours,
                          std::size_t count) = 0;
    // The next count triangles, 3 indices each.
    virtual bool Triangles(const std::uint32_t *indices, std::size_t count) = 0;
};

// Reads up to size bytes of the file from offset into to: how many, 0 at its
// end, below 0 on an error.
using PlySource = std::function<long long(std::uint64_t offset, char *to, std::size_t size)>;

// The records of the file of that header (PlyTaken), read through source
// twice: once to count the triangles and find a file cut short, once to hand
// everything to sink. False and why ("it is cut short: its header claims 8
// faces, and the file holds 1", "vertex 1 has a coordinate that is not a
// finite number", "it is inconsistent or cut short: face 0 names vertex 9,
// and there are 3 vertices"), or false where sink refused (why left as it is).
// A file with faces of more than four corners, which the library cuts by
// their shape, is found in the first reading: false, nothing handed on, and
// polygons set, for the library to read it.
bool ReadPly(const PlySource &source, const PlyHeader &header, PlySink *sink, std::string *why,
             bool *polygons);
// The same from the file open at fd.
bool ReadPly(int fd, const PlyHeader &header, PlySink *sink, std::string *why, bool *polygons);

// The colour of a vertex that has none: white where there are faces (the
// library's material for a PLY), grey for points (seen unlit on white).
const std::uint8_t PlyFaceGrey = 255, PlyPointGrey = 153;
