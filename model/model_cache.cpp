// The cache of prepared models.
#include "model/model_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <meshoptimizer.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "model/model_bytes.h"
#include "text/names.h"

namespace {

// Where a kept warning had the file's name (CachedLoad).
const char NameMark = '\x01';

const char Magic[8] = {'T', 'W', 'C', 'A', 'C', 'H', 'E', '\0'};
// The name does not end in ModelCacheExtension, so BoundCache passes it by. Were the file removed
// while one writer held it, the next writer would create and lock a new one, and both would be
// inside at once.
const char LockName[] = "lock";
// The importer's angle, in degrees, up to which it smooths the normals of a
// file of facet normals only: fixed in model/import_scene.cpp, and so part
// of what a key says the model is.
const int SmoothingAngle = 60;
const std::size_t TrianglesPerChunk = 512; // MakeModel's, as both programs make models
const std::size_t Mebibyte = std::size_t(1) << 20;

// The head of a cache file; after it the key's text, the warnings' (each
// line ending in a newline), zeros to a multiple of 8, then the pieces.
struct CacheHead {
    char magic[8];
    std::uint32_t version;
    std::uint32_t headChecksum; // of the head, the texts and the pieces, this field zero
    // keyBytes and warningBytes are lengths in bytes, while pieces counts table entries of
    // sizeof(Piece) each.
    std::uint64_t keyBytes, warningBytes, pieces;
    std::uint64_t headBytes;     // to the end of the pieces
    std::uint64_t modelOffset;   // headBytes up to a multiple of ModelCacheAlignment
    std::uint64_t modelBytes;    // ModelHeader::size
    std::uint64_t fileBytes;     // modelOffset + modelBytes
    std::uint32_t modelChecksum; // of the model's header and its small sections
    // Brings the head to a multiple of 8, so that it has no padding; ReadHead refuses a file where
    // it is not zero.
    std::uint32_t unused;
};
// 8 + 8 + 56 + 8 = 80 bytes. The head is copied and checksummed as raw bytes, and padding would
// bring undefined values into both.
static_assert(sizeof(CacheHead) == 8 + 2 * 4 + 7 * 8 + 2 * 4, "a head has no padding");

// Whose bytes a piece is.
enum PieceOwner : std::uint32_t { Gap, OfChunk, OfNode, OfTexture };

// A run of one big section's bytes (a span of ModelSections: a texture's
// pixels are each a span of their own), from offset within it.
struct Piece {
    // span is an index into ModelSections' list and index counts within the owner's kind. The
    // reader uses owner and index only to say which piece is damaged; the copying goes by span,
    // offset and bytes.
    std::uint32_t span, owner, index, checksum;
    std::uint64_t offset, bytes;
};
static_assert(sizeof(Piece) == 32, "a piece has no padding");

// Small spans are copied whole and share modelChecksum; all the others, each texture's pixels
// among them, go through the table of pieces. Writer and reader both go by this split, so changing
// it changes the format and calls for a new ModelCacheVersion.
bool Small(std::size_t span) {
    return span == RootsSection || span == NodesSection || span == LevelsSection || span == ChunksSection ||
           span == PartsSection;
}

// A value already on a multiple stays: RoundUp(81, 8) is 88 / 8 * 8 = 88, and RoundUp(88, 8) is 95
// / 8 * 8 = 88. to must not be zero.
std::uint64_t RoundUp(std::uint64_t at, std::uint64_t to) {
    return (at + to - 1) / to * to;
}

// A crc of 0 begins a sum and an earlier result continues it, so separate runs of bytes can be
// summed as one. crc32_z takes a size_t length, where crc32 takes a narrower one that a big
// section could overflow.
std::uint32_t Checksum(std::uint32_t crc, const void *data, std::size_t bytes) {
    return static_cast<std::uint32_t>(crc32_z(crc, static_cast<const Bytef *>(data), bytes));
}

// Names the cache file only; ReadFromFile compares the key's whole text, so two keys with one hash
// cannot be mistaken for each other. The unsigned char matters: a signed byte above 127 would be
// sign-extended and change the upper bits of the hash.
std::uint64_t TextHash(const std::string &text) {
    std::uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (const unsigned char c : text) {
        hash = (hash ^ c) * 0x100000001b3ull;
    }
    return hash;
}

// Zeros fill the front up to digits: Hex(0x1f, 8) is "0000001f". The buffer holds the 16 digits of
// the largest value and the terminator, so digits may be at most 16.
std::string Hex(std::uint64_t n, int digits) {
    char text[17];
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(n));
    return text;
}

// One line per field, so no field's text may hold a newline.
std::string Escaped(const std::string &text) {
    std::string out;
    for (const char c : text) {
        // The backslash is doubled as well, so that SplitLines can tell an escaped newline from a
        // backslash and an n that stood in the text.
        out += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
    }
    return out;
}

// Where each span of ModelSections lies in the model's bytes.
std::vector<std::uint64_t> SpanAt(const ModelHeader &header,
                                  const std::vector<std::pair<void *, std::size_t>> &spans) {
    std::vector<std::uint64_t> at(spans.size());
    for (std::size_t s = 0; s < spans.size(); ++s) {
        // The header has one offset per section up to the pixels, which is where the first texture
        // lies; later textures follow without gaps. With the first at 4096 and 300 bytes long, the
        // second is at 4396. Each step needs the one before, so the order of the loop counts.
        at[s] = s <= PixelsSection ? header.offsets[s] : at[s - 1] + spans[s - 1].second;
    }
    return at;
}

// The checksum of the model's header and its small sections, which a model
// made of the bytes reads whole.
std::uint32_t SmallChecksum(const ModelHeader &header,
                            const std::vector<std::pair<void *, std::size_t>> &spans) {
    // The reader runs this over the copies in its own model rather than over the file, so it must
    // do so before anything alters those sections. The order of the spans is part of the sum.
    std::uint32_t crc = Checksum(0, &header, sizeof header);
    for (std::size_t s = 0; s < spans.size(); ++s) {
        if (Small(s)) {
            crc = Checksum(crc, spans[s].first, spans[s].second);
        }
    }
    return crc;
}

// The pieces of the model's big spans: each chunk's runs, each node's (its
// vertex block, its levels' indices), each texture's pixels, cut so that
// the pieces of each span follow each other from its first byte to its
// last, runs that no one owns as gaps between them.
std::vector<Piece> PiecesOf(const Model &model, const std::vector<std::pair<void *, std::size_t>> &spans) {
    const Mesh &mesh = model.mesh;
    std::vector<std::vector<Piece>> wanted(spans.size());
    // Takes first and count in elements of width bytes: vertices 100 to 149 of the positions, at
    // 12 bytes each, become offset 1200 and 600 bytes. Runs with no elements, or of an empty
    // section, are dropped here, so the callers need not ask which sections the model has.
    auto add = [&](std::size_t span, PieceOwner owner, std::size_t index, std::uint64_t first,
                   std::uint64_t count, std::uint64_t width) {
        if (span < spans.size() && count > 0 && spans[span].second > 0) {
            wanted[span].push_back({static_cast<std::uint32_t>(span), owner,
                                    static_cast<std::uint32_t>(index), 0, first * width, count * width});
        }
    };
    auto vertices = [&](PieceOwner owner, std::size_t index, std::uint64_t first, std::uint64_t count) {
        add(PositionsSection, owner, index, first, count, 3 * sizeof(float));
        // Vertex numbers find the right normals only when there is one for each position.
        // Otherwise no run is asked for, and the section's bytes are covered as a gap; the texture
        // coordinates below go the same way.
        if (mesh.normals.size() == mesh.positions.size()) {
            add(NormalsSection, owner, index, first, count, 3 * sizeof(float));
        }
        add(ColoursSection, owner, index, first, count, 3);
        if (mesh.texcoords.size() / 2 == mesh.Vertices()) {
            add(TexcoordsSection, owner, index, first, count, 2 * sizeof(float));
        }
    };
    for (std::size_t c = 0; c < model.chunks.size(); ++c) {
        const Chunk &chunk = model.chunks[c];
        vertices(OfChunk, c, chunk.firstVertex, chunk.vertices);
        if (!mesh.Points()) {
            // A chunk counts in triangles, so both numbers are tripled to get indices, in 64 bits
            // because three times a large 32-bit count may not fit in 32.
            add(IndicesSection, OfChunk, c, 3 * std::uint64_t(chunk.first), 3 * std::uint64_t(chunk.count),
                sizeof(std::uint32_t));
        }
    }
    const Levels &levels = model.levels;
    for (std::size_t n = 0; n < levels.nodes.size(); ++n) {
        const LevelNode &node = levels.nodes[n];
        vertices(OfNode, n, node.firstVertex, node.vertices);
        if (mesh.Points() || node.levelCount == 0) {
            continue;
        }
        // One run covers all of the node's levels, from the lowest first index to the highest end,
        // with whatever lies between them. Levels of 100 triangles from index 300 and 50 from
        // index 600 give 300 to 750. Unlike a chunk's, a level's first is already in indices.
        std::uint64_t low = UINT64_MAX, high = 0;
        for (std::uint32_t l = 0; l < node.levelCount; ++l) {
            const Level &level = levels.Of(node)[l];
            low = std::min<std::uint64_t>(low, level.first);
            high = std::max<std::uint64_t>(high, level.first + 3 * std::uint64_t(level.count));
        }
        if (high > low) {
            // A node's indices lie in one of two sections, by their width; the run must name the
            // section and the element size that belong together.
            add(node.longIndices ? LongIndicesSection : ShortIndicesSection, OfNode, n, low, high - low,
                node.longIndices ? sizeof(std::uint32_t) : sizeof(std::uint16_t));
        }
    }
    for (std::size_t t = 0; PixelsSection + t < spans.size(); ++t) {
        add(PixelsSection + t, OfTexture, t, 0, spans[PixelsSection + t].second, 1);
    }

    std::vector<Piece> pieces;
    for (std::size_t s = 0; s < spans.size(); ++s) {
        if (Small(s) || spans[s].second == 0) {
            continue;
        }
        std::vector<Piece> &runs = wanted[s];
        // Sorted by start, the longer first, so that a run which holds others comes before them
        // and the sweep below can drop those with one comparison.
        std::sort(runs.begin(), runs.end(), [](const Piece &a, const Piece &b) {
            // (A chunk's before its leaf's, which is the same block.)
            return a.offset != b.offset ? a.offset < b.offset
                   : a.bytes != b.bytes ? a.bytes > b.bytes
                                        : a.owner < b.owner;
        });
        const std::uint64_t size = spans[s].second;
        // at is the end of what is covered so far. In a section of 220 bytes, runs 0-100, 0-40 and
        // 120-200 give the piece 0-100, nothing for the second, a gap 100-120, the piece 120-200
        // and a gap 200-220.
        std::uint64_t at = 0;
        for (Piece run : runs) {
            // Cut at the section's end, so that no piece makes the checksums below read past it.
            std::uint64_t end = std::min(run.offset + run.bytes, size);
            if (end <= at) {
                continue; // within runs before it (a leaf's block is its chunk's)
            }
            if (run.offset > at) {
                pieces.push_back({static_cast<std::uint32_t>(s), Gap, 0, 0, at, run.offset - at});
                at = run.offset;
            }
            // A run that overlaps the one before loses its front: 80-130 after 0-100 becomes
            // 100-130. Each byte so falls in exactly one piece, as CopyPieces demands.
            run.offset = at;
            run.bytes = end - at;
            pieces.push_back(run);
            at = end;
        }
        if (at < size) {
            pieces.push_back({static_cast<std::uint32_t>(s), Gap, 0, 0, at, size - at});
        }
    }
    // Only now are the bounds of the pieces final, so the checksums are taken last. Gaps get one
    // too, and no byte of a big section goes unchecked.
    for (Piece &piece : pieces) {
        piece.checksum = Checksum(
            0, static_cast<const std::uint8_t *>(spans[piece.span].first) + piece.offset, piece.bytes);
    }
    return pieces;
}

// An empty warning becomes a lone newline, which SplitLines turns back into an empty line, so the
// count of warnings survives.
std::string JoinLines(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) {
        text += Escaped(line) + "\n";
    }
    return text;
}

// The inverse of JoinLines. A line counts only once its newline is met, so text after the last
// newline is dropped.
std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (text[k] == '\\' && k + 1 < text.size()) {
            // The step past the escaped character keeps the second of two backslashes from
            // beginning another escape: two backslashes and an n give one backslash and an n.
            line += text[++k] == 'n' ? '\n' : text[k];
        } else {
            line += text[k];
        }
    }
    return lines;
}

// Returns false so that a check can set its reason and fail in one statement; why must point to a
// string.
bool Refuse(std::string *why, const std::string &text) {
    *why = text;
    return false;
}

// Makes folder and its parents as mkdir -p does, the folder itself with mode
// 0700 (its files are only the user's to read).
bool MakeFolder(const std::string &folder, std::string *why) {
    // The search begins after the first character, so the root itself is never made. For "/a/b/c"
    // the loop makes "/a" and "/a/b", and the last folder is left to the stricter mode below.
    // Parents that exist are passed over.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string parent = folder.substr(0, slash);
        if (mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST) {
            return Refuse(why, parent + ": " + std::strerror(errno));
        }
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return Refuse(why, std::strerror(errno));
    }
    // mkdir answers EEXIST for a plain file of that name too, so what is there must be looked at.
    // stat follows links, so a link to a folder will do.
    struct stat about {};
    if (stat(folder.c_str(), &about) != 0 || !S_ISDIR(about.st_mode)) {
        return Refuse(why, "it is not a folder");
    }
    return true;
}

// Writes all of bytes at offset; false and errno on failure.
bool WriteAll(int fd, const void *data, std::size_t bytes, std::uint64_t offset) {
    const auto *from = static_cast<const std::uint8_t *>(data);
    while (bytes > 0) {
        // A call may write less than it was asked to, so the loop goes on from where it stopped.
        // The limit of 1 GiB a call stays below what Linux transfers at once.
        const ssize_t n =
            pwrite(fd, from, std::min<std::size_t>(bytes, std::size_t(1) << 30), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                // A write of nothing sets no errno, and the caller would report a stale one.
                errno = ENOSPC;
            }
            return false;
        }
        from += n;
        bytes -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The whole of a file's head, key and all, at fd; false if it is not one of
// this format and version whose sizes agree with the file's size.
bool ReadHead(const std::uint8_t *bytes, std::uint64_t size, CacheHead *head, std::string *why) {
    // Must come first: ReadFromFile maps only a file that is at least as long as a head, so for a
    // shorter one bytes is null.
    if (size < sizeof *head) {
        return Refuse(why, "cut short: " + std::to_string(size) + " bytes, shorter than its head");
    }
    std::memcpy(head, bytes, sizeof *head);
    if (std::memcmp(head->magic, Magic, sizeof Magic) != 0) {
        return Refuse(why, "it is not a cache file: no mark of one");
    }
    // Asked before any other field is used, because another version may lay out the rest
    // differently.
    if (head->version != ModelCacheVersion) {
        return Refuse(why, "it is of version " + std::to_string(head->version) + ", and this wall writes " +
                               std::to_string(ModelCacheVersion));
    }
    // Each size within the file before any sum of them.
    if (head->fileBytes != size) {
        return Refuse(why, head->fileBytes > size ? "cut short: " + std::to_string(size) + " bytes of " +
                                                        std::to_string(head->fileBytes)
                                                  : "it is longer than its head says");
    }
    // Bounding each number by size keeps the sums from wrapping. A key of 503 bytes and warnings
    // of 20 make 80 + 523 = 603, rounded up to 608; three pieces of 32 bring headBytes to 704. The
    // last sum then holds headBytes within the file, which the checksum below relies on to stay
    // inside the mapping.
    if (head->keyBytes > size || head->warningBytes > size || head->pieces > size / sizeof(Piece) ||
        head->headBytes !=
            RoundUp(sizeof *head + head->keyBytes + head->warningBytes, 8) + head->pieces * sizeof(Piece) ||
        head->modelOffset != RoundUp(head->headBytes, ModelCacheAlignment) || head->modelBytes > size ||
        head->modelOffset + head->modelBytes != size || head->unused != 0) {
        return Refuse(why, "its head's sizes do not agree");
    }
    // The writer took the checksum while this field was still zero, so it is zeroed again, in a
    // copy because the mapping is read-only.
    CacheHead zeroed = *head;
    zeroed.headChecksum = 0;
    std::uint32_t crc = Checksum(0, &zeroed, sizeof zeroed);
    crc = Checksum(crc, bytes + sizeof zeroed, head->headBytes - sizeof zeroed);
    if (crc != head->headChecksum) {
        return Refuse(why, "its head's checksum does not match");
    }
    return true;
}

// A file of the folder's, open for reading, and mapped.
struct Mapped {
    int fd = -1;
    const std::uint8_t *bytes = nullptr;
    std::uint64_t size = 0;
    // Lets every early return release what was got so far; the defaults mark what was not. A copy
    // of a Mapped would unmap and close the same things twice, so keep it to one object.
    ~Mapped() {
        if (bytes != nullptr) {
            munmap(const_cast<std::uint8_t *>(bytes), size);
        }
        if (fd >= 0) {
            close(fd);
        }
    }
};

// Copies the bytes of each piece into the model's spans, each checked against
// its checksum on the way (a block at a time, checked while it is in the
// processor's cache); the pieces must cover every big span's bytes, in order.
bool CopyPieces(const std::uint8_t *model, const Piece *pieces, std::uint64_t count,
                const std::vector<std::pair<void *, std::size_t>> &spans,
                const std::vector<std::uint64_t> &at, std::string *why) {
    // k runs once through the whole table, over all the spans, so the pieces must be grouped by
    // span in ascending order, as PiecesOf writes them.
    std::uint64_t k = 0;
    for (std::size_t s = 0; s < spans.size(); ++s) {
        if (Small(s) || spans[s].second == 0) {
            continue;
        }
        std::uint64_t covered = 0;
        for (; k < count && pieces[k].span == s; ++k) {
            const Piece &piece = pieces[k];
            // Each piece must begin where the last one ended, have at least a byte and stay within
            // its span. These tests come before the copy, which trusts the numbers; covered never
            // exceeds the span's size, so the subtraction cannot wrap.
            if (piece.offset != covered || piece.bytes == 0 || piece.bytes > spans[s].second - covered) {
                return Refuse(why, "its table of pieces does not cover its sections");
            }
            const std::uint8_t *from = model + at[s] + piece.offset;
            auto *to = static_cast<std::uint8_t *>(spans[s].first) + piece.offset;
            std::uint32_t crc = 0;
            for (std::uint64_t done = 0; done < piece.bytes;) {
                const std::size_t n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(piece.bytes - done, 256 << 10));
                crc = Checksum(crc, from + done, n);
                std::memcpy(to + done, from + done, n);
                done += n;
            }
            if (crc != piece.checksum) {
                // In the order of PieceOwner. The owner comes from the file, so it is held to 3
                // lest it index past the end of the table.
                const char *kinds[] = {"the bytes between", "chunk", "node", "texture"};
                return Refuse(why, std::string("the checksum of ") +
                                       kinds[std::min<std::uint32_t>(piece.owner, 3)] +
                                       (piece.owner == Gap ? "" : " " + std::to_string(piece.index)) +
                                       "'s bytes does not match");
            }
            covered += piece.bytes;
        }
        if (covered != spans[s].second) {
            return Refuse(why, "its table of pieces does not cover its sections");
        }
    }
    // Pieces left over name a small, an empty or an absent span, or stand out of order.
    if (k != count) {
        return Refuse(why, "its table of pieces does not cover its sections");
    }
    return true;
}

} // namespace

// The option goes first, then XDG_CACHE_HOME, then the home folder from HOME or the user database.
// An empty result means no cache: CachedLoad::Find makes no key for an empty folder. A relative
// XDG_CACHE_HOME is passed over, as it would depend on the working folder.
std::string CacheFolder(const char *option, bool none) {
    if (none) {
        return "";
    }
    if (option != nullptr) {
        return option;
    }
    const char *xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/tilewall";
    }
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const passwd *user = getpwuid(geteuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    return home != nullptr && home[0] != '\0' ? std::string(home) + "/.cache/tilewall" : "";
}

// Works from the open descriptor, so the key tells of the very file the caller holds, even if
// another has since taken its path. key is filled only when all the reading has succeeded.
bool MakeCacheKey(int fd, const CacheKeyOptions &options, CacheKey *key, std::string *why) {
    struct stat about {};
    if (fstat(fd, &about) != 0) {
        return Refuse(why, std::strerror(errno));
    }
    if (!S_ISREG(about.st_mode)) {
        return Refuse(why, "not a regular file");
    }
    char real[4096];
    // readlink writes no terminator, so the path is later built from n.
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), real, sizeof real - 1);
    if (n <= 0 || real[0] != '/') {
        return Refuse(why, "its path is unknown");
    }
    // The first and the last MiB (the same, of a file of a MiB or less).
    const std::uint64_t size = static_cast<std::uint64_t>(about.st_size);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(size, Mebibyte)));
    std::uint32_t ends[2] = {0, 0};
    for (int end = 0; end < 2; ++end) {
        // Of a file of 3 MiB this reads the first and the third. A change in the second shows only
        // through what fstat tells, such as the size and the time of change. An empty file reads
        // nothing.
        const std::uint64_t from = end == 0 ? 0 : size - block.size();
        std::size_t got = 0;
        while (got < block.size()) {
            const ssize_t r =
                pread(fd, block.data() + got, block.size() - got, static_cast<off_t>(from + got));
            if (r < 0 && errno == EINTR) {
                continue;
            }
            if (r <= 0) {
                return Refuse(why, r == 0 ? "it was cut short while it was read" : std::strerror(errno));
            }
            got += static_cast<std::size_t>(r);
        }
        ends[end] = Checksum(0, block.data(), block.size());
    }
    // Whatever can change the prepared model needs a line here; without one, a cache file made
    // under the old setting would still match and be used. Texts from outside are escaped, so that
    // none can pass for another field.
    std::string &text = key->text;
    text = "tilewall model cache " + std::to_string(ModelCacheVersion) + "\n";
    text += "file " + Escaped(std::string(real, static_cast<std::size_t>(n))) + "\n";
    text += "size " + std::to_string(size) + "\n";
    text += "modified " + std::to_string(about.st_mtim.tv_sec) + "." + std::to_string(about.st_mtim.tv_nsec) +
            "\n";
    text += "inode " + std::to_string(about.st_ino) + "\n";
    text += "device " + std::to_string(about.st_dev) + "\n";
    text += "first MiB " + Hex(ends[0], 8) + "\n";
    text += "last MiB " + Hex(ends[1], 8) + "\n";
    text += "model bytes " + std::to_string(ModelBytesVersion) + "\n";
    text += "build " + Escaped(options.build) + "\n";
    text += "importer " + Escaped(options.importer) + "\n";
    text += "meshoptimizer " + std::to_string(MESHOPTIMIZER_VERSION) + "\n";
    text += "levels " + std::string(options.levels ? "yes" : "no") + "\n";
    text += "texture limit " + std::to_string(options.textureLimit) + "\n";
    text += "smoothing angle " + std::to_string(SmoothingAngle) + "\n";
    text += "triangles per chunk " + std::to_string(TrianglesPerChunk) + "\n";
    // The name follows from the whole text, so a changed file or build looks for another name. The
    // file under the old name stays until BoundCache removes it.
    key->name = Hex(TextHash(text), 16) + ModelCacheExtension;
    return true;
}

namespace {

// Fills a model of its own and hands it over only after the last check, so on Missing or Damaged
// the caller's model and warnings are as they were.
CacheFound ReadFromFile(const std::string &path, const CacheKey &key, Model *model,
                        std::vector<std::string> *warnings, std::string *why) {
    Mapped file;
    // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps the open from waiting when the
    // name is a pipe's; the checks on the descriptor then refuse whatever is not a regular file.
    file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return CacheFound::Missing;
        }
        *why = errno == ELOOP ? "it is not a regular file" : std::strerror(errno);
        return CacheFound::Damaged;
    }
    struct stat about {};
    if (fstat(file.fd, &about) != 0) {
        *why = std::strerror(errno);
        return CacheFound::Damaged;
    }
    if (!S_ISREG(about.st_mode)) {
        *why = "it is not a regular file";
        return CacheFound::Damaged;
    }
    if (about.st_uid != geteuid()) {
        *why = "it is another user's";
        return CacheFound::Damaged;
    }
    file.size = static_cast<std::uint64_t>(about.st_size);
    CacheHead head{};
    if (file.size >= sizeof head) {
        void *at = mmap(nullptr, file.size, PROT_READ, MAP_PRIVATE, file.fd, 0);
        if (at == MAP_FAILED) {
            *why = std::strerror(errno);
            return CacheFound::Damaged;
        }
        file.bytes = static_cast<const std::uint8_t *>(at);
        madvise(at, file.size, MADV_SEQUENTIAL);
    }
    if (!ReadHead(file.bytes, file.size, &head, why)) {
        return CacheFound::Damaged;
    }
    const char *texts = reinterpret_cast<const char *>(file.bytes) + sizeof head;
    if (std::string(texts, head.keyBytes) != key.text) {
        *why = "it was made for another file, or by another build";
        return CacheFound::Damaged;
    }
    const std::uint8_t *bytes = file.bytes + head.modelOffset;
    ModelHeader header{};
    if (head.modelBytes < sizeof header) {
        *why = "its model's header is missing";
        return CacheFound::Damaged;
    }
    std::memcpy(&header, bytes, sizeof header);
    Model made;
    if (header.size != head.modelBytes || header.pixels != 1 || !SizeModel(header, &made, why)) {
        // SizeModel gives its own reason, so this one is set only when the two tests before it
        // were what failed.
        if (header.size != head.modelBytes || header.pixels != 1) {
            *why = "its model's header does not agree with its head";
        }
        return CacheFound::Damaged;
    }
    // The spans point into made, which SizeModel has just sized; made must not be resized while
    // they are in use.
    const std::vector<std::pair<void *, std::size_t>> spans = ModelSections(&made, true);
    const std::vector<std::uint64_t> at = SpanAt(header, spans);
    for (std::size_t s = 0; s < spans.size(); ++s) {
        if (Small(s) && spans[s].second > 0) {
            std::memcpy(spans[s].first, bytes + at[s], spans[s].second);
        }
    }
    if (SmallChecksum(header, spans) != head.modelChecksum) {
        *why = "the checksum of its model's header and index does not match";
        return CacheFound::Damaged;
    }
    // The table is the last thing in the head, so its place is counted back from headBytes.
    std::vector<Piece> pieces(head.pieces);
    std::memcpy(pieces.data(), file.bytes + head.headBytes - head.pieces * sizeof(Piece),
                head.pieces * sizeof(Piece));
    // ModelIsSound comes last because it looks at the model's contents, which are all in place
    // only after the pieces are copied.
    if (!CopyPieces(bytes, pieces.data(), head.pieces, spans, at, why) || !ModelIsSound(made, why)) {
        return CacheFound::Damaged;
    }
    for (std::string &line : SplitLines(std::string(texts + head.keyBytes, head.warningBytes))) {
        warnings->push_back(std::move(line));
    }
    *model = std::move(made);
    // Used now: the last to go when the folder is bounded.
    const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    // Only the time of change is set, the one BoundCache sorts by. The result is not looked at: a
    // failure only makes the file seem older than its last use.
    futimens(file.fd, times);
    return CacheFound::Read;
}

} // namespace

// Takes no lock. Writers rename finished files into place, and a file that is removed while it is
// mapped can still be read to its end.
CacheFound ReadCachedModel(const std::string &folder, const CacheKey &key, Model *model,
                           std::vector<std::string> *warnings, std::string *why) {
    const std::string path = folder + "/" + key.name;
    const CacheFound found = ReadFromFile(path, key, model, warnings, why);
    if (found == CacheFound::Damaged) {
        // Gone, so that the load's writer writes it anew rather than take it
        // for another writer's.
        unlink(path.c_str());
    }
    return found;
}

namespace {

// The folder's lock, held while it lives.
struct Lock {
    int fd = -1;
    ~Lock() {
        if (fd >= 0) {
            close(fd); // (and the lock with it)
        }
    }
};

// Whether the folder's file of the key is one of this key, whole: another
// writer's, just written.
bool Written(const std::string &path, const CacheKey &key) {
    Mapped file;
    file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat about {};
    if (file.fd < 0 || fstat(file.fd, &about) != 0 || !S_ISREG(about.st_mode) || about.st_uid != geteuid()) {
        return false;
    }
    CacheHead head{};
    std::vector<std::uint8_t> start(sizeof head + key.text.size());
    if (pread(file.fd, start.data(), start.size(), 0) != static_cast<ssize_t>(start.size())) {
        return false;
    }
    std::memcpy(&head, start.data(), sizeof head);
    // The length of the key is compared as well, for a longer key could begin with the same text.
    return std::memcmp(head.magic, Magic, sizeof Magic) == 0 && head.version == ModelCacheVersion &&
           head.fileBytes == static_cast<std::uint64_t>(about.st_size) && head.keyBytes == key.text.size() &&
           std::memcmp(start.data() + sizeof head, key.text.data(), key.text.size()) == 0;
}

} // namespace

// All from the lock to the return is done by one writer at a time. The file is built under a
// temporary name and renamed when it is whole, so readers see either no file or a complete one.
CacheWritten WriteCachedModel(const std::string &folder, const CacheKey &key, const Model &model,
                              const std::vector<std::string> &warnings, std::uint64_t bound, std::string *why,
                              const std::function<void(double)> &progress) {
    if (!MakeFolder(folder, why)) {
        return CacheWritten::Failed;
    }
    Lock lock;
    lock.fd = open((folder + "/" + LockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock.fd < 0) {
        *why = std::strerror(errno);
        return CacheWritten::Failed;
    }
    while (flock(lock.fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            *why = std::strerror(errno);
            return CacheWritten::Failed;
        }
    }
    const std::string path = folder + "/" + key.name;
    // Asked only under the lock: another process may have written the same model while this one
    // waited.
    if (Written(path, key)) {
        return CacheWritten::Present;
    }

    const ModelHeader header = HeaderOf(model, true);
    // (The spans are only read.)
    const std::vector<std::pair<void *, std::size_t>> spans =
        ModelSections(const_cast<Model *>(&model), true);
    const std::vector<std::uint64_t> at = SpanAt(header, spans);
    const std::vector<Piece> pieces = PiecesOf(model, spans);
    const std::string warned = JoinLines(warnings);
    CacheHead head{};
    std::memcpy(head.magic, Magic, sizeof Magic);
    head.version = ModelCacheVersion;
    head.keyBytes = key.text.size();
    head.warningBytes = warned.size();
    head.pieces = pieces.size();
    const std::uint64_t table = RoundUp(sizeof head + head.keyBytes + head.warningBytes, 8);
    head.headBytes = table + pieces.size() * sizeof(Piece);
    head.modelOffset = RoundUp(head.headBytes, ModelCacheAlignment);
    head.modelBytes = header.size;
    head.fileBytes = head.modelOffset + head.modelBytes;
    head.modelChecksum = SmallChecksum(header, spans);
    // The zeros fill the bytes between the texts and the table, which the head's checksum covers.
    std::vector<std::uint8_t> start(static_cast<std::size_t>(head.headBytes), 0);
    std::memcpy(start.data() + sizeof head, key.text.data(), key.text.size());
    std::memcpy(start.data() + sizeof head + key.text.size(), warned.data(), warned.size());
    std::memcpy(start.data() + table, pieces.data(), pieces.size() * sizeof(Piece));
    // The head goes in twice: first with headChecksum zero, for the sum to be taken as ReadHead
    // takes it, then with the result.
    std::memcpy(start.data(), &head, sizeof head);
    head.headChecksum = Checksum(0, start.data(), start.size());
    std::memcpy(start.data(), &head, sizeof head);

    // In the same folder, since rename cannot cross file systems. The leading dot and the suffix
    // after the extension are how BoundCache knows such a file.
    std::string temporary = folder + "/." + key.name + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return CacheWritten::Failed;
    }
    // Every byte, the gaps between the sections too (a file of holes would
    // read as zeros, but a full disk would show only when it is read).
    bool wrote = true;
    // Keeps the errno of the first failure, which the later close or unlink might overwrite before
    // it is reported.
    int failed = 0;
    std::uint64_t end = 0;
    auto put = [&](const void *data, std::size_t bytes) {
        if (wrote && !WriteAll(fd, data, bytes, end)) {
            wrote = false;
            failed = errno;
        }
        // Advances even after a failed write; fill would otherwise loop for ever on a full disk.
        end += bytes;
    };
    const std::vector<std::uint8_t> zeros(ModelCacheAlignment, 0);
    auto fill = [&](std::uint64_t to) {
        while (end < to) {
            put(zeros.data(), static_cast<std::size_t>(std::min<std::uint64_t>(to - end, zeros.size())));
        }
    };
    put(start.data(), start.size());
    fill(head.modelOffset);
    put(&header, sizeof header);
    std::uint64_t done = 0;
    const std::uint64_t all = std::max<std::uint64_t>(header.size, 1);
    for (std::size_t s = 0; s < spans.size() && wrote; ++s) {
        // Fills up to the span's place and cannot go back, so the spans' offsets must ascend.
        fill(head.modelOffset + at[s]);
        const auto *from = static_cast<const std::uint8_t *>(spans[s].first);
        // Cut into steps so that progress is told within a big section: 150 MiB goes as 64, 64 and
        // 22.
        for (std::size_t k = 0; k < spans[s].second && wrote; k += 64 * Mebibyte) {
            const std::size_t n = std::min(spans[s].second - k, 64 * Mebibyte);
            put(from + k, n);
            done += n;
            if (progress) {
                progress(double(done) / double(all));
            }
        }
    }
    // ReadHead refuses a file whose size is not fileBytes, so what follows the last section must
    // be written too.
    fill(head.fileBytes);
    // The contents must be on the disk before the rename; otherwise a crash could leave the final
    // name on a file with missing data.
    if (wrote && fsync(fd) != 0) {
        wrote = false;
        failed = errno;
    }
    // done counts neither the header nor the filled gaps, so the steps above stop short of 1.
    if (wrote && progress) {
        progress(1);
    }
    close(fd);
    if (wrote && rename(temporary.c_str(), path.c_str()) != 0) {
        wrote = false;
        failed = errno;
    }
    if (!wrote) {
        *why = std::strerror(failed);
        unlink(temporary.c_str());
        return CacheWritten::Failed;
    }
    // The rename itself, on the disk.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    BoundCache(folder, bound, key.name);
    return CacheWritten::Written;
}

// Call it with the folder's lock held, or it may remove the temporary file of a writer still at
// work. Returns the bytes left in cache files, which may exceed bound when keep alone is larger or
// a file cannot be removed.
std::uint64_t BoundCache(const std::string &folder, std::uint64_t bound, const std::string &keep) {
    struct Entry {
        std::string name;
        std::uint64_t bytes;
        timespec used;
    };
    std::vector<Entry> files;
    std::uint64_t total = 0;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    const std::string extension = ModelCacheExtension;
    std::vector<std::string> stale;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat about {};
        // A writer's temporary file, ".NAME.twcache.XXXXXX": under the lock,
        // which every writer holds, one left by a writer that was killed.
        if (name[0] == '.' && name.find(extension + ".") != std::string::npos) {
            stale.push_back(name);
            continue;
        }
        if (name[0] == '.' || name.size() <= extension.size() ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0 ||
            fstatat(dirfd(dir), name.c_str(), &about, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(about.st_mode)) {
            continue;
        }
        files.push_back({name, static_cast<std::uint64_t>(about.st_size), about.st_mtim});
        total += files.back().bytes;
    }
    // Removed after the listing, since what readdir returns for entries that change during it is
    // not defined.
    for (const std::string &name : stale) {
        unlinkat(dirfd(dir), name.c_str(), 0);
    }
    std::sort(files.begin(), files.end(), [](const Entry &a, const Entry &b) {
        return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec
                                              : a.used.tv_nsec < b.used.tv_nsec;
    });
    // Oldest first, until the rest fits. With a bound of 100 and files of 40, 50 and 30, the total
    // of 120 drops to 80 after the first and the loop ends; if the first is keep, the second goes
    // instead and leaves 70.
    for (const Entry &file : files) {
        if (total <= bound) {
            break;
        }
        if (file.name != keep && unlinkat(dirfd(dir), file.name.c_str(), 0) == 0) {
            total -= file.bytes;
        }
    }
    closedir(dir);
    return total;
}

// Returns true only when model holds the cached one; on false the caller has to load the file
// itself. It leaves shown, key and keyed for Keep, so it must be called first.
bool CachedLoad::Find(int fd, const CacheKeyOptions &options, const std::string &shown, Model *model,
                      std::vector<std::string> *warnings, std::vector<std::string> *said) {
    std::string why;
    this->shown = shown;
    // Without a folder no key is made and the file is not read. A key that cannot be made only
    // means a load without the cache, and nothing is said of it.
    keyed = !use.folder.empty() && MakeCacheKey(fd, options, &key, &why);
    if (!keyed) {
        return false;
    }
    std::vector<std::string> cached;
    switch (ReadCachedModel(use.folder, key, model, &cached, &why)) {
    case CacheFound::Read:
        for (const std::string &warning : cached) {
            // The mark gives way to the name of this load: a mark followed by ": no normals" comes
            // out as "wall.obj: no normals" when shown is "wall.obj".
            warnings->push_back(!warning.empty() && warning[0] == NameMark ? shown + warning.substr(1) : warning);
        }
        return true;
    case CacheFound::Damaged:
        said->push_back("the cache of " + shown + " was damaged (" + why + "): made anew");
        return false;
    case CacheFound::Missing:
        return false;
    }
    return false;
}

void CachedLoad::Keep(const Model &model, const std::vector<std::string> &warnings,
                      std::vector<std::string> *said, const std::function<void(double)> &progress) {
    // Find made no key, so there is no name to write under.
    if (!keyed) {
        return;
    }
    std::string why;
    // A warning that begins with the file's name is kept with a mark in its
    // place (no name as said holds a control character).
    std::vector<std::string> kept;
    for (const std::string &warning : warnings) {
        // The colon and space are compared too, so that a longer name which begins with this one
        // is not taken for it. Only the name is replaced, and the ": " stays in the kept text.
        const bool named = !shown.empty() && warning.compare(0, shown.size() + 2, shown + ": ") == 0;
        kept.push_back(named ? std::string(1, NameMark) + warning.substr(shown.size()) : warning);
    }
    if (WriteCachedModel(use.folder, key, model, kept, use.bound, &why, progress) ==
        CacheWritten::Failed) {
        // Once in the process: the folder is the same for every load.
        static std::atomic<bool> told{false};
        // exchange returns the earlier value, so of several loads failing at once just one sees
        // false and speaks.
        if (!told.exchange(true)) {
            said->push_back("the cache folder " + ShownName(use.folder) + " cannot be written (" + why +
                            "): models are not cached");
        }
    }
}
