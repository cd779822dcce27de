// Both ends of the importer's pipe.
#include "model/import_pipe.h"

#include "model/made_normals.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Moves size bytes at p a step at a time (a write or a read of what is
// left), again after a signal: false at the end, or on an error.
template <typename Byte, typename Step> bool Whole(Byte *p, std::size_t size, Step step) {
    // A size of 0 is done before any step is taken, so empty warnings, an array of no elements and
    // the End block's null data all pass through here without a system call.
    while (size > 0) {
        const ssize_t n = step(p, size);
        // Nothing was moved, so p and size stand and the same step is taken again. ReadAll also
        // leans on this: it reports a poll that ran out as EINTR to come round once more.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A step that gives 0 is the pipe's end or, from ReadAll, the deadline or a stop. The
        // caller sees the same false for each, which is why ReceiveMesh looks at the clock
        // afterwards.
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const void *data, std::size_t size) {
    return Whole(static_cast<const char *>(data), size,
                 [fd](const char *p, std::size_t left) { return write(fd, p, left); });
}

ImportHeader HeaderOf(const std::string &unconfined) {
    // Zeroed first, so a sender sets only what differs: an errorLength of 0 says a mesh follows,
    // and a streamed of 0 says its arrays come whole.
    ImportHeader header{};
    std::memcpy(header.magic, ImportMagic, sizeof ImportMagic);
    // At most 159 bytes are copied, and the zeroed last byte ends a longer text.
    std::strncpy(header.unconfined, unconfined.c_str(), sizeof header.unconfined - 1);
    return header;
}

// Reads size bytes from the importer within the limit; false on its end or
// the limit's. A poll that finds nothing yet is a step to take again.
bool ReadAll(int fd, void *data, std::size_t size, const PipeLimit &limit) {
    return Whole(static_cast<char *>(data), size, [fd, &limit](char *p, std::size_t left) -> ssize_t {
        // Reckoned again at each step from a fixed deadline, so an importer that sends a few bytes
        // at a time gains no time by it. Less than a millisecond left is cut to 0 and counts as
        // past.
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(limit.deadline - Clock::now()).count();
        if (wait <= 0 || (limit.stop != nullptr && limit.stop->load())) {
            return 0;
        }
        pollfd ready{fd, POLLIN, 0};
        const long long most = limit.stop != nullptr ? 100 : 1000; // (a look at stop each 0.1 s)
        // The shorter of the two waits: with 5000 ms left and a stop to watch, poll waits 100 ms;
        // with 40 ms left, 40.
        const int polled = poll(&ready, 1, static_cast<int>(std::min<long long>(wait, most)));
        if (polled <= 0) {
            // A poll that timed out sets no errno, so EINTR is put there for Whole to try again; a
            // real error of poll keeps its own and ends the read.
            errno = polled < 0 ? errno : EINTR;
            return -1;
        }
        return read(fd, p, left);
    });
}

// Reads count elements into items, growing it a piece at a time.
template <typename T>
bool Grown(int fd, std::vector<T> *items, std::uint64_t count, const PipeLimit &limit) {
    // 64 MiB in elements: 16777216 floats. An array of 40000000 floats grows to 16777216, then
    // 33554432, then 40000000, each piece filled before the next is made.
    const std::size_t piece = (std::size_t(64) << 20) / sizeof(T);
    items->clear();
    while (items->size() < count) {
        const std::size_t from = items->size();
        items->resize(static_cast<std::size_t>(std::min<std::uint64_t>(count, from + piece)));
        if (!ReadAll(fd, items->data() + from, (items->size() - from) * sizeof(T), limit)) {
            return false;
        }
    }
    return true;
}

// The mesh's arrays and textures, once their shape has been checked. Each
// array grows as its bytes come, a piece at a time: what the header claims is
// never allocated ahead of what the importer sends.
bool ReceiveArrays(int in, const PipeLimit &limit, const MeshShape &shape,
                   const std::vector<std::uint32_t> &sides, Mesh *mesh) {
    // The order is the one in which the arrays are sent, as nothing in the bytes marks where one
    // ends. The first that fails stops the rest, and leaves the mesh part filled.
    bool read = Grown(in, &mesh->positions, 3 * shape.vertices, limit) &&
                Grown(in, &mesh->normals, 3 * shape.normals, limit) &&
                Grown(in, &mesh->colours, 3 * shape.vertices, limit) &&
                Grown(in, &mesh->texcoords, 2 * shape.texcoords, limit) &&
                Grown(in, &mesh->indices, shape.indices, limit) &&
                Grown(in, &mesh->parts, shape.parts, limit);
    for (std::size_t t = 0; read && t < shape.textures; ++t) {
        Texture texture;
        texture.width = sides[2 * t];
        texture.height = sides[2 * t + 1];
        // Multiplied in 64 bits: 40000 by 40000 pixels of 3 bytes is 4.8 billion, which would wrap
        // in 32.
        read = Grown(in, &texture.rgb, 3 * std::uint64_t(texture.width) * texture.height, limit);
        mesh->textures.push_back(std::move(texture));
    }
    return read;
}

// Appends count elements of width values each to items, whose room was
// made once from the counts: false if the importer sends more than it said.
template <typename T>
bool Append(int fd, std::vector<T> *items, std::uint64_t count, std::size_t width, std::uint64_t most,
            const PipeLimit &limit, std::string *why) {
    const std::size_t from = items->size();
    // Divided rather than multiplied, as count times width could wrap. With most 30, from 24 and
    // width 3 there is room for 2 elements, and a count of 3 is refused. It needs from to be no
    // more than most, so the mesh must come in empty: unlike Grown, nothing here clears the array.
    if (count > (most - from) / width) {
        *why = "the importer sent more than it said it would";
        return false;
    }
    items->resize(from + static_cast<std::size_t>(count) * width);
    return ReadAll(fd, items->data() + from, (items->size() - from) * sizeof(T), limit);
}

// A streamed mesh's blocks, each written straight into its array, every
// index checked against the vertices as it comes; then its normals, made
// as the header says.
bool ReceiveStream(int in, const PipeLimit &limit, const ImportHeader &header, Mesh *mesh, std::string *why) {
    const MeshShape &shape = header.shape;
    // Normals are to be made exactly when none are sent and there are triangles to make them from;
    // a cloud of points without normals is therefore NormalsAsSent.
    if (shape.texcoords != 0 || shape.parts != 0 || shape.textures != 0 || header.normals > NormalsUnlessFacets ||
        (header.normals == NormalsMade) != (shape.normals == 0 && shape.indices > 0)) {
        *why = "its arrays do not match";
        return false;
    }
    // Room for the whole claim is taken at once, so ShapeFits must have passed the shape before
    // this is called.
    mesh->positions.reserve(3 * shape.vertices);
    mesh->normals.reserve(3 * shape.normals);
    mesh->colours.reserve(3 * shape.vertices);
    mesh->indices.reserve(shape.indices);
    const std::uint64_t vertices = shape.vertices;
    // Blocks are taken in whatever order they come. Only a Failure, an End, an unknown kind or a
    // failed read leaves the loop.
    for (;;) {
        StreamBlock block{};
        if (!ReadAll(in, &block, sizeof block, limit)) {
            return false;
        }
        bool read = true;
        switch (block.kind) {
        case StreamBlock::Places:
            read = Append(in, &mesh->positions, block.count, 3, 3 * vertices, limit, why);
            break;
        case StreamBlock::Normals:
            read = Append(in, &mesh->normals, block.count, 3, 3 * shape.normals, limit, why);
            break;
        case StreamBlock::Colours:
            read = Append(in, &mesh->colours, block.count, 3, 3 * vertices, limit, why);
            break;
        case StreamBlock::Triangles: {
            // Kept so that only this block's indices are checked, not those of earlier blocks
            // again.
            const std::size_t from = mesh->indices.size();
            read = Append(in, &mesh->indices, block.count, 3, shape.indices, limit, why);
            for (std::size_t i = from; read && i < mesh->indices.size(); ++i) {
                // Checked against the header's count, not the vertices received so far; End makes
                // sure that those all came. With 4 vertices, an index of 4 at i = 7 is refused as
                // triangle 2.
                if (mesh->indices[i] >= vertices) {
                    *why = "triangle " + std::to_string(i / 3) + " names vertex " +
                           std::to_string(mesh->indices[i]) + ", and there are " + std::to_string(vertices);
                    read = false;
                }
            }
            break;
        }
        case StreamBlock::Failure:
            if (block.count == 0 || block.count > MaxImportError) {
                return false;
            }
            why->resize(block.count);
            if (!ReadAll(in, &(*why)[0], why->size(), limit)) {
                // Half a message is dropped rather than shown.
                why->clear();
            }
            return false;
        case StreamBlock::End:
            // Append has already refused more than the counts, so a difference here can only be
            // less.
            if (mesh->positions.size() != 3 * vertices || mesh->colours.size() != 3 * vertices ||
                mesh->normals.size() != 3 * shape.normals || mesh->indices.size() != shape.indices) {
                *why = "the importer sent less than it said it would";
                return false;
            }
            // Done only at End, since it needs every triangle and normal in place.
            if (header.normals == NormalsMade || (header.normals == NormalsUnlessFacets && FacetNormalsOnly(*mesh))) {
                MakeNormals(mesh, header.normals == NormalsMade ? 175.0f : 60.0f);
            } else {
                UnitNormals(mesh);
            }
            return true;
        default:
            *why = "the importer sent what it cannot have read";
            return false;
        }
        if (!read) {
            return false;
        }
    }
}

} // namespace

bool MeshStream::Begin(const MeshShape &shape, StreamNormals normals, std::string warnings) {
    ImportHeader header = HeaderOf(unconfined_);
    warnings.resize(std::min(warnings.size(), MaxImportWarnings));
    header.shape = shape;
    header.warningLength = warnings.size();
    header.streamed = 1;
    header.normals = normals;
    // Set before the write: from here on the reader expects blocks, and Fail must send one instead
    // of a second header.
    begun_ = true;
    // No texture sides follow, as a streamed shape has no textures and the reader then asks for
    // none.
    return WriteAll(out_, &header, sizeof header) && WriteAll(out_, warnings.data(), warnings.size());
}

bool MeshStream::Block(StreamBlock::Kind kind, const void *data, std::size_t count, std::size_t bytes) {
    StreamBlock block{};
    block.kind = kind;
    block.count = count;
    return WriteAll(out_, &block, sizeof block) && WriteAll(out_, data, count * bytes);
}

bool MeshStream::Fail(std::string error) {
    if (!begun_) {
        return SendFailure(out_, unconfined_, std::move(error));
    }
    // An empty error goes as one zero byte, because the reader turns away a Failure block with a
    // count of 0.
    error.resize(std::min(std::max<std::size_t>(error.size(), 1), MaxImportError));
    return Block(StreamBlock::Failure, error.data(), error.size(), 1);
}

bool SendFailure(int out, const std::string &unconfined, std::string error) {
    ImportHeader header = HeaderOf(unconfined);
    error.resize(std::min(error.size(), MaxImportError));
    // The error must not be empty here: the reader takes a length of 0 to mean a mesh.
    header.errorLength = error.size();
    return WriteAll(out, &header, sizeof header) && WriteAll(out, error.data(), error.size());
}

bool SendMesh(int out, const std::string &unconfined, std::string warnings, Mesh *mesh) {
    ImportHeader header = HeaderOf(unconfined);
    warnings.resize(std::min(warnings.size(), MaxImportWarnings));
    header.shape = ShapeOf(*mesh);
    header.warningLength = warnings.size();
    // Sent ahead of the arrays, as the reader needs each texture's width and height to know how
    // many bytes to take.
    const std::vector<std::uint32_t> sides = TextureSides(*mesh);
    bool written = WriteAll(out, &header, sizeof header) && WriteAll(out, warnings.data(), warnings.size()) &&
                   WriteAll(out, sides.data(), sides.size() * sizeof(std::uint32_t));
    for (const auto &[data, bytes] : Blocks(mesh)) {
        written = written && WriteAll(out, data, bytes);
    }
    return written;
}

bool ReceiveMesh(int in, const PipeLimit &limit, void (*unconfined)(const char *why), Mesh *mesh,
                 std::string *why, std::string *warned, bool *late) {
    const Clock::time_point deadline = limit.deadline;
    ImportHeader header{};
    // The header travels as the struct's raw bytes, so both programs must agree on its layout; a
    // change to it needs a new magic.
    if (!ReadAll(in, &header, sizeof header, limit) ||
        std::memcmp(header.magic, ImportMagic, sizeof ImportMagic) != 0) {
        *late = Clock::now() >= deadline;
        return false;
    }
    // The text is handed on as a C string, so its end is made certain whatever was sent.
    header.unconfined[sizeof header.unconfined - 1] = '\0';
    unconfined(header.unconfined);
    // The returns from here on that do not look at the clock leave late as it was, so the caller
    // sets it beforehand.
    if (header.errorLength > 0) {
        if (header.errorLength > MaxImportError) {
            return false;
        }
        why->resize(header.errorLength);
        if (!ReadAll(in, &(*why)[0], why->size(), limit)) {
            why->clear();
        }
        return false;
    }
    // Every size is checked before anything is made of it.
    if (header.warningLength > MaxImportWarnings || header.shape.textures > MaxTextures) {
        *why = "the importer sent what it cannot have read";
        return false;
    }
    warned->resize(header.warningLength);
    std::vector<std::uint32_t> sides(2 * header.shape.textures);
    if (!ReadAll(in, &(*warned)[0], warned->size(), limit) ||
        !ReadAll(in, sides.data(), sides.size() * sizeof(std::uint32_t), limit)) {
        *late = Clock::now() >= deadline;
        return false;
    }
    if (!ShapeFits(header.shape, sides, why)) {
        return false;
    }
    if (header.streamed != 0) {
        const bool read = ReceiveStream(in, limit, header, mesh, why);
        *late = !read && Clock::now() >= deadline;
        return read;
    }
    const bool read = ReceiveArrays(in, limit, header.shape, sides, mesh);
    *late = !read && Clock::now() >= deadline;
    return read;
}
