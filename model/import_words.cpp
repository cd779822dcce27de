// The library's errors in the user's words.
#include "model/import_words.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

#include "model/head_words.h"

namespace {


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

} // namespace

std::string InUserWords(const std::string &library) {
    // (Cut to its line first: the ellipsis that the cut adds is kept.)
    const std::string said = WithoutFileBytes(OneLine(library));
    if (said.empty()) {
        return "the importer read nothing";
    }
    return std::string(Meaning(WithoutFileBytes(library))) + " (the importer said: " + said + ")";
}
