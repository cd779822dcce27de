// A model's mesh checked, placed, cut into chunks, and which chunks a
// tile's frustum keeps, without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>

#include "camera/frustum.h"
#include "model/chunks.h"
#include "model/mesh.h"

namespace {

// One right triangle with legs of 1 along x and y, flat in z. Its arrays agree (nine floats of
// position, nine of normal, nine colour values, indices 0 to 2), so it passes CheckMesh as it
// stands and a test can spoil one thing at a time.
Mesh Triangle(float x0, float y0, float z0) {
    Mesh m;
    m.positions = {x0, y0, z0, x0 + 1, y0, z0, x0, y0 + 1, z0};
    m.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    m.colours = {255, 0, 0, 255, 0, 0, 255, 0, 0};
    m.indices = {0, 1, 2};
    return m;
}

TEST(Mesh, WhatCannotBeDrawnSaysWhy) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Mesh none; // (a mesh of vertices and no triangles is a cloud of points)
    Mesh notANumber = Triangle(0, 0, 0);
    // Element 4 is the y of vertex 1, since 4 / 3 is 1 with 1 left over; the expected message
    // names that vertex.
    notANumber.positions[4] = nan;
    Mesh infinite = Triangle(0, 0, 0);
    infinite.positions[6] = -inf;
    Mesh badIndex = Triangle(0, 0, 0);
    // Three vertices allow indices 0 to 2, so 3 is the smallest that is out of range.
    badIndex.indices[2] = 3;
    Mesh mismatched = Triangle(0, 0, 0);
    mismatched.colours.pop_back();
    const struct {
        const Mesh *mesh;
        const char *said;
    } cases[] = {
        {&none, "it has no triangles and no points"},
        {&notANumber, "vertex 1 has a coordinate that is not a finite number"},
        {&infinite, "vertex 2 has a coordinate that is not a finite number"},
        {&badIndex, "triangle 0 names vertex 3, and there are 3"},
        {&mismatched, "its arrays do not match"},
    };
    for (const auto &c : cases) {
        // A fresh string for each case, so a message left by the case before cannot satisfy this
        // one.
        std::string error;
        EXPECT_FALSE(CheckMesh(*c.mesh, &error)) << c.said;
        // rfind from position 0 can match only at the start, so this tests a prefix: the message
        // may go on after the expected words.
        EXPECT_EQ(error.rfind(c.said, 0), 0u) << error;
    }
    std::string error;
    EXPECT_TRUE(CheckMesh(Triangle(0, 0, 0), &error)) << error;
}

// Triangles by their corners, x y z each; the normals and colours what CheckMesh takes.
Mesh Triangles(std::initializer_list<std::array<float, 9>> corners) {
    Mesh m;
    for (const auto &t : corners) {
        for (int k = 0; k < 3; ++k) {
            m.positions.insert(m.positions.end(), {t[3 * k], t[3 * k + 1], t[3 * k + 2]});
            m.normals.insert(m.normals.end(), {0, 0, 1});
            m.colours.insert(m.colours.end(), {255, 255, 255});
            // The size is read before the push, so the indices run 0, 1, 2, 3 and on, and no two
            // triangles share a vertex even where their corners coincide.
            m.indices.push_back(static_cast<std::uint32_t>(m.indices.size()));
        }
    }
    return m;
}

TEST(Mesh, NothingToShowUnlessSomeTriangleHasAnArea) {
    // In float, big * big would be 1e76, past the largest value of about 3.4e38, and tiny * tiny
    // would be 1e-60, below the least one. 3 * big is still finite, so these coordinates are not
    // refused for being infinite.
    const float big = 1e38f, tiny = 1e-30f, least = std::numeric_limits<float>::denorm_min();
    Mesh shared = Triangles({{0, 0, 0, 1, 0, 0, 0, 1, 0}});
    // The three positions still span a proper triangle; only the indices make both triangles flat,
    // so the check has to follow the indices.
    shared.indices = {0, 1, 1, 2, 2, 2}; // two corners the same, then all three
    const struct {
        const char *what;
        Mesh mesh;
        bool shown;
    } cases[] = {
        {"a unit triangle", Triangles({{0, 0, 0, 1, 0, 0, 0, 1, 0}}), true},
        {"three corners at one point", Triangles({{3, 4, 5, 3, 4, 5, 3, 4, 5}}), false},
        {"two corners at one point", Triangles({{0, 0, 0, 0, 0, 0, 1, 2, 3}}), false},
        {"three corners on a line", Triangles({{0, 0, 0, 1, 1, 1, 3, 3, 3}}), false},
        {"corners on a line along z", Triangles({{0, 0, -1, 0, 0, 5, 0, 0, 2}}), false},
        {"indices naming one vertex twice, and once thrice", shared, false},
        {"every triangle flat but the last",
         Triangles({{0, 0, 0, 1, 0, 0, 2, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 0, 0, 0, 1}}),
         true},
        // Where float products overflow or underflow to zero.
        {"a triangle 1e38 across", Triangles({{0, 0, 0, 3 * big, big, 0, big, 3 * big, 0}}), true},
        {"a triangle 1e-30 across", Triangles({{0, 0, 0, tiny, 0, 0, 0, 0, tiny}}), true},
        {"a triangle of the least floats", Triangles({{0, 0, 0, least, 0, 0, 0, least, 0}}), true},
        {"huge corners on a line", Triangles({{-big, -big, -big, 0, 0, 0, big, big, big}}), false},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_EQ(CheckMesh(c.mesh, &error), c.shown) << c.what << ": " << error;
        if (!c.shown) {
            EXPECT_EQ(error, "nothing to show: every triangle has zero area") << c.what;
        }
    }
}

TEST(Mesh, PlacedCentredWithItsLargestSideFour) {
    Mesh m = Triangle(10, 20, 30); // 1 x 1 x 0 from (10, 20, 30)
    // The corners now span 1 x 1 x 2, so the scale is 4 / 2 = 2, which gives the sides of 4 in z
    // and 2 in x expected below.
    m.positions[2] = 28;           // and 2 deep
    PlaceMesh(&m);
    float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
    for (size_t i = 0; i < m.positions.size(); ++i) {
        low[i % 3] = std::min(low[i % 3], m.positions[i]);
        high[i % 3] = std::max(high[i % 3], m.positions[i]);
    }
    EXPECT_FLOAT_EQ(high[2] - low[2], 4.0f);
    EXPECT_FLOAT_EQ(high[0] - low[0], 2.0f);
    for (int a = 0; a < 3; ++a) {
        // Low and high cancel when the middle of the box lies at 0 on that axis.
        EXPECT_NEAR(low[a] + high[a], 0.0f, 1e-6f) << "axis " << a;
    }
}

// Many small triangles scattered over a 4 x 4 x 4 box.
Mesh Scattered(int triangles) {
    // The seed is fixed, so a failure comes back with the same mesh on the next run.
    std::mt19937 random(7);
    // Starts stop at 1.9 because the legs add up to 0.1, which keeps the far corners within 2.
    std::uniform_real_distribution<float> at(-2.0f, 1.9f);
    Mesh m;
    for (int t = 0; t < triangles; ++t) {
        const float x = at(random), y = at(random), z = at(random);
        const float v[9] = {x, y, z, x + 0.1f, y, z, x, y + 0.1f, z + 0.05f};
        m.positions.insert(m.positions.end(), v, v + 9);
        for (int k = 0; k < 3; ++k) {
            m.indices.push_back(static_cast<std::uint32_t>(3 * t + k));
            m.normals.insert(m.normals.end(), {0, 0, 1});
            m.colours.insert(m.colours.end(), {1, 2, 3});
        }
    }
    return m;
}

// The triangles as their corners' positions, in order.
std::vector<std::array<float, 9>> Corners(const Mesh &m) {
    // Positions are compared rather than indices, and the list is sorted, so renumbered vertices
    // and reordered triangles compare equal. The order of corners inside a triangle still counts.
    std::vector<std::array<float, 9>> all;
    for (size_t t = 0; t < m.Triangles(); ++t) {
        std::array<float, 9> corners;
        for (int k = 0; k < 3; ++k) {
            std::copy_n(&m.positions[3 * m.indices[3 * t + k]], 3, &corners[3 * k]);
        }
        all.push_back(corners);
    }
    std::sort(all.begin(), all.end());
    return all;
}

TEST(Chunks, EveryTriangleOnceInAChunkWhoseBoxHoldsItAndWhoseVerticesAreItsOwn) {
    Mesh m = Scattered(20000);
    // Taken first, because CutIntoChunks rearranges the mesh it is given.
    const auto before = Corners(m);
    const std::vector<Chunk> chunks = CutIntoChunks(&m, 500);
    EXPECT_GT(chunks.size(), 8u);
    std::string error;
    EXPECT_TRUE(CheckMesh(m, &error)) << error;
    EXPECT_EQ(Corners(m), before) << "the same triangles";
    size_t next = 0;
    std::uint32_t blockEnd = 0;
    for (const Chunk &c : chunks) {
        EXPECT_EQ(c.first, next) << "chunks follow each other";
        next = c.first + c.count;
        std::uint32_t low = UINT32_MAX, high = 0;
        // first and count are in triangles, so the index range is three times each.
        for (size_t i = 3 * c.first; i < 3 * (c.first + c.count); ++i) {
            low = std::min(low, m.indices[i]);
            high = std::max(high, m.indices[i]);
            const float *v = &m.positions[3 * m.indices[i]];
            for (int a = 0; a < 3; ++a) {
                ASSERT_GE(v[a], c.box.low[a]);
                ASSERT_LE(v[a], c.box.high[a]);
            }
        }
        EXPECT_EQ(low, blockEnd) << "a chunk's vertices are a block of its own, after the one before";
        // One past the highest vertex used: if a chunk uses 0 to 899, the next must start at 900.
        blockEnd = high + 1;
    }
    EXPECT_EQ(next, 20000u);
    EXPECT_EQ(blockEnd, m.Vertices());
}

// A column-major glFrustum matrix, and a modelview that moves by -5 in z.
void Matrices(const Frustum &f, double p[16], double m[16]) {
    for (int i = 0; i < 16; ++i) {
        p[i] = m[i] = 0;
    }
    p[0] = 2 * f.zNear / (f.right - f.left);
    p[5] = 2 * f.zNear / (f.top - f.bottom);
    // These two terms are zero only for a frustum centred on the axis; a tile off to one side
    // needs them.
    p[8] = (f.right + f.left) / (f.right - f.left);
    p[9] = (f.top + f.bottom) / (f.top - f.bottom);
    p[10] = -(f.zFar + f.zNear) / (f.zFar - f.zNear);
    // Makes clip w equal to minus eye z, the distance ahead of the eye.
    p[11] = -1;
    p[14] = -2 * f.zFar * f.zNear / (f.zFar - f.zNear);
    m[0] = m[5] = m[10] = m[15] = 1;
    // The scattered box, -2 to 2 in z, comes to lie between -7 and -3, wholly in front of the eye.
    m[14] = -5;
}

// Whether the point is inside the frustum, from its clip coordinates.
bool Inside(const double p[16], const double m[16], const float v[3]) {
    double eye[4], clip[4];
    for (int r = 0; r < 4; ++r) {
        eye[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r];
    }
    for (int r = 0; r < 4; ++r) {
        clip[r] = p[r] * eye[0] + p[4 + r] * eye[1] + p[8 + r] * eye[2] + p[12 + r] * eye[3];
    }
    // Comparing with w avoids a division, and also rejects points behind the eye: their w is
    // negative, and no absolute value is below that. A point exactly on a plane counts as inside.
    return std::fabs(clip[0]) <= clip[3] && std::fabs(clip[1]) <= clip[3] && std::fabs(clip[2]) <= clip[3];
}

TEST(Chunks, ATileKeepsEveryChunkWithAVertexInItsFrustumAndLeavesOutTheRest) {
    Mesh m = Scattered(20000);
    const std::vector<Chunk> chunks = CutIntoChunks(&m, 200);
    for (float angle : {3.0f, 40.0f, 90.0f, 178.0f}) {
        const std::array<Frustum, 6> tiles = TileFrustums(angle);
        size_t keptInAll = 0;
        for (int n = 0; n < 6; ++n) {
            double p[16], mv[16];
            Matrices(tiles[n], p, mv);
            const std::array<Plane, 6> planes = FrustumPlanes(p, mv);
            for (const Chunk &c : chunks) {
                const bool kept = !Outside(planes, c.box);
                keptInAll += kept;
                bool seen = false;
                for (size_t i = 3 * c.first; i < 3 * (c.first + c.count) && !seen; ++i) {
                    seen = Inside(p, mv, &m.positions[3 * m.indices[i]]);
                }
                // The test goes one way only. A chunk may be kept with no vertex inside, as a
                // triangle can cross a tile with all its corners outside it; dropping one that has
                // a vertex inside would leave a hole.
                ASSERT_TRUE(kept || !seen) << "a chunk with a vertex in tile " << n + 1 << " at " << angle;
            }
        }
        // keptInAll counts pairs of chunk and tile, so dividing by the number of chunks gives the
        // tiles that draw an average chunk.
        if (angle == 90.0f) {
            // Each chunk in about one tile, not six.
            EXPECT_LT(double(keptInAll) / chunks.size(), 2.0);
        }
    }
}

} // namespace
