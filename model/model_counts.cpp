// A header's counts against its file's size and the records it holds.
#include "model/model_counts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "model/head_words.h"
#include "model/header_claims.h"

using namespace claims;

namespace {

// A file read forward from a place, a block at a time.
class ForwardReader {
  public:
    ForwardReader(int fd, std::size_t from) : fd_(fd), block_(1 << 20), skip_(from) {}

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
bool NextWord(ForwardReader *in, std::string *word) {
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
bool BinaryCount(ForwardReader *in, const Property &p, bool big, U64 *count, bool *ended) {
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

// An OFF's vertices and faces, a line each as the library reads them, with
// "#" comments: the first that comes short (0: the vertices, 1: the faces),
// with how many it has; -1 if every one is there.
long long ShortOffElement(ForwardReader *in, const Claim &claim, U64 *had) {
    U64 lines = 0;
    const U64 wanted = Add(claim.counts[0].second.read, claim.counts[1].second.read);
    bool seen = false, comment = false;
    for (int c = in->Next(); lines < wanted; c = in->Next()) {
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

// Where a PLY record's property took the reading: past it, to the file's
// end, or to a list's count that the library would take as none (the
// records cannot be walked).
enum class Skipped { Past, Ended, Unwalkable };

Skipped SkipProperty(ForwardReader *in, const Property &p, bool ascii, bool big, std::string *word) {
    bool ended = false;
    if (ascii && !NextWord(in, word)) {
        ended = true;
    } else if (ascii && p.list) {
        char *end = nullptr;
        const unsigned long long items = std::strtoull(word->c_str(), &end, 10);
        if (*end != '\0' || (*word)[0] == '-' || items > 1000000) {
            return Skipped::Unwalkable; // no count the library would take as one
        }
        for (unsigned long long k = 0; k < items && !ended; ++k) {
            ended = !NextWord(in, word);
        }
    } else if (!ascii && p.list) {
        U64 items = 0;
        if (!BinaryCount(in, p, big, &items, &ended)) {
            if (!ended) {
                return Skipped::Unwalkable;
            }
        } else {
            ended = in->Skip(Mul(items, p.itemBytes)) < Mul(items, p.itemBytes);
        }
    } else if (!ascii) {
        ended = in->Skip(p.bytes) < p.bytes;
    }
    return ended ? Skipped::Ended : Skipped::Past;
}

// A PLY's elements, record by record (in binary, those of one size skipped
// a block of records at a time): the first that comes short, with how many
// records it has; -1 if every one is there, or if they cannot be walked.
long long ShortPlyElement(ForwardReader *in, const Claim &claim, U64 *had) {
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
                const U64 some = std::min<U64>(count - r, 1 << 20), skipped = in->Skip(some * bytes);
                if (skipped < some * bytes) {
                    *had = r + skipped / bytes;
                    return static_cast<long long>(e);
                }
            }
            continue;
        }
        for (U64 r = 0; r < count; ++r) {
            for (const Property &p : properties) {
                const Skipped skipped = SkipProperty(in, p, ascii, big, &word);
                if (skipped == Skipped::Unwalkable) {
                    return -1;
                }
                if (skipped == Skipped::Ended) {
                    *had = r;
                    return static_cast<long long>(e);
                }
            }
        }
    }
    return -1;
}

// How many records of each element the file holds, up to its count: the
// first element that comes short, with how many it has; -1 if every one is
// there, or if the records cannot be walked (left to the library).
long long ShortElement(int fd, const Claim &claim, U64 *had) {
    ForwardReader in(fd, claim.data);
    return claim.form == Claim::OffLines ? ShortOffElement(&in, claim, had)
                                         : ShortPlyElement(&in, claim, had);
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
