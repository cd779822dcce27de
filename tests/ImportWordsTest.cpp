// The library's errors in the user's words; a file's header checked against
// its size, and beside the library itself, which must read every complete
// file that the check lets by.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/import_words.h"
#include "model/model_counts.h"
#include "model/model_kinds.h"

namespace {

// What the library says of broken files of each kind, as it said it (Debian's
// assimp 5.2, reading them as tilewall-import does); the last few are from
// its text, for files not made here.
TEST(InUserWords, SaysWhatTheLibrarysWordsMean) {
    const char *cut = "it is cut short or damaged", *kind = "it is not a file of that kind, or damaged",
               *inconsistent = "it is inconsistent or cut short",
               *nothing = "the importer found nothing to draw in it", *damaged = "it is damaged",
               *opened = "it, or a file it names, cannot be opened",
               *claims = "it is too large for its contents";
    const struct {
        const char *library, *words;
        const char *shown = nullptr; // the library's words as shown, if not as said less the period
    } cases[] = {
        // An OFF, an ASCII STL, cut in a vertex
        {"Cannot parse string \"\" as a real number: does not start with digit or decimal point followed by "
         "digit.",
         cut},
        // a letter in a PLY's vertex
        {"Cannot parse string \"a 0?\" as a real number: does not start with digit or decimal point followed "
         "by "
         "digit.",
         damaged,
         "Cannot parse string \"...\" as a real number: does not start with digit or decimal point followed "
         "by "
         "digit"},
        // a binary STL cut short, longer than its count, or not an STL file at all
        {"Failed to determine STL storage representation for cut_bin.stl.", kind},
        {"No suitable reader found for the file format of file \"model.xyz\".",
         "it is in no format the importer knows, or damaged",
         "No suitable reader found for the file format of file \"...\""},
        {"Invalid .ply file: Unknown file format", kind},
        // (a PLY without its format line; the library's words cut after "format")
        {"Invalid .ply file: Missing format", kind},
        {"Invalid .ply file: File corrupted", damaged},
        {"Invalid .ply file: Unable to extract mesh data ", nothing,
         "Invalid .ply file: Unable to extract mesh data"},
        // a PLY's or an OBJ's face naming a vertex it has not, an OFF cut in its faces
        {"Validation failed: aiMesh::mFaces[0]::mIndices[2] is out of range", inconsistent},
        {"OBJ: vertex index out of range", inconsistent},
        {"Validation failed: aiMesh::mFaces[0].mIndices is nullptr", inconsistent},
        {"Validation failed: aiMesh::mFaces[0] is a LINE but aiMesh::mPrimitiveTypes does not report the "
         "LINE flag",
         inconsistent},
        {"Validation failed: A node of the scene-graph is nullptr", inconsistent},
        // text, a solid of no facets, an OFF of no vertices
        {"Validation failed: aiScene::mNumMeshes is 0. At least one mesh must be there", nothing},
        {"Validation failed: The mesh t contains no vertices", nothing},
        {"OFF: There are no valid vertices", nothing},
        {"STL: file is empty. There are no facets defined", nothing},
        {"AC3D: No meshes have been loaded", nothing},
        {"DXF: no data blocks loaded", nothing},
        // points and no faces, lines and nothing else
        {"Validation failed: Mesh  contains no faces", "it has no triangles, only points",
         "Validation failed: Mesh contains no faces"},
        {"OFF: There are no valid faces", "it has no triangles, only points"},
        {"No meshes remaining", "it has no triangles, only lines"},
        {"File is too small", cut},
        {"MD2 File is too small", cut},
        {"LWO: The file is too small to contain the IFF header", cut},
        {"GLTF: buffer \"buffers[0]\", expected 36 bytes, but found 4", cut,
         "GLTF: buffer \"...\", expected 36 bytes, but found 4"},
        {"FBX-Parser unexpected end of file", cut},
        {"End of file or stream limit was reached", cut},
        {"Line 1: Unexpected end of file while parsing unknown segment.", cut},
        {"GLTF: Missing section \"accessors\"", damaged, "GLTF: Missing section \"...\""},
        {"3DS file is either empty or corrupt: text.3ds", damaged},
        {"Unable to read file, malformed XML", kind},
        {"(line 1) expected magic token: ISO-10303-21;", kind},
        {"GLTF: could not open referenced file \"missing.bin\"", opened,
         "GLTF: could not open referenced file \"...\""},
        {"Failed to open file text.3mf.", opened},
        {"std::bad_alloc", "there is not enough memory to read it"},
        {"AC3D: Too many vertices, would run out of memory", claims},
        {"GLTF: Invalid byteLength exceeds size of actual data.", claims},
        {"Invalid sparse accessor. Byte offset for patching points outside allocated memory", damaged},
        {"Something the library has never said", "it is damaged, or in a form the importer cannot read"},
        // Words that quote the file's bytes, as the library says them of a
        // file that starts with a line of /etc/shadow, and of others: the
        // bytes are not shown, in quotes or not, closed or not.
        {"Not a Quick3D file. Signature string is: root:$6$", kind,
         "Not a Quick3D file. Signature string is: ..."},
        {"IFC: Unrecognized file schema: SECRET", "it is damaged, or in a form the importer cannot read",
         "IFC: Unrecognized file schema: ..."},
        {"Unknown node \"secret\" in X3D.", "it is damaged, or in a form the importer cannot read",
         "Unknown node \"...\" in X3D"},
        {"Invalid base64 encoded data: \"c2VjcmV0\", length:8", damaged,
         "Invalid base64 encoded data: \"...\", length:8"},
        {"The string \"secret that goes on", "it is damaged, or in a form the importer cannot read",
         "The string \"..."},
    };
    for (const auto &c : cases) {
        std::string library = c.shown != nullptr ? c.shown : c.library;
        if (c.shown == nullptr && library.back() == '.') {
            library.pop_back();
        }
        EXPECT_EQ(InUserWords(c.library), std::string(c.words) + " (the importer said: " + library + ")");
    }
}

TEST(InUserWords, KeepsTheLibrarysWordsOnOneShortLine) {
    EXPECT_EQ(InUserWords(""), "the importer read nothing");
    EXPECT_EQ(InUserWords(" \n. "), "the importer read nothing");
    EXPECT_EQ(InUserWords("Unexpected end\r\n\tof   the file.\n"),
              "it is cut short or damaged (the importer said: Unexpected end of the file)");
    // Cut at MaxLibraryWords, and never inside a character: é is two bytes.
    const std::string longer = std::string(MaxLibraryWords - 1, 'x') + "\xc3\xa9" + std::string(50, 'y');
    EXPECT_EQ(InUserWords(longer),
              "it is damaged, or in a form the importer cannot read (the importer said: " +
                  std::string(MaxLibraryWords - 1, 'x') + "...)");
}

// A folder of the test's own, removed at its end.
class Folder {
  public:
    Folder() {
        const char *tmp = getenv("TMPDIR");
        std::string name =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/import-words-XXXXXX";
        if (mkdtemp(&name[0]) != nullptr) {
            path_ = name;
        }
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string Write(const std::string &name, const std::string &bytes) const {
        const std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    const std::string &Path() const { return path_; }

  private:
    std::string path_;
};

template <typename T> std::string Bytes(std::initializer_list<T> values, bool big = false) {
    std::string out;
    for (const T v : values) {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        if (big) {
            std::reverse(b, b + sizeof(T));
        }
        out.append(b, sizeof(T));
    }
    return out;
}

std::string PlyHeader(const char *format, const std::string &vertices, const std::string &faces,
                      const char *more = "") {
    return std::string("ply\nformat ") + format + " 1.0\ncomment made by the test\nelement vertex " +
           vertices + "\nproperty float x\nproperty float y\nproperty float z\n" + more + "element face " +
           faces + "\nproperty list uchar int vertex_indices\nend_header\n";
}

const std::string AsciiTriangle = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
std::string BinaryTriangle(bool big = false) {
    return Bytes<float>({0, 0, 0, 1, 0, 0, 0, 1, 0}, big) + '\3' + Bytes<std::int32_t>({0, 1, 2}, big);
}

// An STL triangle: its normal, its corners and two bytes of attributes.
std::string StlTriangle() {
    return Bytes<float>({0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}) + std::string(2, '\0');
}
std::string StlHeader(const std::string &start, std::uint32_t triangles) {
    return (start + std::string(80, ' ')).substr(0, 80) + Bytes<std::uint32_t>({triangles});
}

const std::string AsciiStl = "solid t\nfacet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n"
                             "  vertex 0 1 0\n endloop\nendfacet\nendsolid t\n";

// How much of the file the library makes triangles of, read as tilewall-import
// reads it; -1 if it reads nothing.
long LibraryFaces(const std::string &path) {
    Assimp::Importer importer;
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_LINE);
    const aiScene *scene = importer.ReadFile(path, aiProcess_ValidateDataStructure);
    if (scene != nullptr) {
        scene = importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_SortByPType);
    }
    if (scene == nullptr) {
        return -1;
    }
    long faces = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        faces += scene->mMeshes[m]->mNumFaces;
    }
    return faces;
}

enum Library { Reads, Fails, NotAsked };

TEST(CountsFit, TheHeadersCountsAgainstTheFilesSize) {
    Folder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string pad(3000, '0'), big = "100000000";
    const struct {
        const char *name;
        std::string bytes;
        bool fits;
        Library library; // what the library itself makes of the file
    } cases[] = {
        {"ascii.ply", PlyHeader("ascii", "3", "1") + AsciiTriangle, true, Reads},
        {"crlf.ply",
         "ply\r\nformat ascii 1.0\r\nelement vertex 3\r\nproperty float x\r\nproperty float y\r\n"
         "property float z\r\nelement face 1\r\nproperty list uchar int vertex_indices\r\nend_header\r\n"
         "0 0 0\r\n1 0 0\r\n0 1 0\r\n3 0 1 2\r\n",
         true, Reads},
        {"little.ply", PlyHeader("binary_little_endian", "3", "1") + BinaryTriangle(), true, Reads},
        {"big.PLY", PlyHeader("binary_big_endian", "3", "1") + BinaryTriangle(true), true, Reads},
        // elements of none, and lists that are not the faces'
        {"lists.ply",
         PlyHeader("binary_little_endian", "3", "1",
                   "property list uchar float weights\nelement edge 0\nproperty int vertex1\nproperty int "
                   "vertex2\n") +
             Bytes<float>({0, 0, 0}) + '\0' + Bytes<float>({1, 0, 0}) + '\1' + Bytes<float>({0.5f}) +
             Bytes<float>({0, 1, 0}) + '\0' + '\3' + Bytes<std::int32_t>({0, 1, 2}),
         true, Reads},
        // with no extension the library tells the kind by the content too
        {"ply-unnamed", PlyHeader("ascii", "3", "1") + AsciiTriangle, true, Reads},
        {"ply-unnamed-huge", PlyHeader("ascii", big, "1") + pad, false, NotAsked},
        {"huge-ascii.ply", PlyHeader("ascii", big, "1") + pad, false, NotAsked},
        // (which the library refuses too, but only once it has taken a GiB or more of memory)
        {"huge-vertices.ply", PlyHeader("binary_little_endian", big, "1") + std::string(4096, '\0'), false,
         NotAsked},
        {"huge-faces.ply", PlyHeader("binary_little_endian", "3", big) + BinaryTriangle(), false, NotAsked},
        // The library reads counts in 32 bits that wrap: 2^32 + 3 is 3 to it.
        {"wrapped.ply", PlyHeader("binary_little_endian", "4294967299", "1") + BinaryTriangle(), true, Reads},
        // 2^64 - 1, and (2^64 + 2) / 3 records of three bytes, which wrap to 2 bytes in 64 bits
        {"most.ply", PlyHeader("binary_little_endian", "18446744073709551615", "1") + BinaryTriangle(), false,
         NotAsked},
        {"wraps.ply",
         "ply\nformat binary_little_endian 1.0\nelement vertex 6148914691236517206\nproperty uchar x\n"
         "property uchar y\nproperty uchar z\nend_header\n" +
             std::string(64, '\0'),
         false, NotAsked},
        // what is not understood is left to the library
        {"unknown-type.ply", PlyHeader("ascii", big, "1", "property quad w\n") + pad, true, NotAsked},
        {"no-end.ply", "ply\nformat ascii 1.0\nelement vertex " + big + "\nproperty float x\n", true,
         NotAsked},
        {"long-header.ply",
         "ply\nformat ascii 1.0\nelement vertex " + big + "\n" + std::string(MaxHeaderBytes, 'c') +
             "\nend_header\n",
         true, NotAsked},
        // the kind is the content's, whatever the name
        {"ply.obj", PlyHeader("ascii", big, "1") + pad, false, NotAsked},
        {"binary.stl", StlHeader("made by the test", 1) + StlTriangle(), true, Reads},
        {"solid-binary.STL", StlHeader("solid made by the test", 1) + StlTriangle(), true, Reads},
        {"ascii.stl", AsciiStl, true, Reads},
        {"short-ascii.stl", "solid t\nendsolid t\n", true, NotAsked},
        {"cut.stl", StlHeader("made by the test", 2) + StlTriangle(), false, Fails},
        {"longer.stl", StlHeader("made by the test", 1) + StlTriangle() + std::string(30, '\0'), false,
         Fails},
        {"solid-cut.stl", StlHeader("solid made by the test", 2) + StlTriangle(), false, Fails},
        {"huge.stl", StlHeader("", 100000000) + StlTriangle(), false, Fails},
        {"stl.dat", StlHeader("", 100000000) + StlTriangle(), true, NotAsked},
        {"tri.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", true, Reads},
        {"one-line.off", "OFF 3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", true, Reads},
        {"comment.off", "OFF\n# made by the test\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", true, Reads},
        {"colours.off", "COFF\n3 1 0\n0 0 0 1 0 0 1\n1 0 0 1 0 0 1\n0 1 0 1 0 0 1\n3 0 1 2\n", true, Reads},
        {"wrapped.off", "OFF\n4294967299 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", true, Reads},
        {"huge-vertices.off", "OFF\n" + big + " 1 0\n" + pad, false, NotAsked},
        {"huge-faces.off", "OFF\n3 " + big + " 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", false, NotAsked},
        {"off-unnamed", "OFF\n" + big + " 1 0\n" + pad, false, NotAsked},
        {"off.obj", "OFF\n" + big + " 1 0\n" + pad, false, NotAsked},
        {"off.stl", "OFF\n" + big + " 1 0\n" + pad, false, NotAsked},
        {"noise.ply", std::string(200, '\x9c'), true, NotAsked},
    };
    for (const auto &c : cases) {
        const std::string path = folder.Write(c.name, c.bytes);
        std::string why;
        EXPECT_EQ(CountsFit(path.c_str(), c.bytes.size(), &why), c.fits) << c.name << ": " << why;
        if (!c.fits) {
            EXPECT_TRUE(why.rfind("it is too large for its contents: its header claims ", 0) == 0 ||
                        why.rfind("it is cut short: its header claims ", 0) == 0 ||
                        why.rfind("it is longer than its header says: its header claims ", 0) == 0)
                << c.name << ": " << why;
            EXPECT_NE(why.find(", and the file has " + std::to_string(c.bytes.size())), std::string::npos)
                << why;
        }
        if (c.library == Reads) {
            EXPECT_GT(LibraryFaces(path), 0) << c.name;
        } else if (c.library == Fails) {
            EXPECT_EQ(LibraryFaces(path), -1) << c.name;
        }
    }
    std::string why;
    EXPECT_TRUE(CountsFit((folder.Path() + "/none.ply").c_str(), 1000, &why));
    EXPECT_TRUE(CountsFit(folder.Path().c_str(), 1000, &why));
}

// The bytes said, counted: a binary record to the byte, an ASCII value in
// two, an OFF vertex in six; and the largest count, without wrapping.
TEST(CountsFit, SaysWhatTheHeaderClaims) {
    Folder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string points = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                               "property float y\nproperty float z\nend_header\n";
    const std::string ascii = PlyHeader("ascii", "100000000", "1");
    const std::string most = "ply\nformat binary_little_endian 1.0\nelement vertex 6148914691236517206\n"
                             "property uchar x\nproperty uchar y\nproperty uchar z\nend_header\n";
    // A file short of less than half of what its header claims is cut short.
    const std::string claims = "it is too large for its contents: its header claims ",
                      cut = "it is cut short: its header claims ";
    const struct {
        const char *name;
        std::string bytes, why; // no why: fits
    } cases[] = {
        {"points.ply", points + std::string(36, '\0'), ""},
        {"points-cut.ply", points + std::string(35, '\0'),
         cut + "3 vertices, which need at least " + std::to_string(points.size() + 36) +
             " bytes, and the file has " + std::to_string(points.size() + 35)},
        // the header up to "end_header", two bytes for each vertex's three values, two for the face's list
        {"ascii.ply", ascii + std::string(3000, '0'),
         claims + "100000000 vertices and 1 face, which need at least " +
             std::to_string(ascii.size() - 1 + 2 * 3 * 100000000ull + 2) + " bytes, and the file has " +
             std::to_string(ascii.size() + 3000)},
        {"tight.off", "OFF\n3 0\n0 0 0\n1 0 0\n0 1 0", ""},
        {"tight-cut.off", "OFF\n3 0\n0 0 0\n1 0 0\n0 1 ",
         cut + "3 vertices, which need at least 25 bytes, and the file has 24"},
        {"most.ply", most + std::string(10, '\0'),
         claims +
             "6148914691236517206 vertices, which need at least 18446744073709551615 bytes, and the file "
             "has " +
             std::to_string(most.size() + 10)},
        {"cut.stl", StlHeader("", 2) + StlTriangle(),
         cut + "2 triangles, which need exactly 184 bytes, and the file has 134"},
        {"longer.stl", StlHeader("", 1) + StlTriangle() + "x",
         "it is longer than its header says: its header claims 1 triangle, which needs exactly 134 bytes, "
         "and the "
         "file has 135"},
    };
    for (const auto &c : cases) {
        const std::string path = folder.Write(c.name, c.bytes);
        std::string why;
        EXPECT_EQ(CountsFit(path.c_str(), c.bytes.size(), &why), c.why.empty()) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
}

} // namespace

namespace {

// Every record that the header counts, walked to the file's end: the
// library reads a file cut after whole records as if it held no more.
TEST(HoldsEveryRecord, TheHeadersCountsAgainstTheRecordsThere) {
    Folder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string two = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 2 1\n";
    const std::string cut = "it is cut short: its header claims ";
    const std::string face =
        Bytes<float>({0, 0, 0, 1, 0, 0, 0, 1, 0}) + '\3' + Bytes<std::int32_t>({0, 1, 2});
    const std::string big = Bytes<float>({0, 0, 0, 1, 0, 0, 0, 1, 0}, true) + '\3' +
                            Bytes<std::int32_t>({0, 1, 2}, true) + '\3' +
                            Bytes<std::int32_t>({0, 2, 1}, true);
    const std::string off = "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    const struct {
        const char *name;
        std::string bytes, why; // no why: every record is there
        Library library;        // what the library makes of it alone: a cut file read as whole
    } cases[] = {
        {"two.ply", PlyHeader("ascii", "3", "2") + two, "", Reads},
        {"first.ply", PlyHeader("ascii", "3", "2") + AsciiTriangle, cut + "2 faces, and the file holds 1",
         Reads},
        // values are words, wherever the lines break
        {"one-line.ply", PlyHeader("ascii", "3", "2") + "0 0 0 1 0 0 0 1 0 3 0 1 2 3 0 2 1\n", "", NotAsked},
        {"vertices.ply", PlyHeader("ascii", "4", "1") + AsciiTriangle, cut + "1 face, and the file holds 0",
         NotAsked},
        {"little.ply",
         PlyHeader("binary_little_endian", "3", "2") + face + '\3' + Bytes<std::int32_t>({0, 2, 1}), "",
         Reads},
        {"little-first.ply", PlyHeader("binary_little_endian", "3", "2") + face,
         cut + "2 faces, and the file holds 1", Fails},
        // cut inside the second face's list
        {"little-inside.ply",
         PlyHeader("binary_little_endian", "3", "2") + face + '\3' + Bytes<std::int32_t>({0, 2}),
         cut + "2 faces, and the file holds 1", NotAsked},
        {"big.ply", PlyHeader("binary_big_endian", "3", "2") + big, "", Reads},
        {"big-first.ply", PlyHeader("binary_big_endian", "3", "3") + big,
         cut + "3 faces, and the file holds 2", Fails},
        {"vertices-binary.ply", PlyHeader("binary_little_endian", "3", "0") + face.substr(0, 30),
         cut + "3 vertices, and the file holds 2", NotAsked},
        // lists of other elements, and elements of none
        {"lists.ply",
         PlyHeader("binary_little_endian", "3", "1",
                   "property list uchar float weights\nelement edge 0\nproperty int vertex1\n") +
             Bytes<float>({0, 0, 0}) + '\0' + Bytes<float>({1, 0, 0}) + '\1' + Bytes<float>({0.5f}) +
             Bytes<float>({0, 1, 0}) + '\0' + '\3' + Bytes<std::int32_t>({0, 1, 2}),
         "", Reads},
        // counts that are no counts are left to the library
        {"float-count.ply",
         "ply\nformat binary_little_endian 1.0\nelement face 2\nproperty list float int vertex_indices\n"
         "end_header\n" +
             Bytes<float>({3}),
         "", NotAsked},
        {"negative.ply", PlyHeader("ascii", "3", "2") + "0 0 0\n1 0 0\n0 1 0\n-3 0 1 2\n", "", NotAsked},
        {"two.off", off + "3 0 2 1\n", "", Reads},
        {"first.off", off, cut + "2 faces, and the file holds 1", Fails},
        {"comments.off", "OFF\n3 2 0\n# corners\n0 0 0\n\n1 0 0\n0 1 0 # the last\n3 0 1 2\n  \n3 0 2 1", "",
         NotAsked},
        {"vertices.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n", cut + "3 vertices, and the file holds 2", NotAsked},
        {"no-mark.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n", "", NotAsked},
        {"text.obj", "v 0 0 0\n", "", NotAsked},
    };
    for (const auto &c : cases) {
        const std::string path = folder.Write(c.name, c.bytes);
        std::string why;
        EXPECT_EQ(HoldsEveryRecord(path.c_str(), &why), c.why.empty()) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        if (c.library != NotAsked) {
            EXPECT_EQ(LibraryFaces(path) > 0, c.library == Reads) << c.name;
        }
    }
}

} // namespace

namespace {

// A glTF of one triangle, its buffer inline (uri) or the GLB's own chunk.
std::string GltfTriangle(const std::string &uri) {
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"buffers":[{"byteLength":36)" +
           uri +
           R"(}],"bufferViews":[{"buffer":0,"byteLength":36}],"accessors":[{"bufferView":0,)"
           R"("componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}]})";
}
const std::string Gltf = GltfTriangle(
    R"(,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA")");
std::string Glb() {
    std::string json = GltfTriangle("");
    while (json.size() % 4 != 0) {
        json += ' ';
    }
    const std::string bin = Bytes<float>({0, 0, 0, 1, 0, 0, 0, 1, 0});
    return "glTF" +
           Bytes<std::uint32_t>(
               {2, std::uint32_t(28 + json.size() + bin.size()), std::uint32_t(json.size())}) +
           "JSON" + json + Bytes<std::uint32_t>({std::uint32_t(bin.size())}) + std::string("BIN\0", 4) + bin;
}

// Each kind told by its first bytes whatever the name, and the library reads
// the file as that kind (by the extension it is then given); the kinds of
// weak marks by their name too, and what has no mark as none.
TEST(ReadAs, EachKindByItsContent) {
    Folder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string obj =
        "# made by the test\nmtllib t.mtl\no t\ng t\n\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\n"
        "vt 0 0\ns off\nusemtl t\nf 1 2 3\n";
    std::string noise;
    for (unsigned i = 0, x = 7; i < 3000; ++i) {
        x = x * 1103515245 + 12345;
        noise += static_cast<char>(x >> 16);
    }
    const std::string cutStl = StlHeader("made by the test", 2) + StlTriangle();
    const struct {
        const char *name;
        std::string bytes;
        ModelKind kind;
        bool byName = false; // of no mark: the kind that the name says
    } cases[] = {
        {"ascii.obj", PlyHeader("ascii", "3", "1") + AsciiTriangle, ModelKind::Ply},
        {"binary", PlyHeader("binary_big_endian", "3", "1") + BinaryTriangle(true), ModelKind::Ply},
        {"off.ply", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", ModelKind::Off},
        {"coff.stl", "# made by the test\nCOFF 3 1 0\n0 0 0 1 0 0 1\n1 0 0 1 0 0 1\n0 1 0 1 0 0 1\n3 0 1 2\n",
         ModelKind::Off},
        {"binary.obj", StlHeader("made by the test", 1) + StlTriangle(), ModelKind::BinaryStl},
        {"solid-binary.glb", StlHeader("solid made by the test", 1) + StlTriangle(), ModelKind::BinaryStl},
        {"ascii.off", AsciiStl, ModelKind::AsciiStl},
        {"gltf.glb", Gltf, ModelKind::Gltf},
        {"glb.gltf", Glb(), ModelKind::Glb},
        {"obj.ply", obj, ModelKind::Obj},
        {"continued", "v 0 0 \\\n 0\nv 1 0 0\nv 0 1 0\nf 1 2 3", ModelKind::Obj},
        // by the name, where the mark is weak
        {"cut.stl", cutStl, ModelKind::BinaryStl, true},
        {"cut.dat", cutStl, ModelKind::None},
        {"prose.obj", "This is not a model, whatever its name says.\n", ModelKind::Obj, true},
        {"prose.ply", "This is not a model, whatever its name says.\n", ModelKind::None},
        {"late-asset.gltf", "{\"scene\":0}", ModelKind::Gltf, true},
        {"late-asset.json", "{\"scene\":0}", ModelKind::None},
        // no mark
        {"noise.ply", noise, ModelKind::None},
        {"noise.obj", noise, ModelKind::None},
        {"noise", noise, ModelKind::None},
        {"solid.txt", "solid but not a model\n", ModelKind::None},
        {"no-vertex.txt", "# only a comment\no t\n", ModelKind::None},
        {"word.txt", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvertex 0 0 0\nf 1 2 3\n", ModelKind::None},
        {"ply-later.txt", "\nply\nformat ascii 1.0\n", ModelKind::None},
        {"glTF-later", " glTF", ModelKind::None},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ReadAs(c.bytes, c.bytes.size(), c.name), c.kind) << c.name;
        // The mark alone, without the name.
        EXPECT_EQ(MarkedKind(c.bytes, c.bytes.size()), c.byName ? ModelKind::None : c.kind) << c.name;
        if (c.kind != ModelKind::None && !c.byName) {
            const std::string path = folder.Write(std::string("read-as.") + KindExtension(c.kind), c.bytes);
            EXPECT_EQ(LibraryFaces(path), 1) << c.name << " read as " << KindName(c.kind);
        }
    }
    // An OBJ longer than the head: its last line there, cut, is not judged.
    std::string many;
    while (many.size() < MaxHeaderBytes + 100) {
        many += "v 0.123456 0.123456 0.123456\n";
    }
    EXPECT_EQ(MarkedKind(many.substr(0, MaxHeaderBytes), many.size()), ModelKind::Obj);
    EXPECT_STREQ(KindName(ModelKind::AsciiStl), "STL");
    EXPECT_STREQ(KindExtension(ModelKind::Glb), "glb");
}

// A header's counts are checked as the kind its content shows, whatever the name.
TEST(CountsFit, ByTheContentsKind) {
    Folder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string huge = PlyHeader("binary_little_endian", "100000000", "1") + BinaryTriangle();
    const std::string cut = PlyHeader("ascii", "3", "2") + AsciiTriangle;
    for (const char *name : {"huge.obj", "huge.stl", "huge", "huge.glb"}) {
        std::string why;
        EXPECT_FALSE(CountsFit(folder.Write(name, huge).c_str(), huge.size(), &why)) << name;
        EXPECT_EQ(why.rfind("it is too large for its contents: its header claims 100000000 vertices", 0), 0u)
            << name << ": " << why;
    }
    for (const char *name : {"cut.obj", "cut.off", "cut"}) {
        std::string why;
        EXPECT_FALSE(HoldsEveryRecord(folder.Write(name, cut).c_str(), &why)) << name;
        EXPECT_EQ(why, "it is cut short: its header claims 2 faces, and the file holds 1") << name;
    }
    // An OBJ named .stl is no binary STL whose count is wrong.
    const std::string obj = std::string(100, '#') + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    std::string why;
    EXPECT_TRUE(CountsFit(folder.Write("obj.stl", obj).c_str(), obj.size(), &why)) << why;
}

} // namespace
