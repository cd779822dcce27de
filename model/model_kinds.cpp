// What a model file is, by its first bytes; the kinds' names.
#include "model/model_kinds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "model/head_words.h"

namespace {

// [ST][C][N][4][n]OFF, as the library's reader takes them.
bool OffMark(const std::string &head) {
    std::vector<std::pair<std::string, std::size_t>> tokens;
    HeadTokens(head, 1, &tokens); // (a head of the mark alone is one too)
    std::string mark = tokens.empty() ? "" : tokens[0].first;
    // The letters come off in this one order, each at most once: "STCNOFF" loses "ST", then "C",
    // then "N", and "OFF" is left. "NCOFF" loses only its "N", since "C" was tried before it, and
    // is no mark. The size test keeps the last three characters from being cut.
    for (const char *letters : {"ST", "C", "N", "4", "n"}) {
        if (mark.rfind(letters, 0) == 0 && mark.size() > 3) {
            mark = mark.substr(std::strlen(letters));
        }
    }
    return mark == "OFF";
}

// Text of OBJ's statements alone, one at least a vertex's ("v"). A head cut
// at MaxHeaderBytes has its last line left out, which may go on.
bool ObjMark(const std::string &head, bool whole) {
    static const char *const statements[] = {
        "v",    "vt",    "vn",       "vp",       "f",          "fo",        "l",      "p",     "o",    "g",
        "s",    "mg",    "usemtl",   "mtllib",   "usemap",     "maplib",    "cstype", "deg",   "bmat", "step",
        "curv", "curv2", "surf",     "parm",     "trim",       "hole",      "scrv",   "sp",    "end",  "con",
        "lod",  "bevel", "c_interp", "d_interp", "shadow_obj", "trace_obj", "ctech",  "stech", "call", "csh"};
    if (!IsText(head)) {
        return false;
    }
    // A cut head without a newline gives npos: the loop does not run and the answer is false.
    const std::size_t end = whole ? head.size() : head.rfind('\n');
    bool vertex = false, continued = false;
    for (std::size_t line = 0; end != std::string::npos && line < end;) {
        const std::size_t next = std::min(head.find('\n', line), end);
        const std::vector<std::string> w = Words(head.substr(line, next - line));
        // A line after one that ends in a backslash is taken whatever it starts with, since its
        // first word is an argument of the statement above. For the same reason a "v" there is not
        // counted as a vertex below.
        const bool known = w.empty() || w[0][0] == '#' || continued ||
                           std::any_of(std::begin(statements), std::end(statements),
                                       [&](const char *s) { return w[0] == s; });
        if (!known) {
            return false;
        }
        vertex = vertex || (!w.empty() && w[0] == "v" && !continued);
        continued = !w.empty() && w.back().back() == '\\';
        line = next + 1;
    }
    return vertex;
}

} // namespace

// The bytes are put together lowest first, whatever the host's order, and widened before they are
// shifted so that the top one cannot land on an int's sign bit. Bytes 12, 0, 0, 0 give 12
// triangles, so a file of 84 + 50 * 12 = 684 bytes.
std::uint64_t StlTriangles(const std::string &head) {
    const auto *b = reinterpret_cast<const unsigned char *>(head.data() + 80);
    return b[0] | std::uint64_t(b[1]) << 8 | std::uint64_t(b[2]) << 16 | std::uint64_t(b[3]) << 24;
}

// The tests run from the strictest mark to the weakest, and the first that holds decides. OBJ
// comes last because it has no magic of its own, only lines that all look like statements.
ModelKind MarkedKind(const std::string &head, std::uint64_t fileBytes) {
    if (head.rfind("ply\n", 0) == 0 || head.rfind("ply\r\n", 0) == 0) {
        return ModelKind::Ply;
    }
    if (head.rfind("glTF", 0) == 0) {
        return ModelKind::Glb;
    }
    if (OffMark(head)) {
        return ModelKind::Off;
    }
    // The library too takes a file of the size that its count says as binary,
    // even one that starts with "solid".
    if (fileBytes >= 84 && head.size() >= 84 && 84 + 50 * StlTriangles(head) == fileBytes) {
        return ModelKind::BinaryStl;
    }
    // "endsolid" is enough without "facet", so a solid of no triangles is still known as ASCII
    // STL.
    if (StartsWithWord(head, "solid") && IsText(head) &&
        (head.find("facet") != std::string::npos || head.find("endsolid") != std::string::npos)) {
        return ModelKind::AsciiStl;
    }
    if (StartsWithWord(head, "{") && head.find("\"asset\"") != std::string::npos) {
        return ModelKind::Gltf;
    }
    // Equal sizes mean that the head is the entire file, so its last line is complete even with no
    // newline after it.
    if (ObjMark(head, head.size() == fileBytes)) {
        return ModelKind::Obj;
    }
    return ModelKind::None;
}

// Content wins over the name: a PLY file called "part.stl" is read as PLY. The extension is asked
// only when no mark was found.
ModelKind ReadAs(const std::string &head, std::uint64_t fileBytes, const std::string &name) {
    const ModelKind marked = MarkedKind(head, fileBytes);
    if (marked != ModelKind::None) {
        return marked;
    }
    const std::string extension = ExtensionOf(name);
    if (extension == "stl" && fileBytes >= 84) {
        return ModelKind::BinaryStl;
    }
    if (extension == "gltf" && StartsWithWord(head, "{")) {
        return ModelKind::Gltf;
    }
    if (extension == "obj" && IsText(head)) {
        return ModelKind::Obj;
    }
    return ModelKind::None;
}

namespace {

// Each kind's name, as said after "a" or "an", and the extension the
// library reads it by, in the order of ModelKind.
const struct {
    const char *name, *article, *extension;
} Kinds[] = {{"", "", ""},          {"PLY", "a", "ply"},   {"OFF", "an", "off"}, {"STL", "an", "stl"},
             {"STL", "an", "stl"},  {"glTF", "a", "gltf"}, {"GLB", "a", "glb"},  {"OBJ", "an", "obj"}};
// This catches a table of the wrong length as long as Obj is the last kind; it cannot catch rows
// in the wrong order.
static_assert(sizeof Kinds / sizeof Kinds[0] == static_cast<std::size_t>(ModelKind::Obj) + 1,
              "a name for every kind");

} // namespace

// The kind's value is the row's index, here and in the two functions below, so the rows must keep
// the enum's order.
const char *KindName(ModelKind kind) {
    return Kinds[static_cast<std::size_t>(kind)].name;
}

const char *KindExtension(ModelKind kind) {
    return Kinds[static_cast<std::size_t>(kind)].extension;
}

const char *KindArticle(ModelKind kind) {
    return Kinds[static_cast<std::size_t>(kind)].article;
}

// The empty extension is turned away first, or it would match the row of None. The comparison is
// exact, so the extension must be in lower case, as ExtensionOf gives it.
bool MarkedExtension(const std::string &extension) {
    return !extension.empty() && std::any_of(std::begin(Kinds), std::end(Kinds), [&](const auto &k) {
               return extension == k.extension;
           });
}

// The folders are cut off before the dot is looked for, so "models.ply/part" has no extension.
// "a.tar.OBJ" gives "obj", and a name that ends in a dot gives "".
std::string ExtensionOf(const std::string &name) {
    const std::size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    return dot == std::string::npos ? "" : Lower(base.substr(dot + 1));
}

// Anything but a regular file fails before a byte is read, with head left empty. An error partway
// returns false too, though head then keeps the bytes that came before it.
bool ReadHead(int fd, std::string *head) {
    struct stat about {};
    bool read = fstat(fd, &about) == 0 && S_ISREG(about.st_mode);
    head->resize(MaxHeaderBytes);
    std::size_t got = 0;
    while (read && got < head->size()) {
        const ssize_t n = pread(fd, &(*head)[got], head->size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        read = n >= 0;
        if (n <= 0) {
            // Zero bytes is the end of a file shorter than the limit, which is a success: only a
            // negative count has cleared read.
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    head->resize(got);
    return read;
}

ModelKind KindOfFile(int fd, const std::string &name) {
    struct stat about {};
    std::string head;
    if (fstat(fd, &about) != 0 || !ReadHead(fd, &head)) {
        return ModelKind::None;
    }
    return ReadAs(head, static_cast<std::uint64_t>(about.st_size), name);
}
