// The library's errors in the user's words, and the header's counts against
// the file's size.
#include "model/import_words.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

std::string Lower(std::string s) {
    for (char &c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

bool Has(const std::string &lower, const char *words) {
    return lower.find(words) != std::string::npos;
}

// "eof" as a word of its own, not inside another.
bool HasEof(const std::string &lower) {
    for (std::size_t at = lower.find("eof"); at != std::string::npos; at = lower.find("eof", at + 1)) {
        const bool before = at == 0 || !std::isalpha(static_cast<unsigned char>(lower[at - 1]));
        const bool after = at + 3 == lower.size() || !std::isalpha(static_cast<unsigned char>(lower[at + 3]));
        if (before && after) {
            return true;
        }
    }
    return false;
}

// The library's words on one line, without the period at their end, and
// cut (at a character's start) if long.
std::string OneLine(const std::string &library) {
    std::string line;
    for (const char c : library) {
        const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        if (!(control || c == ' ') || (!line.empty() && line.back() != ' ')) {
            line += control ? ' ' : c;
        }
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '.')) {
        line.pop_back();
    }
    if (line.size() > MaxLibraryWords) {
        std::size_t cut = MaxLibraryWords;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xc0) == 0x80) {
            --cut;
        }
        line = line.substr(0, cut) + "...";
    }
    return line;
}

// The library's words without the file's bytes that they quote: a quoted
// string (a number it could not read, a node it does not know) becomes
// "...", as does the rest of one that is not closed; and what follows the
// words that bring bytes of the file unquoted (a Quick3D file's first eight,
// an IFC file's schema) is left out.
std::string WithoutFileBytes(const std::string &library) {
    std::string words;
    for (std::size_t at = 0; at < library.size(); ++at) {
        if (library[at] != '"') {
            words += library[at];
            continue;
        }
        const std::size_t end = library.find('"', at + 1);
        words += end == at + 1 ? "\"\"" : end == std::string::npos ? "\"..." : "\"...\"";
        if (end == std::string::npos) {
            break;
        }
        at = end;
    }
    const std::string lower = Lower(words);
    for (const char *bringing : {"signature string is:", "file schema:"}) {
        const std::size_t at = lower.find(bringing);
        if (at != std::string::npos) {
            words = words.substr(0, at + std::strlen(bringing)) + " ...";
            break;
        }
    }
    return words;
}

// What the library's words mean, the first rule that matches.
const char *Meaning(const std::string &library) {
    const std::string s = Lower(library);
    // What is left once lines are taken out, or nothing at all.
    if (Has(s, "contains no faces") || Has(s, "no valid faces")) {
        return "it has no triangles, only points";
    }
    if (Has(s, "no meshes remaining")) {
        return "it has no triangles, only lines";
    }
    for (const char *nothing :
         {"mnummeshes is 0", "contains no vertices", "no valid vertices", "no facets",
          "no meshes have been loaded", "no data blocks", "no nodes loaded", "unable to extract mesh data"}) {
        if (Has(s, nothing)) {
            return "the importer found nothing to draw in it";
        }
    }
    // The library's own check of what it read, after the reading.
    if (s.rfind("validation failed", 0) == 0) {
        return "it is inconsistent or cut short";
    }
    for (const char *claims :
         {"would run out of memory", "would overflow", "too many", "exceeds size of", "exceeds the size"}) {
        if (Has(s, claims)) {
            return "it is too large for its contents";
        }
    }
    for (const char *memory : {"bad_alloc", "out of memory", "not enough memory", "could not allocate",
                               "cannot allocate", "failed to allocate"}) {
        if (Has(s, memory)) {
            return "there is not enough memory to read it";
        }
    }
    // An empty string where a number should be: the text ended.
    for (const char *cut :
         {"cannot parse string \"\"", "unexpected end", "end of file", "end of stream", "stream limit",
          "read limit", "premature", "truncated", "too small", "too short", "but found"}) {
        if (Has(s, cut)) {
            return "it is cut short or damaged";
        }
    }
    if (HasEof(s)) {
        return "it is cut short or damaged";
    }
    if (Has(s, "no suitable reader")) {
        return "it is in no format the importer knows, or damaged";
    }
    for (const char *kind :
         {"storage representation", "unknown file format", "missing format", "magic", "signature",
          "malformed", "not a valid", "header is invalid", "invalid header"}) {
        if (Has(s, kind)) {
            return "it is not a file of that kind, or damaged";
        }
    }
    if (Has(s, "unsupported") || Has(s, "not supported")) {
        return "it uses something the importer does not support";
    }
    for (const char *open :
         {"referenced file", "could not open", "unable to open", "failed to open", "cannot open"}) {
        if (Has(s, open)) {
            return "it, or a file it names, cannot be opened";
        }
    }
    for (const char *inconsistent : {"out of range", "out of bounds", "index overflow", "invalid index"}) {
        if (Has(s, inconsistent)) {
            return "it is inconsistent or cut short";
        }
    }
    for (const char *damaged : {"corrupt", "invalid", "cannot parse", "parse error", "failed to parse",
                                "syntax", "unexpected", "expected", "missing"}) {
        if (Has(s, damaged)) {
            return "it is damaged";
        }
    }
    return "it is damaged, or in a form the importer cannot read";
}

// Arithmetic that stops at the largest value rather than wrapping: a lower
// bound stays one.
using U64 = std::uint64_t;
const U64 Most = std::numeric_limits<U64>::max();
U64 Add(U64 a, U64 b) {
    return a > Most - b ? Most : a + b;
}
U64 Mul(U64 a, U64 b) {
    return a != 0 && b > Most / a ? Most : a * b;
}

// A count in a header: as written (up to Most), and as the library reads it,
// in 32 bits that wrap.
struct Count {
    U64 stated = 0;
    U64 read = 0;
    std::string digits; // as written, without leading zeros
};

bool ParseCount(const std::string &token, Count *count) {
    if (token.empty() || token.size() > 1000) {
        return false;
    }
    std::uint32_t wrapped = 0;
    for (const char c : token) {
        if (c < '0' || c > '9') {
            return false;
        }
        const unsigned digit = static_cast<unsigned>(c - '0');
        count->stated = Add(Mul(count->stated, 10), digit);
        wrapped = wrapped * 10u + digit;
        if (!count->digits.empty() || digit != 0) {
            count->digits += c;
        }
    }
    count->read = wrapped;
    if (count->digits.empty()) {
        count->digits = "0";
    } else if (count->digits.size() > 24) {
        count->digits = count->digits.substr(0, 24) + "...";
    }
    return true;
}

// What a header claims: each kind of record with its count, and the least
// bytes of the file, from the counts as written and as the library reads them.
// One property of a PLY record: a value, or a list's count and its items.
struct Property {
    bool list = false;
    U64 bytes = 0, itemBytes = 0;    // in binary: the value's (the list's count's) and an item's
    bool whole = true, sign = false; // the list's count: an integer, signed
};

struct Claim {
    std::vector<std::pair<std::string, Count>> counts; // name (singular), count
    U64 stated = 0, read = 0;
    // Where the records begin, and how they are written: a PLY's elements
    // (in counts' order) with their properties; an OFF's lines.
    std::size_t data = 0;
    enum Form { Ascii, Little, Big, OffLines } form = Ascii;
    std::vector<std::vector<Property>> properties;

    void Records(const std::string &name, const Count &count, U64 leastBytes) {
        counts.emplace_back(name, count);
        stated = Add(stated, Mul(count.stated, leastBytes));
        read = Add(read, Mul(count.read, leastBytes));
    }
};

std::string Plural(const std::string &name, const std::string &digits) {
    if (digits == "1") {
        return name;
    }
    return name == "vertex" ? "vertices" : name + "s";
}

// "100000000 vertices and 1 face, which need", the records of none left out.
std::string Counted(const Claim &claim) {
    std::vector<std::string> parts;
    for (const auto &[name, count] : claim.counts) {
        if (count.stated > 0) {
            parts.push_back(count.digits + " " + Plural(name, count.digits));
        }
    }
    std::string said;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        said += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    }
    return said + (parts.size() == 1 && said.rfind("1 ", 0) == 0 ? ", which needs" : ", which need");
}

// A record's name from the file, fit for a message.
std::string Name(const std::string &word) {
    std::string name = word.substr(0, 32);
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') {
            c = '?';
        }
    }
    return name;
}

std::vector<std::string> Words(const std::string &line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(" \t\r\f\v", at)) != std::string::npos) {
        const std::size_t end = std::min(line.find_first_of(" \t\r\f\v", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// The bytes of one value of a PLY property's type, in binary; 0 if unknown.
U64 PlyTypeBytes(const std::string &type) {
    static const struct {
        const char *name;
        U64 bytes;
    } types[] = {{"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},  {"short", 2}, {"ushort", 2},
                 {"int16", 2}, {"uint16", 2},  {"int", 4},    {"uint", 4},   {"int32", 4}, {"uint32", 4},
                 {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
    for (const auto &t : types) {
        if (type == t.name) {
            return t.bytes;
        }
    }
    return 0;
}

// A PLY header: "ply", "format", "element NAME COUNT" each followed by its
// "property TYPE NAME" or "property list COUNT-TYPE ITEM-TYPE NAME" lines,
// and "end_header". In ASCII a value takes at least two bytes (a character
// and what comes before it: the end of the header's last line, or a space
// or a line's end); in binary its type's size; a list at least its count.
bool PlyClaim(const std::string &head, Claim *claim) {
    struct Element {
        std::string name;
        Count count;
        U64 values = 0, bytes = 0; // in one record
        std::vector<Property> properties;
    };
    std::vector<Element> elements;
    std::string format;
    for (std::size_t line = head.find('\n') + 1; line < head.size();) {
        const std::size_t end = head.find('\n', line);
        if (end == std::string::npos) {
            return false; // the header goes on past what was read
        }
        const std::vector<std::string> w = Words(head.substr(line, end - line));
        if (w.empty() || w[0] == "comment" || w[0] == "obj_info") {
        } else if (w[0] == "format" && w.size() >= 2) {
            format = w[1];
        } else if (w[0] == "element" && w.size() == 3) {
            elements.push_back({Name(w[1]), {}, 0, 0, {}});
            if (!ParseCount(w[2], &elements.back().count)) {
                return false;
            }
        } else if (w[0] == "property" && !elements.empty()) {
            const bool list = w.size() == 5 && w[1] == "list";
            const U64 bytes = PlyTypeBytes(w.size() > 1 ? w[list ? 2 : 1] : "");
            if ((!list && w.size() != 3) || bytes == 0 || (list && PlyTypeBytes(w[3]) == 0)) {
                return false;
            }
            elements.back().values += 1;
            elements.back().bytes += bytes;
            const std::string countType = list ? w[2] : "";
            elements.back().properties.push_back(
                {list, bytes, list ? PlyTypeBytes(w[3]) : 0,
                 countType.find("float") == std::string::npos && countType != "double",
                 countType == "char" || countType == "short" || countType == "int" ||
                     countType.rfind("int", 0) == 0});
        } else if (w[0] == "end_header") {
            const bool ascii = format == "ascii";
            if (!ascii && format != "binary_little_endian" && format != "binary_big_endian") {
                return false;
            }
            // In binary the records follow the header's last line and its end.
            claim->stated = claim->read = head.find("end_header", line) + 10 + (ascii ? 0 : 1);
            claim->data = end + 1;
            claim->form = ascii ? Claim::Ascii : format == "binary_big_endian" ? Claim::Big : Claim::Little;
            for (const Element &e : elements) {
                claim->Records(e.name, e.count, ascii ? 2 * e.values : e.bytes);
                claim->properties.push_back(e.properties);
            }
            return true;
        } else {
            return false;
        }
        line = end + 1;
    }
    return false;
}

// The first count words of head, each with where it ends, "#" comments to
// the ends of lines left out. False if head ends in a comment or in a word,
// which may go on past what was read (the words before it are given).
bool HeadTokens(const std::string &head, std::size_t count,
                std::vector<std::pair<std::string, std::size_t>> *tokens) {
    for (std::size_t at = 0; at < head.size() && tokens->size() < count;) {
        const char c = head[at];
        if (c == '#') {
            at = head.find('\n', at);
            if (at == std::string::npos) {
                return false;
            }
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++at;
        } else {
            std::size_t end = at;
            while (end < head.size() && !std::isspace(static_cast<unsigned char>(head[end])) &&
                   head[end] != '#') {
                ++end;
            }
            tokens->emplace_back(head.substr(at, end - at), end);
            if (end == head.size()) {
                return false;
            }
            at = end;
        }
    }
    return true;
}

// An OFF header: its mark ("OFF", with the letters before it that say what
// each vertex has more), then the counts of vertices, faces and edges, with
// "#" comments to the ends of lines. A vertex takes at least three values,
// each a character with what comes before it; a face at least its count.
bool OffClaim(const std::string &head, Claim *claim) {
    std::vector<std::pair<std::string, std::size_t>> tokens;
    if (!HeadTokens(head, 3, &tokens) || tokens.size() < 3) {
        return false;
    }
    // [ST][C][N][4]OFF; not nOFF, whose vertices may have fewer values.
    std::string mark = tokens[0].first;
    for (const char *letters : {"ST", "C", "N", "4"}) {
        if (mark.rfind(letters, 0) == 0 && mark.size() > 3) {
            mark = mark.substr(std::strlen(letters));
        }
    }
    Count vertices, faces;
    if (mark != "OFF" || !ParseCount(tokens[1].first, &vertices) || !ParseCount(tokens[2].first, &faces)) {
        return false;
    }
    claim->stated = claim->read = tokens[2].second;
    claim->data = head.find('\n', tokens[2].second);
    claim->data = claim->data == std::string::npos ? head.size() : claim->data + 1;
    claim->form = Claim::OffLines;
    claim->Records("vertex", vertices, 6);
    claim->Records("face", faces, 2);
    return true;
}

bool IsText(const std::string &bytes) {
    for (const char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b < 0x20 && !std::isspace(b)) || b == 0x7f) {
            return false;
        }
    }
    return true;
}

// A file read forward from a place, a block at a time.
class Forward {
  public:
    Forward(int fd, std::size_t from) : fd_(fd), block_(1 << 20), skip_(from) {}

    // The next byte, or -1 at the end (or on an error, which reads as one).
    int Next() {
        while (at_ == size_) {
            if (!Fill()) {
                return -1;
            }
        }
        return static_cast<unsigned char>(block_[at_++]);
    }

    // Moves past bytes, as many as the file has: how many.
    U64 Skip(U64 bytes) {
        U64 skipped = 0;
        while (skipped < bytes && (at_ < size_ || Fill())) {
            const U64 here = std::min<U64>(bytes - skipped, size_ - at_);
            at_ += static_cast<std::size_t>(here);
            skipped += here;
        }
        return skipped;
    }

  private:
    bool Fill() {
        const ssize_t n = pread(fd_, block_.data(), block_.size(), static_cast<off_t>(skip_ + done_));
        if (n <= 0) {
            return false;
        }
        done_ += static_cast<U64>(n);
        at_ = 0;
        size_ = static_cast<std::size_t>(n);
        return true;
    }

    int fd_;
    std::vector<char> block_;
    U64 skip_, done_ = 0;
    std::size_t at_ = 0, size_ = 0;
};

// The next word of an ASCII PLY's records; false at the file's end.
bool NextWord(Forward *in, std::string *word) {
    word->clear();
    int c = in->Next();
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        c = in->Next();
    }
    for (; c >= 0 && !std::isspace(c); c = in->Next()) {
        if (word->size() < 32) {
            *word += static_cast<char>(c);
        }
    }
    return !word->empty();
}

// A list's count as written in binary; false if it is none (signed and
// below zero, or of more than four bytes).
bool BinaryCount(Forward *in, const Property &p, bool big, U64 *count, bool *ended) {
    unsigned char b[8];
    for (U64 k = 0; k < p.bytes; ++k) {
        const int c = in->Next();
        if (c < 0) {
            *ended = true;
            return false;
        }
        b[k] = static_cast<unsigned char>(c);
    }
    if (p.bytes > 4 || !p.whole) {
        return false;
    }
    *count = 0;
    for (U64 k = 0; k < p.bytes; ++k) {
        *count = *count << 8 | b[big ? k : p.bytes - 1 - k];
    }
    return !p.sign || (*count >> (8 * p.bytes - 1)) == 0;
}

// How many records of each element the file holds, up to its count: the
// first element that comes short, with how many it has; -1 if every one is
// there, or if the records cannot be walked (left to the library).
long long ShortElement(int fd, const Claim &claim, U64 *had) {
    Forward in(fd, claim.data);
    if (claim.form == Claim::OffLines) {
        // A vertex or a face a line, as the library reads them; "#" comments.
        U64 lines = 0;
        const U64 wanted = Add(claim.counts[0].second.read, claim.counts[1].second.read);
        bool seen = false, comment = false;
        for (int c = in.Next(); lines < wanted; c = in.Next()) {
            if (c < 0 || c == '\n') {
                lines += seen ? 1 : 0;
                seen = comment = false;
                if (c < 0) {
                    break;
                }
            } else if (c == '#') {
                comment = true;
            } else if (!comment && !std::isspace(c)) {
                seen = true;
            }
        }
        const U64 vertices = claim.counts[0].second.read;
        if (lines >= wanted) {
            return -1;
        }
        *had = lines < vertices ? lines : lines - vertices;
        return lines < vertices ? 0 : 1;
    }
    const bool ascii = claim.form == Claim::Ascii, big = claim.form == Claim::Big;
    std::string word;
    for (std::size_t e = 0; e < claim.properties.size(); ++e) {
        const std::vector<Property> &properties = claim.properties[e];
        const U64 count = claim.counts[e].second.read;
        bool lists = false;
        U64 bytes = 0;
        for (const Property &p : properties) {
            lists = lists || p.list;
            bytes += p.bytes;
        }
        if (!ascii && !lists) { // records of one size
            for (U64 r = 0; r < count && bytes > 0; r += 1 << 20) {
                const U64 some = std::min<U64>(count - r, 1 << 20), skipped = in.Skip(some * bytes);
                if (skipped < some * bytes) {
                    *had = r + skipped / bytes;
                    return static_cast<long long>(e);
                }
            }
            continue;
        }
        for (U64 r = 0; r < count; ++r) {
            for (const Property &p : properties) {
                bool ended = false;
                if (ascii && !NextWord(&in, &word)) {
                    ended = true;
                } else if (ascii && p.list) {
                    char *end = nullptr;
                    const unsigned long long items = std::strtoull(word.c_str(), &end, 10);
                    if (*end != '\0' || word[0] == '-' || items > 1000000) {
                        return -1; // no count the library would take as one
                    }
                    for (unsigned long long k = 0; k < items && !ended; ++k) {
                        ended = !NextWord(&in, &word);
                    }
                } else if (!ascii && p.list) {
                    U64 items = 0;
                    if (!BinaryCount(&in, p, big, &items, &ended)) {
                        if (!ended) {
                            return -1;
                        }
                    } else {
                        ended = in.Skip(Mul(items, p.itemBytes)) < Mul(items, p.itemBytes);
                    }
                } else if (!ascii) {
                    ended = in.Skip(p.bytes) < p.bytes;
                }
                if (ended) {
                    *had = r;
                    return static_cast<long long>(e);
                }
            }
        }
    }
    return -1;
}

// A binary STL's count of triangles, at byte 80 of a head of 84 bytes or more.
U64 StlTriangles(const std::string &head) {
    const auto *b = reinterpret_cast<const unsigned char *>(head.data() + 80);
    return b[0] | U64(b[1]) << 8 | U64(b[2]) << 16 | U64(b[3]) << 24;
}

// [ST][C][N][4][n]OFF, as the library's reader takes them.
bool OffMark(const std::string &head) {
    std::vector<std::pair<std::string, std::size_t>> tokens;
    HeadTokens(head, 1, &tokens); // (a head of the mark alone is one too)
    std::string mark = tokens.empty() ? "" : tokens[0].first;
    for (const char *letters : {"ST", "C", "N", "4", "n"}) {
        if (mark.rfind(letters, 0) == 0 && mark.size() > 3) {
            mark = mark.substr(std::strlen(letters));
        }
    }
    return mark == "OFF";
}

bool StartsWithWord(const std::string &head, const char *word) {
    const std::size_t first = head.find_first_not_of(" \t\r\n\f\v");
    return first != std::string::npos && head.compare(first, std::strlen(word), word) == 0;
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
    const std::size_t end = whole ? head.size() : head.rfind('\n');
    bool vertex = false, continued = false;
    for (std::size_t line = 0; end != std::string::npos && line < end;) {
        const std::size_t next = std::min(head.find('\n', line), end);
        const std::vector<std::string> w = Words(head.substr(line, next - line));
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

std::string InUserWords(const std::string &library) {
    // (Cut to its line first: the ellipsis that the cut adds is kept.)
    const std::string said = WithoutFileBytes(OneLine(library));
    if (said.empty()) {
        return "the importer read nothing";
    }
    return std::string(Meaning(WithoutFileBytes(library))) + " (the importer said: " + said + ")";
}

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
    if (StartsWithWord(head, "solid") && IsText(head) &&
        (head.find("facet") != std::string::npos || head.find("endsolid") != std::string::npos)) {
        return ModelKind::AsciiStl;
    }
    if (StartsWithWord(head, "{") && head.find("\"asset\"") != std::string::npos) {
        return ModelKind::Gltf;
    }
    if (ObjMark(head, head.size() == fileBytes)) {
        return ModelKind::Obj;
    }
    return ModelKind::None;
}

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
static_assert(sizeof Kinds / sizeof Kinds[0] == static_cast<std::size_t>(ModelKind::Obj) + 1,
              "a name for every kind");

} // namespace

const char *KindName(ModelKind kind) {
    return Kinds[static_cast<std::size_t>(kind)].name;
}

const char *KindExtension(ModelKind kind) {
    return Kinds[static_cast<std::size_t>(kind)].extension;
}

const char *KindArticle(ModelKind kind) {
    return Kinds[static_cast<std::size_t>(kind)].article;
}

bool MarkedExtension(const std::string &extension) {
    return !extension.empty() && std::any_of(std::begin(Kinds), std::end(Kinds), [&](const auto &k) {
               return extension == k.extension;
           });
}

std::string ExtensionOf(const std::string &name) {
    const std::size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    return dot == std::string::npos ? "" : Lower(base.substr(dot + 1));
}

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
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    head->resize(got);
    return read;
}

namespace {

// The kind that the file open at fd is read as, by its head and name.
ModelKind KindOfFile(int fd, const std::string &name) {
    struct stat about {};
    std::string head;
    if (fstat(fd, &about) != 0 || !ReadHead(fd, &head)) {
        return ModelKind::None;
    }
    return ReadAs(head, static_cast<std::uint64_t>(about.st_size), name);
}

} // namespace

bool CountsFit(const char *path, std::uint64_t fileBytes, std::string *why) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return true;
    }
    const bool fits = CountsFit(fd, KindOfFile(fd, path), fileBytes, why);
    close(fd);
    return fits;
}

bool CountsFit(int fd, ModelKind kind, std::uint64_t fileBytes, std::string *why) {
    std::string head;
    if (!ReadHead(fd, &head)) {
        return true;
    }
    const std::string has = ", and the file has " + std::to_string(fileBytes);
    Claim claim;
    if ((kind == ModelKind::Ply && PlyClaim(head, &claim)) ||
        (kind == ModelKind::Off && OffClaim(head, &claim))) {
        // Whichever way the counts are taken, the file must hold at least that.
        if (claim.read <= fileBytes || claim.stated <= fileBytes) {
            return true;
        }
        // Short of a little, the file has been cut; of more than it holds,
        // the header claims what was never there.
        *why = std::string(claim.stated / 2 <= fileBytes ? "it is cut short"
                                                         : "it is too large for its contents") +
               ": its header claims " + Counted(claim) + " at least " + std::to_string(claim.stated) +
               " bytes" + has;
        return false;
    }
    // Binary STL has no mark but its size; one that is not of the size that
    // its count says is binary only by its name (ReadAs), unless it is text
    // that starts with "solid", which the library reads as ASCII.
    if (kind != ModelKind::BinaryStl || fileBytes < 84 || head.size() < 84) {
        return true;
    }
    const U64 triangles = StlTriangles(head);
    const U64 size = 84 + 50 * triangles;
    const std::size_t first = head.find_first_not_of(" \t\r\n\f\v");
    const bool solid = first != std::string::npos && head.compare(first, 5, "solid") == 0;
    if (size == fileBytes || (solid && (head.find("facet") != std::string::npos || IsText(head)))) {
        return true;
    }
    *why = std::string(size <= fileBytes       ? "it is longer than its header says"
                       : size / 2 <= fileBytes ? "it is cut short"
                                               : "it is too large for its contents") +
           ": its header claims " + std::to_string(triangles) +
           (triangles == 1 ? " triangle, which needs" : " triangles, which need") + " exactly " +
           std::to_string(size) + " bytes" + has;
    return false;
}

bool HoldsEveryRecord(const char *path, std::string *why) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return true;
    }
    const bool holds = HoldsEveryRecord(fd, KindOfFile(fd, path), why);
    close(fd);
    return holds;
}

bool HoldsEveryRecord(int fd, ModelKind kind, std::string *why) {
    std::string head;
    if (!ReadHead(fd, &head)) {
        return true;
    }
    Claim claim;
    if (!(kind == ModelKind::Ply && PlyClaim(head, &claim)) &&
        !(kind == ModelKind::Off && OffClaim(head, &claim))) {
        return true;
    }
    U64 had = 0;
    const long long element = ShortElement(fd, claim, &had);
    if (element < 0) {
        return true;
    }
    const auto &[records, count] = claim.counts[static_cast<std::size_t>(element)];
    *why = "it is cut short: its header claims " + count.digits + " " + Plural(records, count.digits) +
           ", and the file holds " + std::to_string(had);
    return false;
}
