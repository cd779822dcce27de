// Our PLY reader against the general library's path, both through the real
// importer (tilewall-import) and its pipe: PLY files written here, in every
// form the reader takes, must come out as the same triangles with the same
// places, colours and normals; and every file that today's path refuses is
// refused, for the same reason.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "model/import.h"
#include "model/import_pipe.h"
#include "temporary_folder.h"

namespace {

// One corner as drawn: place, colour, normal.
struct Corner {
    std::array<float, 3> place, normal;
    std::array<int, 3> colour;
    bool operator<(const Corner &o) const {
        return std::tie(place, colour) < std::tie(o.place, o.colour);
    }
};
using Triangle = std::array<Corner, 3>;

// The mesh's triangles (or points), each from its least corner with its
// winding kept, in order: what is drawn, whatever the vertices' order.
std::vector<Triangle> Drawn(const Mesh &mesh) {
    auto corner = [&](std::size_t v) {
        Corner c{};
        for (int a = 0; a < 3; ++a) {
            c.place[a] = mesh.positions[3 * v + a];
            c.colour[a] = mesh.colours[3 * v + a];
            c.normal[a] = mesh.normals.empty() ? 0 : mesh.normals[3 * v + a];
        }
        return c;
    };
    std::vector<Triangle> drawn;
    if (mesh.Points()) {
        for (std::size_t v = 0; v < mesh.Vertices(); ++v) {
            drawn.push_back({corner(v), corner(v), corner(v)});
        }
    }
    for (std::size_t t = 0; t < mesh.Triangles(); ++t) {
        Triangle tri = {corner(mesh.indices[3 * t]), corner(mesh.indices[3 * t + 1]),
                        corner(mesh.indices[3 * t + 2])};
        const std::size_t least = std::min_element(tri.begin(), tri.end()) - tri.begin();
        std::rotate(tri.begin(), tri.begin() + static_cast<long>(least), tri.end());
        drawn.push_back(tri);
    }
    std::sort(drawn.begin(), drawn.end(), [](const Triangle &a, const Triangle &b) {
        return std::tie(a[0], a[1], a[2]) < std::tie(b[0], b[1], b[2]);
    });
    return drawn;
}

struct Read {
    bool read = false;
    Mesh mesh;
    std::string error;
};

// The file through the importer: our reader, or (general) the library's.
Read Through(const std::string &path, bool general) {
    if (general) {
        setenv("TILEWALL_TEST_GENERAL_PLY", "1", 1);
    }
    Read got;
    got.read = ReadModel(path.c_str(), &got.mesh, &got.error, TILEWALL_IMPORTER);
    unsetenv("TILEWALL_TEST_GENERAL_PLY");
    return got;
}

// Whether the importer streams the file (our reader) rather than sending
// the library's mesh whole: its pipe's header says.
bool Streamed(const std::string &path) {
    const std::string out = path + ".mesh", folder = path.substr(0, path.rfind('/'));
    const std::string command = "sh -c 'exec \"$0\" $PPID \"$1\" 3>\"$2\" 4<\"$1\" 5<\"$3\"' " TILEWALL_IMPORTER " '" +
                                path + "' '" + out + "' '" + folder + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    ImportHeader header{};
    std::ifstream(out, std::ios::binary).read(reinterpret_cast<char *>(&header), sizeof header);
    EXPECT_EQ(std::string(header.magic), ImportMagic);
    return header.streamed == 1;
}

// A PLY file of a header and records, each written in the file's format:
// values are words of ASCII, or in binary of the property's type.
class PlyWriter {
  public:
    explicit PlyWriter(std::string format) : format_(std::move(format)) {}
    std::string Header(const std::string &elements) const {
        return "ply\nformat " + format_ + " 1.0\ncomment made by the test\nobj_info none\n" + elements +
               "end_header\n";
    }
    // A value as type ("f" float, "d" double, "B" uchar, "b" char, "i" int, "I" uint, "H" ushort).
    std::string Value(char type, double v) const {
        if (format_ == "ascii") {
            char text[64];
            std::snprintf(text, sizeof text, type == 'f' || type == 'd' ? "%.9g " : "%.0f ", v);
            return text;
        }
        unsigned char b[8];
        std::size_t n = 4;
        switch (type) {
        case 'f': {
            const float f = static_cast<float>(v);
            std::memcpy(b, &f, 4);
            break;
        }
        case 'd':
            std::memcpy(b, &v, 8), n = 8;
            break;
        case 'B':
        case 'b':
            b[0] = static_cast<unsigned char>(static_cast<int>(v)), n = 1;
            break;
        case 'H': {
            const auto h = static_cast<std::uint16_t>(v);
            std::memcpy(b, &h, 2), n = 2;
            break;
        }
        default: {
            const auto i = static_cast<std::int32_t>(static_cast<long long>(v));
            std::memcpy(b, &i, 4);
        }
        }
        if (format_ == "binary_big_endian") {
            std::reverse(b, b + n);
        }
        return std::string(reinterpret_cast<char *>(b), n);
    }
    std::string End() const { return format_ == "ascii" ? "\n" : ""; }

  private:
    std::string format_;
};

// A bumpy grid of w x h vertices, for the faces' tests: no two at one place.
struct Grid {
    int w = 5, h = 4;
    double X(int i) const { return i * 0.5; }
    double Y(int j) const { return j * 0.4 + 0.05 * i2(j); }
    double Z(int i, int j) const { return 0.3 * std::sin(i * 1.3) * std::cos(j * 0.7); }
    static double i2(int j) { return j % 2; }
};

// The kinds of file in the table: what the vertices have, and the faces.
struct Form {
    const char *name;
    const char *format;
    bool normals, colours, floatColours, texcoords, faces;
    int corners;         // 3, 4 or 5 a face
    char countType;      // of the faces' lists: 'B' uchar, 'i' int
    bool extra;          // an element of edges between the vertices and faces
    const char *uvNames; // "s t", "u v", "texture_u texture_v"
};

std::string WritePly(const Form &form) {
    const PlyWriter w(form.format);
    const Grid g;
    std::string vertexProps = "property float x\nproperty float y\nproperty float z\n";
    if (form.normals) {
        vertexProps += "property float nx\nproperty float ny\nproperty float nz\n";
    }
    if (form.colours) {
        const char *t = form.floatColours ? "float" : "uchar";
        vertexProps += std::string("property ") + t + " red\nproperty " + t + " green\nproperty " + t +
                       " blue\nproperty " + t + " alpha\n";
    }
    std::string u = "s", v = "t";
    if (form.texcoords) {
        const std::string names = form.uvNames;
        u = names.substr(0, names.find(' ')), v = names.substr(names.find(' ') + 1);
        vertexProps += "property float " + u + "\nproperty float " + v + "\n";
    }
    // Faces: triangles of each cell, or its quad; pentagons across two cells.
    std::vector<std::vector<int>> faces;
    for (int j = 0; form.faces && j + 1 < g.h; ++j) {
        for (int i = 0; i + 1 < g.w; ++i) {
            const int a = j * g.w + i, b = a + 1, c = a + g.w + 1, d = a + g.w;
            if (form.corners == 3) {
                faces.push_back({a, b, c});
                faces.push_back({a, c, d});
            } else if (form.corners == 4) {
                faces.push_back({a, b, c, d});
            } else if (i % 2 == 0 && i + 2 < g.w) {
                faces.push_back({a, b, b + 1, c, d}); // convex: b's corner is straight
            }
        }
    }
    std::string elements = "element vertex " + std::to_string(g.w * g.h) + "\n" + vertexProps;
    if (form.extra) {
        elements += "element edge 2\nproperty int vertex1\nproperty int vertex2\nproperty list uchar int crease\n";
    }
    if (form.faces) {
        elements += "element face " + std::to_string(faces.size()) + "\nproperty uchar flags\nproperty list " +
                    (form.countType == 'B' ? "uchar" : "int") + " int vertex_indices\n";
    }
    std::string s = w.Header(elements);
    for (int j = 0; j < g.h; ++j) {
        for (int i = 0; i < g.w; ++i) {
            s += w.Value('f', g.X(i)) + w.Value('f', g.Y(j)) + w.Value('f', g.Z(i, j));
            if (form.normals) {
                const double n[3] = {0.1 * i, 0.2 * j, 1.0 + 0.1 * i * j}; // not unit: the wall makes them so
                s += w.Value('f', n[0]) + w.Value('f', n[1]) + w.Value('f', n[2]);
            }
            if (form.colours) {
                const int rgb[4] = {(40 * i) % 256, (60 * j) % 256, (i * j * 23) % 256, 128};
                for (const int c : rgb) {
                    s += form.floatColours ? w.Value('f', c / 255.0) : w.Value('B', c);
                }
            }
            if (form.texcoords) {
                s += w.Value('f', i / 4.0) + w.Value('f', j / 3.0);
            }
            s += w.End();
        }
    }
    if (form.extra) {
        for (int e = 0; e < 2; ++e) {
            s += w.Value('i', e) + w.Value('i', e + 1) + w.Value('B', 2) + w.Value('i', 7) + w.Value('i', 8) +
                 w.End();
        }
    }
    for (const auto &f : faces) {
        s += w.Value('B', 0) + w.Value(form.countType, static_cast<double>(f.size()));
        for (const int k : f) {
            s += w.Value('i', k);
        }
        s += w.End();
    }
    return s;
}

class PlyReader : public TemporaryFolderTest {
  protected:
    std::string Write(const std::string &name, const std::string &bytes) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

// The same triangles and attributes both ways: places and colours exactly,
// normals within a small angle.
void ExpectSame(const Mesh &ours, const Mesh &library, const std::string &what) {
    const std::vector<Triangle> a = Drawn(ours), b = Drawn(library);
    ASSERT_EQ(a.size(), b.size()) << what;
    ASSERT_EQ(ours.normals.empty(), library.normals.empty()) << what;
    int shown = 0;
    for (std::size_t t = 0; t < a.size(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const Corner &x = a[t][k], &y = b[t][k];
            EXPECT_EQ(x.place, y.place) << what << ": triangle " << t << " corner " << k;
            EXPECT_EQ(x.colour, y.colour) << what << ": triangle " << t << " corner " << k;
            const float dot = x.normal[0] * y.normal[0] + x.normal[1] * y.normal[1] + x.normal[2] * y.normal[2];
            if (!library.normals.empty() && dot < 0.9999f && shown++ < 5) {
                ADD_FAILURE() << what << ": triangle " << t << " corner " << k << " normal (" << x.normal[0]
                              << ", " << x.normal[1] << ", " << x.normal[2] << ") against (" << y.normal[0]
                              << ", " << y.normal[1] << ", " << y.normal[2] << ")";
            }
        }
    }
}

TEST_F(PlyReader, ReadsWhatTheLibraryReads) {
    const Form forms[] = {
        // name, format, normals, colours, float colours, texcoords, faces, corners, count, extra, uv
        {"ascii", "ascii", false, false, false, false, true, 3, 'B', false, "s t"},
        {"little", "binary_little_endian", false, false, false, false, true, 3, 'B', false, "s t"},
        {"big", "binary_big_endian", false, false, false, false, true, 3, 'B', false, "s t"},
        {"uchar colours", "binary_little_endian", false, true, false, false, true, 3, 'B', false, "s t"},
        {"float colours", "ascii", false, true, true, false, true, 3, 'B', false, "s t"},
        {"normals", "binary_big_endian", true, true, false, false, true, 3, 'B', false, "s t"},
        {"s/t", "binary_little_endian", true, false, false, true, true, 3, 'i', false, "s t"},
        {"u/v", "ascii", false, true, false, true, true, 3, 'B', false, "u v"},
        {"texture_u/v", "binary_big_endian", false, false, false, true, true, 3, 'i', false,
         "texture_u texture_v"},
        {"quads", "binary_little_endian", false, true, false, false, true, 4, 'B', false, "s t"},
        {"pentagons", "ascii", false, false, false, false, true, 5, 'i', false, "s t"},
        {"int counts", "binary_big_endian", false, false, false, false, true, 4, 'i', true, "s t"},
        {"an element of edges", "ascii", true, false, false, false, true, 3, 'B', true, "s t"},
        {"points", "binary_little_endian", false, false, false, false, false, 3, 'B', false, "s t"},
        {"coloured points", "ascii", false, true, false, false, false, 3, 'B', false, "s t"},
        {"points with normals", "binary_big_endian", true, true, true, false, false, 3, 'B', false, "s t"},
    };
    for (const Form &form : forms) {
        const std::string path = Write("model.ply", WritePly(form));
        const Read ours = Through(path, false), library = Through(path, true);
        // (The library cuts polygons of more than four corners by their shape.)
        EXPECT_EQ(Streamed(path), form.corners < 5) << form.name;
        ASSERT_TRUE(library.read) << form.name << ": " << library.error;
        ASSERT_TRUE(ours.read) << form.name << ": " << ours.error;
        ExpectSame(ours.mesh, library.mesh, form.name);
    }
}

// A file of facet normals (every face's corners one normal) has them made
// again by angle on both paths; a mesh of two triangles at one place, not
// shared, has its normals summed where the vertices meet.
TEST_F(PlyReader, MakesNormalsAsTheLibraryDoes) {
    const std::string facets =
        "ply\nformat ascii 1.0\nelement vertex 6\nproperty float x\nproperty float y\nproperty float z\n"
        "property float nx\nproperty float ny\nproperty float nz\nelement face 2\n"
        "property list uchar int vertex_indices\nend_header\n"
        "0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n1 0 0 0 -1 1\n0 1 0 0 -1 1\n1 1 1 0 -1 1\n3 0 1 2\n3 3 5 4\n";
    const std::string seam =
        "ply\nformat ascii 1.0\nelement vertex 6\nproperty float x\nproperty float y\nproperty float z\n"
        "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
        "0 0 0\n1 0 0\n0 1 0\n1 0 0\n0 1 0\n1 1 1\n3 0 1 2\n3 3 5 4\n";
    for (const auto &[name, text] : {std::pair{"facets", facets}, std::pair{"seam", seam}}) {
        const std::string path = Write("model.ply", text);
        const Read ours = Through(path, false), library = Through(path, true);
        ASSERT_TRUE(library.read) << name << ": " << library.error;
        ASSERT_TRUE(ours.read) << name << ": " << ours.error;
        ExpectSame(ours.mesh, library.mesh, name);
    }
}

// What today's path refuses, our reader refuses, for the same reason.
TEST_F(PlyReader, RefusesWhatTheLibraryPathRefuses) {
    const std::string head = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                             "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n";
    const std::string binaryHead = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                                   "property float y\nproperty float z\nelement face 1\n"
                                   "property list uchar int vertex_indices\nend_header\n";
    std::string vertices;
    for (const float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) {
        vertices.append(reinterpret_cast<const char *>(&v), 4);
    }
    const struct {
        const char *name;
        std::string text, reason; // the start of what both say after "cannot read FILE: "
    } cases[] = {
        {"counts larger than the file",
         "ply\nformat binary_little_endian 1.0\nelement vertex 2000000000\nproperty float x\nproperty float y\n"
         "property float z\nend_header\n" + vertices,
         "it is too large for its contents: its header claims 2000000000 vertices"},
        {"cut short in the vertices", head + "0.000 0.000 0.000\n1.000 0.000 0.000\n0.000 1.000\n", "it is cut short: its header claims 3 vertices, "
                                                                    "and the file holds 2"},
        {"cut short in the faces", head + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0",
         "it is cut short: its header claims 2 faces, and the file holds 1"},
        {"binary cut short in the faces", binaryHead + vertices + std::string("\x03\x00\x00", 3),
         "it is cut short: its header claims 1 face, and the file holds 0"},
        {"an index out of range", head + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 1 9\n", "it is inconsistent or cut short"},
        {"a negative index", head + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 -1 2\n", "it is inconsistent or cut short"},
        {"not a number", head + "0 0 0\nnan 0 0\n0 1 0\n3 0 1 2\n3 0 1 2\n",
         "vertex 1 has a coordinate that is not a finite number"},
        {"infinity", head + "0 0 0\n1e39 0 0\n0 1 0\n3 0 1 2\n3 0 1 2\n",
         "vertex 1 has a coordinate that is not a finite number"},
        {"points, one not a number", "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
                                     "property float z\nend_header\n0 0 0\n0 inf 0\n",
         "vertex 1 has a coordinate that is not a finite number"},
        {"flat", head + "0 0 0\n1 0 0\n2 0 0\n3 0 1 2\n3 2 1 0\n", "nothing to show: every triangle has zero area"},
    };
    for (const auto &c : cases) {
        const std::string path = Write("bad.ply", c.text);
        const std::string prefix = "cannot read " + path + ": " + c.reason;
        const Read ours = Through(path, false), library = Through(path, true);
        EXPECT_FALSE(library.read) << c.name;
        EXPECT_FALSE(ours.read) << c.name;
        EXPECT_EQ(library.error.rfind(prefix, 0), 0u) << c.name << ": the library's path says " << library.error;
        EXPECT_EQ(ours.error.rfind(prefix, 0), 0u) << c.name << ": ours says " << ours.error;
    }
}

// What the reader leaves to the library still reads: a bad format line, an
// unknown type are the library's to refuse, as they were.
TEST_F(PlyReader, LeavesTheRestToTheLibrary) {
    const std::string body = "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                             "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                             "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    for (const std::string &text : {"ply\nformat gibberish 1.0\n" + body, "ply\nformat ascii 1.0\nelement vertex 3\n"
                                    "property float x\nproperty float y\nproperty quaternion z\n" + body.substr(body.find("element face"))}) {
        const std::string path = Write("odd.ply", text);
        const Read ours = Through(path, false), library = Through(path, true);
        EXPECT_EQ(ours.read, library.read) << text;
        EXPECT_EQ(ours.error, library.error) << text;
    }
}

} // namespace
