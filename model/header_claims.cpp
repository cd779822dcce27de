// What a PLY or OFF header claims.
#include "model/header_claims.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

#include "model/head_words.h"

namespace claims {

namespace {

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

} // namespace

// A record's name from the file, fit for a message.
std::string RecordName(const std::string &word) {
    std::string name = word.substr(0, 32);
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') {
            c = '?';
        }
    }
    return name;
}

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
            elements.push_back({RecordName(w[1]), {}, 0, 0, {}});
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

} // namespace claims
