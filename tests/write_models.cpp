// write_models DIR: writes the models the model tests read, made here, each
// in its own format: the same closed shape (an octahedron, 8 triangles, 2.0
// across) as Wavefront OBJ with its .mtl colour, ASCII and binary PLY with
// per-vertex colours, ASCII and binary STL, OFF, glTF 2.0 with two meshes
// under node transforms (.gltf with its buffer inline, and .glb); then
// broken files, one a case, named for what is wrong with them; and the
// octahedron textured by a checkerboard that its .glb holds.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds model files in memory as strings and writes each into one folder. The encoders all read
// the same vertex and face tables, so a change there alters every format at once, and the byte
// offsets worked out in main with it. Binary formats are assembled from raw copies of values in
// the machine's own byte order, so the output is right only on a little-endian machine. Most
// broken files are sound encodings cut short at a computed byte or given a false count. This
// folder name must be set before the first file is opened.
std::string Dir;

// One vertex at each end of each axis, so a coordinate runs from -1 to 1. The accessors' min and
// max in the glTF text repeat these bounds by hand.
const float Vertices[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// Corners run counter-clockwise seen from outside: 0, 2, 4 gives a normal along (1, 1, 1). The STL
// writers leave normals zero, so this order alone tells outside from inside.
const int Faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                         {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};

// Never returns null: the first file that can't be opened ends the program with status 1. The
// folder must exist already, as fopen makes none. The caller closes the file.
FILE *Open(const std::string &name) {
    FILE *f = std::fopen((Dir + "/" + name).c_str(), "wb");
    if (f == nullptr) {
        std::perror(name.c_str());
        std::exit(1);
    }
    return f;
}

// Writes by length, not up to a NUL, so it serves the binary formats as well; an empty text leaves
// a file of no bytes.
void Text(const std::string &name, const std::string &text) {
    FILE *f = Open(name);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::string Bytes(const void *p, size_t n) {
    return std::string(static_cast<const char *>(p), n);
}
// The argument's type decides how many bytes come out, which is why callers cast: std::uint8_t(3)
// gives one byte where a plain 3 would give four and shift all that follows.
template <typename T> std::string Bytes(T v) {
    return Bytes(&v, sizeof v);
}

// Has a colour only together with octahedron.mtl: both that file name and the material name
// "green" must match what main writes.
std::string Obj() {
    std::string s = "mtllib octahedron.mtl\n";
    for (const auto &v : Vertices) {
        s += "v " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
    }
    s += "usemtl green\n";
    for (const auto &f : Faces) {
        // OBJ counts vertices from 1, so face 0, 2, 4 is written "f 1 3 5".
        s += "f " + std::to_string(f[0] + 1) + " " + std::to_string(f[1] + 1) + " " +
             std::to_string(f[2] + 1) + "\n";
    }
    return s;
}

// The counts are the caller's word and are not checked against any data, which lets a file promise
// more than it holds. The property order and types here must match the bodies written after it:
// three floats and three colour bytes a vertex, then a one-byte count and four-byte indices a
// face.
std::string PlyHeader(const char *format, int vertices, int faces) {
    return std::string("ply\nformat ") + format + " 1.0\nelement vertex " + std::to_string(vertices) +
           "\nproperty float x\nproperty float y\nproperty float z\n"
           "property uchar red\nproperty uchar green\nproperty uchar blue\n"
           "element face " +
           std::to_string(faces) + "\nproperty list uchar int vertex_indices\nend_header\n";
}

// Blue vertices, as the colour test expects.
std::string AsciiPly() {
    std::string s = PlyHeader("ascii", 6, 8);
    for (const auto &v : Vertices) {
        s += std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + " 0 0 255\n";
    }
    for (const auto &f : Faces) {
        s += "3 " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "\n";
    }
    return s;
}

// The counts go into the header only; the body always holds 6 vertices of 15 bytes and 8 faces of
// 13 bytes, 194 bytes in all.
std::string BinaryPly(int vertices, int faces) {
    std::string s = PlyHeader("binary_little_endian", vertices, faces);
    for (const auto &v : Vertices) {
        // The length is given because the colour starts with NUL bytes; without it the string
        // would come out empty and each vertex three bytes short.
        s += Bytes(v, sizeof v) + std::string("\x00\x00\xff", 3);
    }
    for (const auto &f : Faces) {
        s += Bytes(std::uint8_t(3)) + Bytes(f, sizeof f);
    }
    return s;
}

std::string AsciiStl() {
    std::string s = "solid octahedron\n";
    for (const auto &f : Faces) {
        s += " facet normal 0 0 0\n  outer loop\n";
        for (int k : f) {
            s += "   vertex " + std::to_string(Vertices[k][0]) + " " + std::to_string(Vertices[k][1]) + " " +
                 std::to_string(Vertices[k][2]) + "\n";
        }
        s += "  endloop\n endfacet\n";
    }
    return s + "endsolid octahedron\n";
}

// An 80-byte header, a four-byte count and 50 bytes a triangle: 12 of normal, 36 of corners, 2 of
// attributes. Eight triangles make 484 bytes. The header is blanks, since one starting with
// "solid" could be taken for ASCII STL.
std::string BinaryStl() {
    std::string s(80, ' ');
    s += Bytes(std::uint32_t(8));
    for (const auto &f : Faces) {
        const float normal[3] = {0, 0, 0};
        s += Bytes(normal, sizeof normal);
        for (int k : f) {
            s += Bytes(Vertices[k], sizeof Vertices[k]);
        }
        s += Bytes(std::uint16_t(0));
    }
    return s;
}

// Binary STL of the given triangles, three corners each.
std::string StlOf(const std::vector<const float (*)[3]> &triangles) {
    std::string s(80, ' ');
    s += Bytes(std::uint32_t(triangles.size()));
    for (const auto *corners : triangles) {
        const float normal[3] = {0, 0, 0};
        // Each pointer must lead to three corners lying one after another, as nine floats are
        // copied from it in one go.
        s += Bytes(normal, sizeof normal) + Bytes(corners, 9 * sizeof(float)) + Bytes(std::uint16_t(0));
    }
    return s;
}

std::string Off() {
    std::string s = "OFF\n6 8 0\n";
    for (const auto &v : Vertices) {
        s += std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
    }
    for (const auto &f : Faces) {
        s += "3 " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "\n";
    }
    return s;
}

// Turns each three bytes into four characters, the first byte highest, and fills a short last
// group with '='. The single byte 0x4D gives 19 and 16, so "TQ==". The casts to std::uint8_t keep
// bytes above 127 from spreading their sign over the others.
std::string Base64(const std::string &in) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        const unsigned n = (std::uint8_t(in[i]) << 16) |
                           (i + 1 < in.size() ? std::uint8_t(in[i + 1]) << 8 : 0) |
                           (i + 2 < in.size() ? std::uint8_t(in[i + 2]) : 0);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += i + 1 < in.size() ? table[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? table[n & 63] : '=';
    }
    return out;
}

// The octahedron's buffer: positions, then 16-bit indices.
std::string GltfBuffer() {
    std::string b = Bytes(Vertices, sizeof Vertices);
    for (const auto &f : Faces) {
        for (int k : f) {
            b += Bytes(std::uint16_t(k));
        }
    }
    return b;
}

// Two meshes of the one octahedron: one red at x = -2 and one yellow at
// x = 2, turned and halved, by their nodes' transforms.
std::string GltfJson(const std::string &uri) {
    // Must agree with the layout of GltfBuffer: 6 x 12 = 72 bytes of positions, then 24 indices of
    // two bytes, 48 more, so the indices start at byte 72.
    const size_t positions = sizeof Vertices, indices = 8 * 3 * 2;
    return std::string(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],)") +
           R"("nodes":[{"mesh":0,"translation":[-2,0,0]},{"mesh":1,"translation":[2,0,0],"scale":[0.5,0.5,0.5],"rotation":[0,0,0.3826834,0.9238795]}],)" +
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"material":0}]},)" +
           R"({"primitives":[{"attributes":{"POSITION":0},"indices":1,"material":1}]}],)" +
           R"("materials":[{"pbrMetallicRoughness":{"baseColorFactor":[1,0,0,1]}},{"pbrMetallicRoughness":{"baseColorFactor":[1,1,0,1]}}],)" +
           R"("buffers":[{"byteLength":)" + std::to_string(positions + indices) + uri + "}]," +
           R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" + std::to_string(positions) +
           R"(},{"buffer":0,"byteOffset":)" + std::to_string(positions) + R"(,"byteLength":)" +
           std::to_string(indices) + "}]," +
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":6,"type":"VEC3","min":[-1,-1,-1],"max":[1,1,1]},)" +
           R"({"bufferView":1,"componentType":5123,"count":24,"type":"SCALAR"}]})";
}

std::string Glb() {
    std::string json = GltfJson("");
    // GLB chunks must end on four-byte boundaries: JSON is filled with spaces, which a parser
    // skips, and the binary chunk with zeros. Both must be done before the lengths are taken, as
    // these count the filling.
    while (json.size() % 4) {
        json += ' ';
    }
    std::string bin = GltfBuffer();
    while (bin.size() % 4) {
        bin += '\0';
    }
    // The whole file's length: 12 bytes of file header, then each chunk with 8 bytes of length and
    // type before it.
    const std::uint32_t total = 12 + 8 + json.size() + 8 + bin.size();
    // "BIN\0" is built with its length because the NUL belongs to the four-byte chunk type and
    // would otherwise be dropped.
    return "glTF" + Bytes(std::uint32_t(2)) + Bytes(total) + Bytes(std::uint32_t(json.size())) + "JSON" +
           json + Bytes(std::uint32_t(bin.size())) + std::string("BIN\0", 4) + bin;
}

// A 16x16 checkerboard of 4-pixel squares, red and white, as a PNG file's bytes.
std::string CheckerPng() {
    std::vector<std::uint8_t> rgb(16 * 16 * 3);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Squares alternate by the sum of their column and row: pixel (0, 0) is white, (4, 0)
            // has sum 1 and is red, (4, 4) has sum 2 and is white again.
            const bool white = (x / 4 + y / 4) % 2 == 0;
            std::uint8_t *p = &rgb[3 * (16 * y + x)];
            p[0] = 255, p[1] = white ? 255 : 0, p[2] = white ? 255 : 0;
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = 16;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With no memory given, this call only finds how many bytes the PNG needs; the next one writes
    // them.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, &bytes[0], &size, 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "write_models: the checkerboard: %s\n", image.message);
        std::exit(1);
    }
    // The second call sets size to the bytes really written, so anything beyond them is cut off
    // here.
    bytes.resize(size);
    return bytes;
}

// The octahedron textured by the checkerboard, which the file holds: its
// positions, texture coordinates (x and y from 0 to 1), indices, then the PNG.
std::string TexturedGlb() {
    std::string bin = Bytes(Vertices, sizeof Vertices);
    for (const auto &v : Vertices) {
        // Maps -1..1 to 0..1: the vertex (1, 0, 0) gets (1, 0.5). The two vertices on the z axis
        // both get (0.5, 0.5).
        bin += Bytes(float((v[0] + 1) / 2)) + Bytes(float((v[1] + 1) / 2));
    }
    for (const auto &f : Faces) {
        for (int k : f) {
            bin += Bytes(std::uint16_t(k));
        }
    }
    // These sizes place the buffer views and must follow the order the parts were appended in:
    // texture coordinates at 72, indices at 120, the PNG at 168.
    const std::size_t positions = sizeof Vertices, uvs = 6 * 8, indices = 8 * 3 * 2;
    const std::string png = CheckerPng();
    bin += png;
    // The JSON records the buffer's size before the filling below is added; a GLB binary chunk may
    // be up to three bytes longer than its buffer.
    std::string json =
        std::string(
            R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)") +
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"indices":2,"material":0}]}],)" +
        R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],)" +
        R"("textures":[{"source":0}],"images":[{"bufferView":3,"mimeType":"image/png"}],)" +
        R"("buffers":[{"byteLength":)" + std::to_string(bin.size()) + "}]," +
        R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" + std::to_string(positions) + "}," +
        R"({"buffer":0,"byteOffset":)" + std::to_string(positions) + R"(,"byteLength":)" +
        std::to_string(uvs) + "}," + R"({"buffer":0,"byteOffset":)" + std::to_string(positions + uvs) +
        R"(,"byteLength":)" + std::to_string(indices) + "}," + R"({"buffer":0,"byteOffset":)" +
        std::to_string(positions + uvs + indices) + R"(,"byteLength":)" + std::to_string(png.size()) + "}]," +
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":6,"type":"VEC3","min":[-1,-1,-1],"max":[1,1,1]},)" +
        R"({"bufferView":1,"componentType":5126,"count":6,"type":"VEC2"},)" +
        R"({"bufferView":2,"componentType":5123,"count":24,"type":"SCALAR"}]})";
    while (json.size() % 4) {
        json += ' ';
    }
    while (bin.size() % 4) {
        bin += '\0';
    }
    const std::uint32_t total = 12 + 8 + json.size() + 8 + bin.size();
    return "glTF" + Bytes(std::uint32_t(2)) + Bytes(total) + Bytes(std::uint32_t(json.size())) + "JSON" +
           json + Bytes(std::uint32_t(bin.size())) + std::string("BIN\0", 4) + bin;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_models DIR\n");
        return 2;
    }
    Dir = argv[1];
    Text("octahedron.obj", Obj());
    Text("octahedron.mtl", "newmtl green\nKd 0 1 0\n");
    Text("ascii.ply", AsciiPly());
    Text("binary.ply", BinaryPly(6, 8));
    Text("ascii.stl", AsciiStl());
    Text("binary.stl", BinaryStl());
    Text("octahedron.off", Off());
    Text("nodes.gltf",
         GltfJson(R"(,"uri":"data:application/octet-stream;base64,)" + Base64(GltfBuffer()) + "\""));
    Text("nodes.glb", Glb());
    Text("textured.glb", TexturedGlb());

    // Broken, one way each.
    Text("empty.ply", "");
    // Noise from a fixed start, the same bytes on every run. The unsigned product wraps around,
    // and bits 16 to 23 of each value become the byte.
    std::string noise;
    for (unsigned i = 0, x = 12345; i < 4096; ++i) {
        x = x * 1103515245 + 12345;
        noise += static_cast<char>(x >> 16);
    }
    Text("noise.stl", noise);
    Text("text.obj", "This is not a model, whatever its name says.\n");
    const std::string binary = BinaryPly(6, 8);
    // The data starts after the 11 characters of "end_header\n". Half of its 194 bytes is 97: all
    // six vertices and the first 7 bytes of a 13-byte face.
    const size_t body = binary.find("end_header\n") + 11;
    Text("half.ply", binary.substr(0, body + (binary.size() - body) / 2)); // its header, half its data
    // The count still says eight triangles. After the 84 bytes of header and count, 216 bytes
    // remain: four records of 50 and 16 bytes of the fifth.
    Text("cut.stl", BinaryStl().substr(0, 300)); // the header, and half of the triangles' first three
    // Whole records, but only the first of eight faces.
    const std::string ascii = AsciiPly(), off = Off();
    // The first line starting with "3 " is the first face, since coordinates are written like
    // "1.000000". The text is kept through that line's end, with the header still promising eight
    // faces.
    std::size_t first = ascii.find("\n3 ") + 1;
    Text("first-face.ply", ascii.substr(0, ascii.find('\n', first) + 1));
    // Six vertices of 15 bytes and one face of 13 after the header, so the cut falls exactly
    // between two faces.
    Text("first-face-binary.ply", binary.substr(0, body + 6 * 15 + 13));
    first = off.find("\n3 ") + 1;
    Text("first-face.off", off.substr(0, off.find('\n', first) + 1));
    Text("first-face.stl", BinaryStl().substr(0, 84 + 50));
    Text("points.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                       "property float z\nend_header\n0 0 0\n1 0 0\n0 1 0\n");
    // Has vertices and a polyline but no face, so it holds no triangle.
    Text("lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\n");
    Text("nan.off", "OFF\n3 1 0\n0 0 0\nnan 0 0\n0 1 0\n3 0 1 2\n");
    // 1e39 is a proper number in the text but beyond a float's range of about 3.4e38, so it
    // becomes infinite only once stored as one.
    Text("infinity.obj", "v 0 0 0\nv 1e39 0 0\nv 0 1 0\nf 1 2 3\n");
    // The face names vertex 9 where only 0 to 2 exist.
    Text("index.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                      "0 0 0\n1 0 0\n0 1 0\n3 0 1 9\n");
    // The header promises two billion vertices, about 30 GB at 15 bytes each, while the body holds
    // six. The count still fits in an int.
    Text("huge.ply", BinaryPly(2000000000, 8));
    // A coordinate that is not a number in every triangle, and the same with
    // a good triangle beside it: joining the corners must not hide it.
    Text("nan-only.obj", "v 0 0 0\nv 1 0 0\nv nan 1 0\nf 1 2 3\n");
    // The two faces share corners 1 and 2; only the third corner tells the bad one from the good.
    Text("nan-beside-good.obj", "v 0 0 0\nv 1 0 0\nv nan 1 0\nv 0 1 0\nf 1 2 3\nf 1 2 4\n");
    const float nan = std::nanf(""), good[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const float bad[3][3] = {{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}};
    Text("nan-only.stl", StlOf({bad}));
    Text("nan-beside-good.stl", StlOf({bad, good}));
    // Every face without area: three corners on a line, two corners the same.
    Text("flat.off", "OFF\n4 2 0\n0 0 0\n1 1 1\n2 2 2\n0 1 0\n3 0 1 2\n3 3 3 0\n");
    return 0;
}
