// The pipe from tilewall-import to ReadModel. The importer writes an
// ImportHeader, then either the error's text or the warnings' text (lines,
// each whole, FILE in it, and ending in a newline), the textures' sides
// (TextureSides) and the mesh's arrays (Blocks). Its other end trusts none of
// it: every size is checked before anything is made of it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/mesh.h"

struct ImportHeader {
    char magic[8];
    MeshShape shape;
    std::uint64_t errorLength, warningLength;
    char unconfined[160]; // why the importer could not be confined to the folder, or ""
};
const char ImportMagic[8] = "TWMESH3";
const std::size_t MaxImportError = 4096;
const std::size_t MaxImportWarnings = 65536;

// The importer's side. Each writes the whole message to out, the error or
// the warnings cut to their most; false if the pipe would not take it.
// unconfined: why the importer could not be confined to the folder, or "".
bool SendFailure(int out, const std::string &unconfined, std::string error);
bool SendMesh(int out, const std::string &unconfined, std::string warnings, Mesh *mesh);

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
