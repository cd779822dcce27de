// What the header of a PLY or an OFF file claims: its records, how many of
// each, and the least bytes they take. Counts are taken both as written and
// as the library reads them, so that the checks refuse nothing it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// Only for the checks of a header (model_counts.cpp), which use these names freely.
namespace claims {

// Arithmetic that stops at the largest value rather than wrapping: a lower
// bound stays one.
using U64 = std::uint64_t;
inline const U64 Most = std::numeric_limits<U64>::max();
inline U64 Add(U64 a, U64 b) {
    return a > Most - b ? Most : a + b;
}
inline U64 Mul(U64 a, U64 b) {
    return a != 0 && b > Most / a ? Most : a * b;
}

// A count in a header: as written (up to Most), and as the library reads it,
// in 32 bits that wrap.
struct Count {
    U64 stated = 0;
    U64 read = 0;
    std::string digits; // as written, without leading zeros
};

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

// The claims of a PLY header and of an OFF header, read from head (the
// file's first bytes); false if head holds no whole header of that kind.
bool PlyClaim(const std::string &head, Claim *claim);
bool OffClaim(const std::string &head, Claim *claim);

// The record's name for that count: "face", "faces", "vertices".
std::string Plural(const std::string &name, const std::string &digits);
// A record's name from the file, fit for a message: its first 32 bytes,
// each but letters, digits, _ and - as ?.
std::string RecordName(const std::string &word);
// "100000000 vertices and 1 face, which need", the records of none left out.
std::string Counted(const Claim &claim);

} // namespace claims
