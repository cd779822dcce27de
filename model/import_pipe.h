// The pipe from tilewall-import to ReadModel. The importer writes an
// ImportHeader, then either the error's text or the warnings' text (lines,
// each whole, FILE in it, and ending in a newline), the textures' sides
// (TextureSides) and the mesh's arrays (Blocks). A mesh read as it is sent
// (streamed: a big PLY, model/ply_reader.h) has no textures, and its arrays
// come in blocks, each a StreamBlock and its elements: the vertices' places,
// normals and colours in turn, block by block, then the triangles, then an
// end (or an error, where the file turned out bad half way). Its other end
// trusts none of it: every size is checked before anything is made of it,
// every block against the counts of the header, every index as it comes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "model/mesh.h"

struct ImportHeader {
    char magic[8];
    MeshShape shape;
    std::uint64_t errorLength, warningLength;
    char unconfined[160]; // why the importer could not be confined to the folder, or ""
    std::uint32_t streamed; // 1: the arrays come in StreamBlocks
    std::uint32_t normals;  // what the reader does with a streamed mesh's normals (StreamNormals)
};
const char ImportMagic[8] = "TWMESH4";

// A streamed mesh's normals: as sent; none sent, made smooth from the
// triangles (as the library makes them); or sent, but made again if every
// triangle's corners have one and the same (facet normals, as the library's
// path makes them again).
enum StreamNormals : std::uint32_t { NormalsAsSent = 0, NormalsMade = 1, NormalsUnlessFacets = 2 };

struct StreamBlock {
    enum Kind : std::uint32_t { Places = 1, Normals, Colours, Triangles, Failure, End } kind;
    std::uint32_t unused;
    std::uint64_t count; // vertices, triangles, or the error's bytes
};
const std::size_t MaxImportError = 4096;
const std::size_t MaxImportWarnings = 65536;

// The importer's side. Each writes the whole message to out, the error or
// the warnings cut to their most; false if the pipe would not take it.
// unconfined: why the importer could not be confined to the folder, or "".
bool SendFailure(int out, const std::string &unconfined, std::string error);
bool SendMesh(int out, const std::string &unconfined, std::string warnings, Mesh *mesh);

// A mesh sent as it is read: Begin with its counts (the normals and the
// colours of shape.vertices each, or none; no texture coordinates, parts or
// textures), then the blocks in order, then End; or Fail at any time. Each
// false if the pipe would not take it.
class MeshStream {
  public:
    MeshStream(int out, std::string unconfined) : out_(out), unconfined_(std::move(unconfined)) {}
    bool Begin(const MeshShape &shape, StreamNormals normals, std::string warnings);
    bool Places(const float *xyz, std::size_t vertices) { return Block(StreamBlock::Places, xyz, vertices, 12); }
    bool Normals(const float *xyz, std::size_t vertices) {
        return Block(StreamBlock::Normals, xyz, vertices, 12);
    }
    bool Colours(const std::uint8_t *rgb, std::size_t vertices) {
        return Block(StreamBlock::Colours, rgb, vertices, 3);
    }
    bool Triangles(const std::uint32_t *indices, std::size_t triangles) {
        return Block(StreamBlock::Triangles, indices, triangles, 12);
    }
    bool End() { return Block(StreamBlock::End, nullptr, 0, 0); }
    bool Fail(std::string error);

  private:
    bool Block(StreamBlock::Kind kind, const void *data, std::size_t count, std::size_t bytes);

    int out_;
    std::string unconfined_;
    bool begun_ = false;
};

// The reader's side: how long it waits for the importer, to the deadline and
// while nobody stops it.
struct PipeLimit {
    std::chrono::steady_clock::time_point deadline;
    const std::atomic<bool> *stop;
};

// Takes the importer's mesh and its warnings, or its error, through the pipe
// open at in; unconfined is called with the header's word on the folder as
// soon as it has come, before the rest is waited for. False if there is no
// mesh: why, if the importer said, and late if the deadline passed.
bool ReceiveMesh(int in, const PipeLimit &limit, void (*unconfined)(const char *why), Mesh *mesh,
                 std::string *why, std::string *warned, bool *late);
