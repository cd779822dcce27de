// The pipe from the importer to ReadModel, both ends over a real pipe: what
// is sent comes whole, and what a broken or lying importer sends is refused
// before anything is made of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "model/import_pipe.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Unconfined;
void Note(const char *why) {
    Unconfined = why;
}

struct Received {
    bool read = false, late = false;
    Mesh mesh;
    std::string why, warned;
};

// Runs send on a thread with the pipe's write end (closed after it), and
// receives at the other within limit.
template <typename Send>
Received Through(Send send, PipeLimit limit = {Clock::now() + std::chrono::seconds(10), nullptr}) {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::thread writer([&] {
        send(ends[1]);
        close(ends[1]);
    });
    Received got;
    Unconfined = "not said";
    got.read = ReceiveMesh(ends[0], limit, Note, &got.mesh, &got.why, &got.warned, &got.late);
    // What is sent here, where the receiver gives up early, fits in the
    // pipe: the writer ends before the read end is closed.
    writer.join();
    close(ends[0]);
    return got;
}

Mesh Textured() {
    Mesh mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh.colours = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    mesh.texcoords = {0, 0, 1, 0, 0, 1, 1, 1};
    mesh.indices = {0, 1, 2, 2, 1, 3};
    mesh.parts = {{1, 0}, {1, 1}};
    // Two textures, the second larger than a pipe's buffer holds at once.
    mesh.textures.push_back({2, 1, {1, 2, 3, 4, 5, 6}});
    Texture large;
    large.width = large.height = 200;
    large.rgb.resize(3 * 200 * 200);
    for (std::size_t k = 0; k < large.rgb.size(); ++k) {
        large.rgb[k] = static_cast<std::uint8_t>(k * 7);
    }
    mesh.textures.push_back(large);
    return mesh;
}

TEST(ImportPipe, AMeshItsTexturesAndWarningsComeWhole) {
    const Mesh sent = Textured();
    const std::string warnings = "m.obj: texture a.png not shown: it is damaged\n";
    const Received got = Through([&](int out) {
        Mesh copy = sent;
        EXPECT_TRUE(SendMesh(out, "this kernel has none", warnings, &copy));
    });
    ASSERT_TRUE(got.read) << got.why;
    EXPECT_EQ(Unconfined, "this kernel has none");
    EXPECT_EQ(got.warned, warnings);
    EXPECT_EQ(got.mesh.positions, sent.positions);
    EXPECT_EQ(got.mesh.normals, sent.normals);
    EXPECT_EQ(got.mesh.colours, sent.colours);
    EXPECT_EQ(got.mesh.texcoords, sent.texcoords);
    EXPECT_EQ(got.mesh.indices, sent.indices);
    ASSERT_EQ(got.mesh.parts.size(), 2u);
    EXPECT_EQ(got.mesh.parts[1].texture, 1);
    ASSERT_EQ(got.mesh.textures.size(), 2u);
    for (std::size_t t = 0; t < 2; ++t) {
        EXPECT_EQ(got.mesh.textures[t].width, sent.textures[t].width);
        EXPECT_EQ(got.mesh.textures[t].height, sent.textures[t].height);
        EXPECT_EQ(got.mesh.textures[t].rgb, sent.textures[t].rgb);
    }
}

// The error, cut at its most; and the warnings cut at theirs.
TEST(ImportPipe, AnErrorOrWarningsAreCutAtTheirMost) {
    Received got = Through([](int out) { EXPECT_TRUE(SendFailure(out, "", "it is damaged")); });
    EXPECT_FALSE(got.read);
    EXPECT_EQ(got.why, "it is damaged");
    EXPECT_EQ(Unconfined, "");
    got = Through([](int out) { EXPECT_TRUE(SendFailure(out, "", std::string(MaxImportError + 10, 'e'))); });
    EXPECT_FALSE(got.read);
    EXPECT_EQ(got.why, std::string(MaxImportError, 'e'));
    got = Through([](int out) {
        Mesh point;
        point.positions = {1, 2, 3};
        point.colours = {4, 5, 6};
        EXPECT_TRUE(SendMesh(out, "", std::string(MaxImportWarnings + 1, 'w'), &point));
    });
    EXPECT_TRUE(got.read) << got.why;
    EXPECT_EQ(got.warned.size(), MaxImportWarnings);
    EXPECT_EQ(got.mesh.positions, (std::vector<float>{1, 2, 3}));
}

// What a broken or lying importer sends, written as it would: refused, with
// the importer's own words only where it had some, and late only past the
// deadline.
TEST(ImportPipe, WhatABrokenOrLyingImporterSendsIsRefused) {
    auto header = [](MeshShape shape, std::uint64_t warnings, const char *magic = ImportMagic) {
        ImportHeader h{};
        std::memcpy(h.magic, magic, sizeof h.magic);
        h.shape = shape;
        h.warningLength = warnings;
        return h;
    };
    MeshShape huge;
    huge.vertices = huge.normals = 100000000;
    huge.indices = 300000000;
    MeshShape tooMany;
    tooMany.textures = MaxTextures + 1;
    MeshShape unmatched;
    unmatched.vertices = 3;
    unmatched.indices = 4;
    const std::atomic<bool> stopped{true};
    const PipeLimit soon{Clock::now() + std::chrono::seconds(10), nullptr};
    const struct {
        const char *what;
        ImportHeader header;
        const char *why;
        bool late;
        PipeLimit limit;
    } cases[] = {
        {"another magic", header({}, 0, "TWMESH2"), "", false, soon},
        {"warnings past their most", header({}, MaxImportWarnings + 1),
         "the importer sent what it cannot have read", false, soon},
        {"textures past their most", header(tooMany, 0), "the importer sent what it cannot have read", false,
         soon},
        {"arrays that do not match", header(unmatched, 0), "its arrays do not match", false, soon},
        // The largest mesh claimed, and then the end: nothing grown ahead of its bytes.
        {"a mesh claimed, none sent", header(huge, 0), "", false, soon},
        {"past the deadline", header({}, 0), "", true, {Clock::now() - std::chrono::seconds(1), nullptr}},
        {"stopped", header({}, 0), "", false, {Clock::now() + std::chrono::seconds(10), &stopped}},
    };
    for (const auto &c : cases) {
        const Received got = Through(
            [&](int out) { EXPECT_EQ(write(out, &c.header, sizeof c.header), ssize_t(sizeof c.header)); },
            c.limit);
        EXPECT_FALSE(got.read) << c.what;
        EXPECT_EQ(got.why, c.why) << c.what;
        EXPECT_EQ(got.late, c.late) << c.what;
        EXPECT_LT(got.mesh.positions.capacity(), std::size_t(64) << 20) << c.what;
    }
}

} // namespace

// A streamed mesh of two triangles, its vertices in two blocks.
void SendStreamed(int out, std::size_t stopAfter = 99, bool more = false) {
    MeshStream stream(out, "");
    MeshShape shape;
    shape.vertices = 4;
    shape.indices = 6;
    const float places[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 2, 0}; // (one more, for more)
    const std::uint8_t colours[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::uint32_t indices[] = {0, 1, 2, 2, 1, 3};
    std::size_t sent = 0;
    auto step = [&](auto send) { return sent++ < stopAfter && send(); };
    step([&] { return stream.Begin(shape, NormalsMade, ""); }) &&
        step([&] { return stream.Places(places, 2) && stream.Colours(colours, 2); }) &&
        step([&] { return stream.Places(places + 6, more ? 3 : 2) && stream.Colours(colours + 6, 2); }) &&
        step([&] { return stream.Triangles(indices, 2); }) && step([&] { return stream.End(); });
}

TEST(ImportPipe, AStreamedMeshComesWholeWithItsNormalsMade) {
    const Received got = Through([](int out) { SendStreamed(out); });
    ASSERT_TRUE(got.read) << got.why;
    EXPECT_EQ(got.mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(got.mesh.colours[9], 10);
    ASSERT_EQ(got.mesh.normals.size(), 12u);
    EXPECT_FLOAT_EQ(got.mesh.normals[2], 1.0f); // the flat square faces +z
}

// Cut after any block, or a block of more than the header said: no mesh.
TEST(ImportPipe, AStreamCutShortOrOverfullIsRefused) {
    for (std::size_t blocks = 0; blocks < 5; ++blocks) {
        const Received got = Through([blocks](int out) { SendStreamed(out, blocks); });
        EXPECT_FALSE(got.read) << "cut after " << blocks << " blocks";
    }
    const Received over = Through([](int out) { SendStreamed(out, 99, true); });
    EXPECT_FALSE(over.read);
    EXPECT_EQ(over.why, "the importer sent more than it said it would");
}

// An index past the vertices, caught as its block comes; an error half way.
TEST(ImportPipe, AStreamedIndexOutOfRangeOrFailureIsRefused) {
    const Received bad = Through([](int out) {
        MeshStream stream(out, "");
        MeshShape shape;
        shape.vertices = 3;
        shape.indices = 3;
        const float places[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const std::uint8_t colours[9] = {};
        const std::uint32_t indices[] = {0, 1, 7};
        stream.Begin(shape, NormalsMade, "") && stream.Places(places, 3) && stream.Colours(colours, 3) &&
            stream.Triangles(indices, 1) && stream.End();
    });
    EXPECT_FALSE(bad.read);
    EXPECT_EQ(bad.why, "triangle 0 names vertex 7, and there are 3");
    const Received failed = Through([](int out) {
        MeshStream stream(out, "");
        MeshShape shape;
        shape.vertices = 3;
        const float places[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        stream.Begin(shape, NormalsAsSent, "") && stream.Places(places, 3) && stream.Fail("it is cut short");
    });
    EXPECT_FALSE(failed.read);
    EXPECT_EQ(failed.why, "it is cut short");
}
