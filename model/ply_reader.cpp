// The PLY reader: the header, then the records a block of the file at a time.
#include "model/ply_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/head_words.h"
#include "model/header_claims.h"
#include "model/mesh.h"

namespace {

// Both families of names, the C-like ones and the ones with a size, lead to the same types. An
// unknown word leaves type as it was.
bool TypeOf(const std::string &word, PlyType *type) {
    static const struct {
        const char *name;
        PlyType type;
    } types[] = {{"char", PlyType::Char},     {"int8", PlyType::Char},     {"uchar", PlyType::UChar},
                 {"uint8", PlyType::UChar},   {"short", PlyType::Short},   {"int16", PlyType::Short},
                 {"ushort", PlyType::UShort}, {"uint16", PlyType::UShort}, {"int", PlyType::Int},
                 {"int32", PlyType::Int},     {"uint", PlyType::UInt},     {"uint32", PlyType::UInt},
                 {"float", PlyType::Float},   {"float32", PlyType::Float}, {"double", PlyType::Double},
                 {"float64", PlyType::Double}};
    for (const auto &t : types) {
        if (word == t.name) {
            *type = t.type;
            return true;
        }
    }
    return false;
}

// The default covers the four-byte types: Int, UInt and Float.
std::size_t BytesOf(PlyType type) {
    switch (type) {
    case PlyType::Char:
    case PlyType::UChar:
        return 1;
    case PlyType::Short:
    case PlyType::UShort:
        return 2;
    case PlyType::Double:
        return 8;
    default:
        return 4;
    }
}

bool Whole(PlyType type) {
    return type != PlyType::Float && type != PlyType::Double;
}

// A value of the file, as the library takes it: integers exactly, in a
// double (which holds every 32-bit one).
double Decode(const unsigned char *p, PlyType type, bool swap) {
    // The bytes are copied in the order of a little-endian host, reversed for a big-endian file: a
    // UShort stored as 01 02 becomes 02 01 in b and reads as 258. Going through b and memcpy also
    // means that p needs no alignment.
    unsigned char b[8];
    const std::size_t n = BytesOf(type);
    for (std::size_t k = 0; k < n; ++k) {
        b[k] = p[swap ? n - 1 - k : k];
    }
    switch (type) {
    case PlyType::Char:
        // The cast to signed char is explicit because plain char is unsigned on some platforms,
        // where -1 would read as 255.
        return static_cast<signed char>(b[0]);
    case PlyType::UChar:
        return b[0];
    case PlyType::Short: {
        std::int16_t v;
        std::memcpy(&v, b, 2);
        return v;
    }
    case PlyType::UShort: {
        std::uint16_t v;
        std::memcpy(&v, b, 2);
        return v;
    }
    case PlyType::Int: {
        std::int32_t v;
        std::memcpy(&v, b, 4);
        return v;
    }
    case PlyType::UInt: {
        std::uint32_t v;
        std::memcpy(&v, b, 4);
        return v;
    }
    case PlyType::Float: {
        float v;
        std::memcpy(&v, b, 4);
        return v;
    }
    case PlyType::Double: {
        double v;
        std::memcpy(&v, b, 8);
        return v;
    }
    }
    return 0;
}

// A word of an ASCII record as the library reads a value of that type: the
// number it starts with, 0 if none.
double FromWord(const std::string &word, PlyType type) {
    // The value is not narrowed to its type: "300" for a uchar stays 300, and "12.7" for an int
    // gives 12. strtod also takes "nan" and "inf", so an ASCII file can bring in coordinates that
    // are not finite, as a binary one can.
    if (Whole(type)) {
        return static_cast<double>(std::strtoll(word.c_str(), nullptr, 10));
    }
    return std::strtod(word.c_str(), nullptr);
}

// A colour's value in 0..1, by its type, as the library takes it.
float ColourValue(double v, PlyType type) {
    // The signed types are shifted, not scaled alike: a Char of -127 gives 0 and one of 127 gives
    // 254/255, while an Int of 0 gives 0.5. Results may fall outside 0..1 (a Char of -128 gives
    // -1/255); ColourByte clamps them.
    switch (type) {
    case PlyType::UChar:
        return static_cast<float>(v) / 255.0f;
    case PlyType::Char:
        return static_cast<float>(v + 127) / 255.0f;
    case PlyType::UShort:
        return static_cast<float>(v) / 65535.0f;
    case PlyType::Short:
        return static_cast<float>(v + 32767) / 65535.0f;
    case PlyType::UInt:
        return static_cast<float>(v) / static_cast<float>(0xFFFFFFFFu);
    case PlyType::Int:
        return static_cast<float>(v) / 255.0f + 0.5f;
    default:
        return static_cast<float>(v);
    }
}

// NaN would pass through clamp and has no meaningful rounding, so what is not finite becomes 0
// first. 0.5 gives 127.5, rounded to 128.
std::uint8_t ColourByte(float c) {
    return std::isfinite(c) ? static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255)) : 0;
}

// The index a value names, as the library converts it (an int below zero
// wraps to one far past any vertex).
std::uint32_t IndexOf(double v, PlyType type) {
    // UInt goes straight across because its upper half does not fit an int32. The others go by way
    // of the signed type, so -1 becomes 4294967295, which the range check in Face then refuses.
    return type == PlyType::UInt ? static_cast<std::uint32_t>(v)
                                 : static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
}

// The file from a place, a block at a time.
class Input {
  public:
    // Only a reference to the source is kept, so it must outlive the Input. at_ is the offset of
    // the next block to fetch, not of the next byte to hand out.
    Input(const PlySource &source, std::uint64_t from) : source_(source), at_(from), block_(1 << 20) {}

    // The next n bytes; false if the file ends first.
    bool Take(void *to, std::size_t n) {
        // A value may lie across two blocks: the loop copies what is left of one, fills the next
        // and goes on. When the file ends first, the bytes before its end have been used up and
        // are in to.
        auto *out = static_cast<unsigned char *>(to);
        while (n > 0) {
            if (here_ == size_ && !Fill()) {
                return false;
            }
            const std::size_t some = std::min(n, size_ - here_);
            std::memcpy(out, &block_[here_], some);
            here_ += some, out += some, n -= some;
        }
        return true;
    }

    // The bytes passed over are still fetched block by block, not jumped: that is how a file that
    // ends within them is noticed.
    bool Skip(std::uint64_t n) {
        while (n > 0) {
            if (here_ == size_ && !Fill()) {
                return false;
            }
            const std::size_t some = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - here_));
            here_ += some, n -= some;
        }
        return true;
    }

    // The next word between blanks (at most 64 of its characters); false at the end.
    bool Word(std::string *word) {
        // An empty word can only mean the end of the file, as leading blanks are passed first. The
        // blank that ends a word is used up with it.
        word->clear();
        int c = Next();
        while (c >= 0 && std::isspace(c)) {
            c = Next();
        }
        for (; c >= 0 && !std::isspace(c); c = Next()) {
            // Characters past the limit are read and dropped, so that an overlong word does not
            // spill into the next value.
            if (word->size() < 64) {
                *word += static_cast<char>(c);
            }
        }
        return !word->empty();
    }

    // How far through the file, of total bytes: for a progress line.
    std::uint64_t Read() const { return at_; }

  private:
    // An int and not a byte, so that -1 for the end differs from a byte of 255. The block is of
    // unsigned char, which keeps the values in the range that isspace accepts.
    int Next() {
        if (here_ == size_ && !Fill()) {
            return -1;
        }
        return block_[here_++];
    }

    // To be called only when the block is used up, since it overwrites it. An interrupted read is
    // tried again; any other error looks like the end of the file to the callers, who then say
    // that it is cut short.
    bool Fill() {
        long long n;
        do {
            n = source_(at_, reinterpret_cast<char *>(block_.data()), block_.size());
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            return false;
        }
        at_ += static_cast<std::uint64_t>(n);
        here_ = 0;
        size_ = static_cast<std::size_t>(n);
        return true;
    }

    const PlySource &source_;
    std::uint64_t at_;
    std::vector<unsigned char> block_;
    std::size_t here_ = 0, size_ = 0;
};

// Where each thing a vertex has is among its properties: -1 if nowhere.
struct VertexLayout {
    // The numbers are indices into the vertex element's properties, and so into values_ in Walk,
    // which has a slot for each property.
    int place[3] = {-1, -1, -1}, normal[3] = {-1, -1, -1}, colour[4] = {-1, -1, -1, -1};
    // One axis is enough to have normals; Vertex fills the ones that are not there with 0. Colours
    // works in the same way, and alpha alone counts for it.
    bool Normals() const { return normal[0] >= 0 || normal[1] >= 0 || normal[2] >= 0; }
    bool Colours() const { return colour[0] >= 0 || colour[1] >= 0 || colour[2] >= 0 || colour[3] >= 0; }
};

// Property names as the library takes them (its texture coordinates, s/t,
// u/v, tx/ty and texture_u/texture_v, are read but kept only with a texture,
// which this reader leaves to the library).
VertexLayout LayoutOf(const PlyElement &vertex) {
    VertexLayout layout;
    static const struct {
        const char *name;
        int which, axis; // 0 place, 1 normal, 2 colour
    } names[] = {{"x", 0, 0},     {"y", 0, 1},     {"z", 0, 2},    {"nx", 1, 0},    {"ny", 1, 1},
                 {"nz", 1, 2},    {"red", 2, 0},   {"green", 2, 1}, {"blue", 2, 2}, {"alpha", 2, 3},
                 {"r", 2, 0},     {"g", 2, 1},     {"b", 2, 2}};
    for (std::size_t p = 0; p < vertex.properties.size(); ++p) {
        const PlyProperty &property = vertex.properties[p];
        // Lists are passed over, since their slots in values_ hold no value. If two properties
        // name the same thing, as "red" and then "r", the later one is taken.
        for (const auto &n : names) {
            if (!property.list && property.name == n.name) {
                int *slot = n.which == 0 ? layout.place : n.which == 1 ? layout.normal : layout.colour;
                slot[n.axis] = static_cast<int>(p);
            }
        }
    }
    return layout;
}

// The first element of that name, or -1. It does not tell of a second one, which is why PlyTaken
// counts them itself.
int Find(const PlyHeader &header, const char *name) {
    for (std::size_t e = 0; e < header.elements.size(); ++e) {
        if (header.elements[e].name == name) {
            return static_cast<int>(e);
        }
    }
    return -1;
}

// Either spelling is taken, but only as a list; if several fit, the last one is used and Face
// passes over the others.
int CornersProperty(const PlyElement &face) {
    int found = -1;
    for (std::size_t p = 0; p < face.properties.size(); ++p) {
        const PlyProperty &property = face.properties[p];
        if (property.list && (property.name == "vertex_indices" || property.name == "vertex_index")) {
            found = static_cast<int>(p);
        }
    }
    return found;
}

// The records, walked once to count (sink null) and once to read.
class Walk {
  public:
    // The header must have passed PlyTaken: the vertex element's index is used here without a
    // check. The header and the source are held by reference and must outlive the walk.
    Walk(const PlySource &source, const PlyHeader &header, PlySink *sink, std::string *why)
        : in_(source, header.data), header_(header), sink_(sink), why_(why),
          swap_(header.format == PlyHeader::Big), ascii_(header.format == PlyHeader::Ascii) {
        vertexElement_ = Find(header, "vertex");
        faceElement_ = Find(header, "face");
        layout_ = LayoutOf(header.elements[static_cast<std::size_t>(vertexElement_)]);
        vertices_ = header.elements[static_cast<std::size_t>(vertexElement_)].count;
        // A face element that counts no faces is treated as none: the file is then a cloud of
        // points, with the points' grey and every vertex checked for itself.
        faces_ = faceElement_ >= 0 && header.elements[static_cast<std::size_t>(faceElement_)].count > 0;
        // The places are needed only where triangles are sent. Reserving waits for the reading
        // walk, by which time ReadPly has held the count of vertices against MaxVertices.
        if (sink_ != nullptr && faces_) {
            places_.reserve(3 * vertices_);
        }
    }

    // The triangles that the faces make (after a walk).
    std::uint64_t Triangles() const { return triangles_; }
    // Whether some face has more than four corners (after a walk).
    bool Polygons() const { return polygons_; }
    bool Faces() const { return faces_; }

    // Elements are taken in the order of the header, which is the order of their records in the
    // file. Faces look up places_, so the vertices must come first, as PlyTaken requires.
    bool Run() {
        for (std::size_t e = 0; e < header_.elements.size(); ++e) {
            const PlyElement &element = header_.elements[e];
            const int which = static_cast<int>(e);
            for (std::uint64_t r = 0; r < element.count; ++r) {
                const Ended ended = which == vertexElement_ ? Vertex(element, r)
                                    : which == faceElement_ ? Face(element, r)
                                                            : Record(element);
                // r records were whole before the one that failed, so r is also how many the file
                // holds: an end within record 1 of 6 is said as 1.
                if (ended == Ended::Short) {
                    *why_ = "it is cut short: its header claims " + std::to_string(element.count) + " " +
                            claims::Plural(claims::RecordName(element.name), std::to_string(element.count)) +
                            ", and the file holds " + std::to_string(r);
                    return false;
                }
                if (ended == Ended::Refused) {
                    return false;
                }
            }
            // The last, partly filled batch goes out as soon as the vertex element ends, so the
            // sink has every vertex before the first triangle that names one.
            if (sink_ != nullptr && which == vertexElement_ && !FlushVertices()) {
                return false;
            }
        }
        // The triangles left over are sent only after the elements behind the faces have been
        // walked too. A file that is short there fails with them unsent, though full batches may
        // have gone out before.
        return sink_ == nullptr || FlushTriangles();
    }

  private:
    // Short is the file's end, for which Run makes the message. Refused is a value that cannot be
    // taken, its message already made where it was found, or a sink that returned false.
    enum class Ended { Past, Short, Refused };

    // One value of the type; false at the file's end.
    bool Value(PlyType type, double *v) {
        // In ASCII the word stays in word_ after the call, where Count finds it for its message.
        if (ascii_) {
            if (!in_.Word(&word_)) {
                return false;
            }
            *v = FromWord(word_, type);
            return true;
        }
        unsigned char b[8];
        if (!in_.Take(b, BytesOf(type))) {
            return false;
        }
        *v = Decode(b, type, swap_);
        return true;
    }

    // A list's count; false at the end, or (why said) none that can be.
    bool Count(const PlyProperty &p, std::uint64_t record, std::uint64_t *count, Ended *ended) {
        double v = 0;
        if (!Value(p.countType, &v)) {
            *ended = Ended::Short;
            return false;
        }
        // Written as !(v >= 0) so that NaN, possible where a count is of a float type, is refused
        // along with the negatives. ASCII lists have the lower limit of 1000000 items, the same as
        // in SkipProperty of model_counts.cpp.
        if (!(v >= 0) || v > 0xffffffffu || (ascii_ && v > 1000000)) {
            *why_ = "it is damaged: " + claims::RecordName(header_.elements[CurrentElement()].name) + " " +
                    std::to_string(record) + " has a list of " + (ascii_ ? word_ : std::to_string(v)) +
                    " items";
            *ended = Ended::Refused;
            return false;
        }
        *count = static_cast<std::uint64_t>(v);
        return true;
    }

    std::size_t CurrentElement() const { return current_; }

    // A record of another element, past.
    Ended Record(const PlyElement &element) {
        // The index comes from the element's address, so element must be a reference into
        // header_.elements and never a copy. Vertex and Face do the same, and Count needs it to
        // name the record.
        current_ = static_cast<std::size_t>(&element - header_.elements.data());
        for (const PlyProperty &p : element.properties) {
            Ended ended = Ended::Past;
            if (!Skip(p, 0, &ended)) {
                return ended;
            }
        }
        return Ended::Past;
    }

    bool Skip(const PlyProperty &p, std::uint64_t record, Ended *ended) {
        double v = 0;
        if (!p.list) {
            // An ASCII value has no fixed width and is passed as a word; a binary one by its size.
            if (!(ascii_ ? in_.Word(&word_) : in_.Skip(BytesOf(p.type)))) {
                *ended = Ended::Short;
                return false;
            }
            return true;
        }
        std::uint64_t items = 0;
        if (!Count(p, record, &items, ended)) {
            return false;
        }
        for (std::uint64_t k = 0; ascii_ && k < items; ++k) {
            if (!Value(p.type, &v)) {
                *ended = Ended::Short;
                return false;
            }
        }
        // The product cannot overflow: Count lets through 4294967295 items at most, of 8 bytes at
        // most, which is far below 2^64.
        if (!ascii_ && !in_.Skip(items * BytesOf(p.type))) {
            *ended = Ended::Short;
            return false;
        }
        return true;
    }

    Ended Vertex(const PlyElement &element, std::uint64_t r) {
        current_ = static_cast<std::size_t>(&element - header_.elements.data());
        // The counting walk needs nothing of a vertex but that its record is there, so no value is
        // kept and the finite check waits for the reading walk.
        if (sink_ == nullptr) {
            return Record(element);
        }
        // A slot for every property, lists too, so that the layout's indices fit as they are. A
        // list's slot stays 0.
        values_.assign(element.properties.size(), 0.0);
        for (std::size_t p = 0; p < element.properties.size(); ++p) {
            const PlyProperty &property = element.properties[p];
            Ended ended = Ended::Past;
            if (property.list ? !Skip(property, r, &ended) : !Value(property.type, &values_[p])) {
                return property.list ? ended : Ended::Short;
            }
        }
        float place[3];
        for (int a = 0; a < 3; ++a) {
            place[a] = static_cast<float>(values_[static_cast<std::size_t>(layout_.place[a])]);
            batchPlaces_.push_back(place[a]);
            // Kept only for faces, which look vertices up by index long after their batch has been
            // sent and cleared.
            if (faces_) {
                places_.push_back(place[a]);
            }
        }
        // With faces, the check is left to Corner, so a bad vertex that no triangle uses does not
        // refuse the file. A cloud of points shows them all, so here each one is checked.
        if (!faces_ && !(std::isfinite(place[0]) && std::isfinite(place[1]) && std::isfinite(place[2]))) {
            *why_ = "vertex " + std::to_string(r) + " has a coordinate that is not a finite number";
            return Ended::Refused;
        }
        for (int a = 0; a < 3 && layout_.Normals(); ++a) {
            const int at = layout_.normal[a];
            batchNormals_.push_back(at < 0 ? 0.0f : static_cast<float>(values_[static_cast<std::size_t>(at)]));
        }
        const std::uint8_t grey = faces_ ? PlyFaceGrey : PlyPointGrey;
        // Three colours are sent and alpha is left out. A file with some of them gets 0 for those
        // that are missing; one with no colours gets the grey, so the sink is given colours in
        // either case.
        for (int a = 0; a < 3; ++a) {
            const int at = layout_.colour[a];
            batchColours_.push_back(
                !layout_.Colours() ? grey
                : at < 0           ? 0
                                   : ColourByte(ColourValue(values_[static_cast<std::size_t>(at)],
                                                  element.properties[static_cast<std::size_t>(at)].type)));
        }
        // Three floats a vertex: the batch is full at 3 * 65536 = 196608 of them.
        if (batchPlaces_.size() >= 3 * Batch) {
            return FlushVertices() ? Ended::Past : Ended::Refused;
        }
        return Ended::Past;
    }

    Ended Face(const PlyElement &element, std::uint64_t r) {
        current_ = static_cast<std::size_t>(&element - header_.elements.data());
        const int corners = CornersProperty(element);
        for (std::size_t p = 0; p < element.properties.size(); ++p) {
            const PlyProperty &property = element.properties[p];
            Ended ended = Ended::Past;
            // The other properties may lie before or after the corners, and must be passed in
            // their place for the next value to be read from the right byte.
            if (static_cast<int>(p) != corners) {
                if (!Skip(property, r, &ended)) {
                    return ended;
                }
                continue;
            }
            std::uint64_t n = 0;
            if (!Count(property, r, &n, &ended)) {
                return ended;
            }
            corners_.clear();
            for (std::uint64_t k = 0; k < n; ++k) {
                double v = 0;
                if (!Value(property.type, &v)) {
                    return Ended::Short;
                }
                const std::uint32_t index = IndexOf(v, property.type);
                // This comes before Corner, which uses the index on places_ unchecked. The
                // counting walk makes the same check, so a bad index is found before the sink has
                // been given anything.
                if (index >= vertices_) {
                    *why_ = "it is inconsistent or cut short: face " + std::to_string(r) + " names vertex " +
                            std::to_string(index) + ", and there are " + std::to_string(vertices_) +
                            " vertices";
                    return Ended::Refused;
                }
                if (!Corner(index, k, n)) {
                    return Ended::Refused;
                }
            }
        }
        return Ended::Past;
    }

    // Corner k of a face of n: counted, or checked and made triangles of.
    bool Corner(std::uint32_t index, std::uint64_t k, std::uint64_t n) {
        if (n < 3) {
            return true; // a point or a line: no triangle
        }
        if (sink_ == nullptr) {
            // A face of n corners makes n - 2 triangles, added once, at its first corner: 1 for a
            // triangle, 2 for a quad, 3 for a pentagon.
            triangles_ += k == 0 ? n - 2 : 0;
            polygons_ = polygons_ || n > 4;
            return true;
        }
        const float *p = &places_[3 * std::size_t(index)];
        if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))) {
            *why_ = "vertex " + std::to_string(index) + " has a coordinate that is not a finite number";
            return false;
        }
        // A fan from the first corner; a quad's from its concave corner,
        // once all four are known.
        if (n == 4) {
            // The corners of a quad are only collected until the fourth, since where to cut it
            // depends on all of them. From corner 2 the triangles are (2, 3, 0) and (2, 0, 1): the
            // order around the quad is kept, and so the side that it faces.
            corners_.push_back(index);
            if (k == 3) {
                const std::size_t start = ConcaveCorner();
                Triangle(corners_[start], corners_[(start + 1) % 4], corners_[(start + 2) % 4]);
                Triangle(corners_[start], corners_[(start + 2) % 4], corners_[(start + 3) % 4]);
            }
        } else if (k == 0) {
            // Corner 0 is held as the fan's centre, corner 1 only becomes previous_, and each from
            // 2 on closes a triangle. As ReadPly turns polygons away, this branch normally sees
            // three corners.
            first_ = index;
        } else if (k >= 2) {
            Triangle(first_, previous_, index);
        }
        previous_ = index;
        // Tested between whole triangles, so a batch never splits one.
        return batchIndices_.size() < 3 * Batch || FlushTriangles();
    }

    // The corner of a quad where its inner angle is more than half a turn,
    // else the first: the library's rule.
    std::size_t ConcaveCorner() const {
        // At corner v, a is the corner before, b the one after and d the one opposite; the inner
        // angle is the sum of the angles from a to d and from d to b. For (0,0), (2,1), (4,0),
        // (2,4) corner 0 has 90 degrees and corner 1 about 233, so 1 is returned: the cut from
        // there stays inside the quad, where one from corner 0 would not.
        for (std::size_t i = 0; i < 4; ++i) {
            const float *v = &places_[3 * std::size_t(corners_[i])];
            const float *a = &places_[3 * std::size_t(corners_[(i + 3) % 4])];
            const float *d = &places_[3 * std::size_t(corners_[(i + 2) % 4])];
            const float *b = &places_[3 * std::size_t(corners_[(i + 1) % 4])];
            float left[3], diag[3], right[3];
            for (int x = 0; x < 3; ++x) {
                left[x] = a[x] - v[x], diag[x] = d[x] - v[x], right[x] = b[x] - v[x];
            }
            for (float *w : {left, diag, right}) {
                // Two corners at the same place make a length of 0 and the angle NaN. NaN is not
                // greater than pi, so such a corner is passed over and the quad may end up cut
                // from its first.
                const float length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
                for (int x = 0; x < 3; ++x) {
                    w[x] /= length;
                }
            }
            const float angle =
                std::acos(left[0] * diag[0] + left[1] * diag[1] + left[2] * diag[2]) +
                std::acos(right[0] * diag[0] + right[1] * diag[1] + right[2] * diag[2]);
            if (angle > static_cast<float>(M_PI)) {
                return i;
            }
        }
        return 0;
    }

    void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        batchIndices_.insert(batchIndices_.end(), {a, b, c});
    }

    bool FlushVertices() {
        const std::size_t count = batchPlaces_.size() / 3;
        // An empty batch is a success without a call. Null stands for no normals at all, while the
        // colours are passed in any case. The pointers are to the batch's own storage, which is
        // cleared right after the call.
        const bool sent = count == 0 ||
                          sink_->Vertices(batchPlaces_.data(), batchNormals_.empty() ? nullptr : batchNormals_.data(),
                                          batchColours_.data(), count);
        batchPlaces_.clear(), batchNormals_.clear(), batchColours_.clear();
        return sent;
    }

    bool FlushTriangles() {
        const std::size_t count = batchIndices_.size() / 3;
        const bool sent = count == 0 || sink_->Triangles(batchIndices_.data(), count);
        batchIndices_.clear();
        return sent;
    }

    // The vertices, or the triangles, gathered for one call of the sink.
    static const std::size_t Batch = 1 << 16;

    Input in_;
    const PlyHeader &header_;
    PlySink *sink_;
    std::string *why_;
    bool swap_, ascii_, faces_ = false, polygons_ = false;
    int vertexElement_ = -1, faceElement_ = -1;
    VertexLayout layout_;
    std::uint64_t vertices_ = 0, triangles_ = 0;
    // The index of the element being walked, for the name in Count's message.
    std::size_t current_ = 0;
    std::string word_;
    std::vector<double> values_;
    std::vector<float> places_; // every vertex's, for the faces' checks and quads
    std::vector<float> batchPlaces_, batchNormals_;
    std::vector<std::uint8_t> batchColours_;
    std::vector<std::uint32_t> batchIndices_, corners_;
    std::uint32_t first_ = 0, previous_ = 0;
};

} // namespace

// A strict reading: a line that is not understood makes the answer false, with header then filled
// only in part. It must not be used unless true is returned.
bool ParsePlyHeader(const std::string &head, PlyHeader *header) {
    *header = PlyHeader();
    if (head.compare(0, 4, "ply\n") != 0 && head.compare(0, 5, "ply\r\n") != 0) {
        return false;
    }
    bool format = false;
    for (std::size_t line = head.find('\n') + 1; line < head.size();) {
        const std::size_t end = head.find('\n', line);
        if (end == std::string::npos) {
            // A line is read only once its newline is in head, so a cut line is never taken for a
            // shorter, valid one.
            return false; // the header goes on past what was read
        }
        const std::vector<std::string> w = Words(head.substr(line, end - line));
        line = end + 1;
        if (w.empty() || w[0] == "obj_info") {
        } else if (w[0] == "comment") {
            // Once set it stays set, whatever comments follow.
            header->textureFile = header->textureFile || (w.size() >= 2 && w[1] == "TextureFile");
        } else if (w[0] == "format" && w.size() == 3 && !format) {
            // A second format line does not match this branch and falls through to the refusal at
            // the end.
            format = true;
            if (w[1] == "ascii") {
                header->format = PlyHeader::Ascii;
            } else if (w[1] == "binary_little_endian") {
                header->format = PlyHeader::Little;
            } else if (w[1] == "binary_big_endian") {
                header->format = PlyHeader::Big;
            } else {
                return false;
            }
        } else if (w[0] == "element" && w.size() == 3) {
            // Ten digits at most keep stoull from overflowing, and the limit then holds the count
            // to 32 bits. Only digits are let through because stoull itself would take a minus
            // sign and wrap.
            const std::string &digits = w[2];
            if (digits.empty() || digits.size() > 10 ||
                digits.find_first_not_of("0123456789") != std::string::npos ||
                std::stoull(digits) > 0xffffffffull) {
                return false;
            }
            header->elements.push_back({w[1], std::stoull(digits), {}});
        } else if (w[0] == "property" && !header->elements.empty()) {
            PlyProperty p;
            // "property list uchar int vertex_indices" has five words: the count's type, the
            // items' type and the name. A plain property has three.
            const bool list = w.size() == 5 && w[1] == "list";
            if (list ? !TypeOf(w[2], &p.countType) || !TypeOf(w[3], &p.type)
                     : w.size() != 3 || !TypeOf(w[1], &p.type)) {
                return false;
            }
            p.list = list;
            p.name = w.back();
            // A property belongs to the last element line above it, which is why one before any
            // element is refused.
            header->elements.back().properties.push_back(p);
        } else if (w[0] == "end_header" && w.size() == 1 && format) {
            // The first byte after the end_header line, where the records start. Without a format
            // line it is not reached, as the bytes could not be read.
            header->data = end + 1;
            return true;
        } else {
            return false;
        }
    }
    return false;
}

// The gate before ReadPly: Walk relies on what is checked here and does not look again. The
// reasons are worded to follow the name of the file, or the like, and not to stand alone.
bool PlyTaken(const PlyHeader &header, std::string *why) {
    if (header.textureFile) {
        *why = "it names a texture";
        return false;
    }
    const int vertex = Find(header, "vertex"), face = Find(header, "face");
    // Counted here because Find stops at the first of a name, and Walk would pass a second vertex
    // or face element as if it were some other element.
    int vertices = 0, faces = 0;
    for (const PlyElement &e : header.elements) {
        if (e.name == "tristrips" || e.name == "material") {
            *why = "it has " + e.name;
            return false;
        }
        vertices += e.name == "vertex";
        faces += e.name == "face";
    }
    // The test for a missing vertex element must come first: it keeps the last one from indexing
    // with -1. A vertex count of 0 is turned away with the same words.
    if (vertex < 0 || vertices > 1 || faces > 1 || (face >= 0 && face < vertex) ||
        header.elements[static_cast<std::size_t>(vertex)].count == 0) {
        *why = "its vertices and faces are not one element each, the vertices first";
        return false;
    }
    const VertexLayout layout = LayoutOf(header.elements[static_cast<std::size_t>(vertex)]);
    // Vertex uses all three indices without looking for -1, unlike those of normals and colours.
    if (layout.place[0] < 0 || layout.place[1] < 0 || layout.place[2] < 0) {
        *why = "its vertices have no x, y and z";
        return false;
    }
    // Vertices alone are taken, as a cloud of points.
    if (face < 0) {
        return true;
    }
    const PlyElement &f = header.elements[static_cast<std::size_t>(face)];
    const int corners = CornersProperty(f);
    for (const PlyProperty &p : f.properties) {
        if (p.name == "texcoord" || p.name == "material_index") {
            *why = "its faces have " + p.name;
            return false;
        }
        if (p.list && !Whole(p.countType)) {
            *why = "a list's count is no integer";
            return false;
        }
    }
    // The indices must be of an integer type, as IndexOf converts them. A corners property of -1
    // is caught before it is used as an index.
    if (corners < 0 || !Whole(f.properties[static_cast<std::size_t>(corners)].type)) {
        *why = "its faces have no list of vertex indices";
        return false;
    }
    return true;
}

// The file is walked twice: the first walk counts and checks with no sink, so that Begin can be
// given exact totals and most damage is found before it. When polygons is set, false is returned
// with why untouched: it is no error but a file for the other reader.
bool ReadPly(const PlySource &source, const PlyHeader &header, PlySink *sink, std::string *why,
             bool *polygons) {
    Walk count(source, header, nullptr, why);
    *polygons = false;
    if (!count.Run()) {
        return false;
    }
    // The library cuts a polygon of more than four corners by its shape, as
    // ears: that is its to read.
    if (count.Polygons()) {
        *polygons = true;
        return false;
    }
    const std::uint64_t vertices = header.elements[static_cast<std::size_t>(Find(header, "vertex"))].count;
    // The limits are tested after the walk, so a header with a huge count and few records is said
    // to be cut short and not too large.
    if (vertices > MaxVertices) {
        *why = "it is too large: more than " + std::to_string(MaxVertices) + " vertices";
        return false;
    }
    if (count.Triangles() > MaxTriangles) {
        *why = "it is too large: more than " + std::to_string(MaxTriangles) + " triangles";
        return false;
    }
    const VertexLayout layout =
        LayoutOf(header.elements[static_cast<std::size_t>(Find(header, "vertex"))]);
    if (!sink->Begin(vertices, count.Triangles(), layout.Normals(), layout.Colours())) {
        return false;
    }
    // A new Walk, because the first has used up its input; this one starts at header.data again.
    // It can still fail, on a coordinate that is not finite or a sink that refuses, after batches
    // have been sent.
    Walk read(source, header, sink, why);
    return read.Run();
}

bool ReadPly(int fd, const PlyHeader &header, PlySink *sink, std::string *why, bool *polygons) {
    // pread takes the offset with each call, so both walks can start where they need to and the
    // descriptor's own position stays as it was. fd is not closed here.
    const PlySource source = [fd](std::uint64_t offset, char *to, std::size_t size) -> long long {
        return pread(fd, to, size, static_cast<off_t>(offset));
    };
    return ReadPly(source, header, sink, why, polygons);
}
