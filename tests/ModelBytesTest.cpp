// A model's bytes, without a window: made models (with levels, with
// textures, a cloud of points) come back from their bytes array for array,
// by the one buffer of a file and by the sections as the cluster sends them;
// the bytes are laid out as a file would map them; and damaged bytes are
// refused, each with its reason, never read past their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/model_bytes.h"
#include "tests/sphere_mesh.h"

namespace {

Mesh Sphere(int rows, int columns, bool textured) {
    return BumpySphere(rows, columns, textured);
}

// The seed is fixed, so each run gets the same points. There are no indices, which leaves the mesh
// a cloud, and the red of the colours wraps round after 255.
Mesh Cloud(std::size_t points) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    Mesh m;
    for (std::size_t k = 0; k < points; ++k) {
        m.positions.insert(m.positions.end(), {unit(random), unit(random), 0.2f * unit(random)});
        m.colours.insert(m.colours.end(), {std::uint8_t(k), 9, 99});
    }
    return m;
}

// A failure to make the levels is reported here but does not stop the caller, which gets the model
// all the same. The up is set last, for ExpectSame to find again after the bytes have been read.
Model Made(Mesh mesh, bool levels) {
    Model model = MakeModel(std::move(mesh), 64);
    if (levels) {
        EXPECT_TRUE(MakeModelLevels(&model, 1));
    }
    model.up = Up::MinusZ;
    return model;
}

// A sample holds a function and not a model, so that a model is built only when a test asks for
// it.
struct Sample {
    const char *what;
    std::function<Model()> make;
};
// The order matters: other tests take Samples[1] by its index and need it to have both textures
// and levels.
const Sample Samples[] = {
    {"a sphere with levels", [] { return Made(Sphere(60, 120, false), true); }},
    {"a textured sphere with levels", [] { return Made(Sphere(60, 120, true), true); }},
    {"a cloud with levels", [] { return Made(Cloud(30000), true); }},
    {"a sphere without levels", [] { return Made(Sphere(20, 40, false), false); }},
};

// Compares memory and not values, so the element types need no operator==, and floats must agree
// to the bit: 0.0 and -0.0 differ here. The test for empty comes first because data() of an empty
// vector may be null, which memcmp must not be given.
template <typename T> bool SameBytes(const std::vector<T> &a, const std::vector<T> &b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Every array and number of the model that its bytes carry, the pixels if asked.
void ExpectSame(const Model &a, const Model &b, bool pixels) {
    EXPECT_TRUE(SameBytes(a.mesh.positions, b.mesh.positions));
    EXPECT_TRUE(SameBytes(a.mesh.normals, b.mesh.normals));
    EXPECT_TRUE(SameBytes(a.mesh.colours, b.mesh.colours));
    EXPECT_TRUE(SameBytes(a.mesh.texcoords, b.mesh.texcoords));
    EXPECT_TRUE(SameBytes(a.mesh.indices, b.mesh.indices));
    EXPECT_TRUE(SameBytes(a.mesh.parts, b.mesh.parts));
    // An ASSERT, since the loop below indexes both lists by the length of the first. It leaves
    // only this function; the calling test goes on.
    ASSERT_EQ(a.mesh.textures.size(), b.mesh.textures.size());
    for (std::size_t t = 0; t < a.mesh.textures.size(); ++t) {
        EXPECT_EQ(a.mesh.textures[t].width, b.mesh.textures[t].width);
        EXPECT_EQ(a.mesh.textures[t].height, b.mesh.textures[t].height);
        // Without pixels a texture keeps its width and height, but its rgb must come back empty.
        EXPECT_EQ(b.mesh.textures[t].rgb, pixels ? a.mesh.textures[t].rgb : std::vector<std::uint8_t>());
    }
    EXPECT_TRUE(SameBytes(a.chunks, b.chunks));
    EXPECT_TRUE(SameBytes(a.levels.nodes, b.levels.nodes));
    EXPECT_TRUE(SameBytes(a.levels.all, b.levels.all));
    EXPECT_TRUE(SameBytes(a.levels.roots, b.levels.roots));
    EXPECT_TRUE(SameBytes(a.levels.shortIndices, b.levels.shortIndices));
    EXPECT_TRUE(SameBytes(a.levels.longIndices, b.levels.longIndices));
    // Equal without tolerance: the numbers are carried as bytes and never computed again.
    EXPECT_EQ(a.radius, b.radius);
    EXPECT_EQ(a.detail, b.detail);
    EXPECT_EQ(a.up, b.up);
}

TEST(ModelBytes, MadeModelsComeBackArrayForArray) {
    for (const Sample &sample : Samples) {
        const Model model = sample.make();
        for (const bool pixels : {true, false}) {
            SCOPED_TRACE(std::string(sample.what) + (pixels ? ", with pixels" : ", without pixels"));
            // By one buffer, as a file would hold it.
            const std::vector<std::uint8_t> bytes = ModelBytes(model, pixels);
            Model back;
            std::string error;
            ASSERT_TRUE(ModelFromBytes(bytes.data(), bytes.size(), &back, &error)) << error;
            ExpectSame(model, back, pixels);
            if (pixels) {
                // Only asked with pixels: a model read without them has empty textures and could
                // not give the full bytes again.
                EXPECT_EQ(ModelBytes(back, true), bytes) << "the same bytes again, to the last";
            }
            // By the header and the sections, as the cluster sends them.
            const ModelHeader header = HeaderOf(model, pixels);
            Model sent;
            // SizeModel gives the arrays of sent their lengths from the header alone. It has to
            // come before ModelSections is asked for sent, whose pointers lead into those arrays.
            ASSERT_TRUE(SizeModel(header, &sent, &error)) << error;
            // ModelSections takes a model it may write to, since the same call serves the
            // receiving side; here the source is only read.
            Model &source = const_cast<Model &>(model);
            const auto from = ModelSections(&source, pixels);
            const auto to = ModelSections(&sent, pixels);
            ASSERT_EQ(from.size(), to.size());
            for (std::size_t s = 0; s < from.size(); ++s) {
                // The copy below takes its length from the source, so a shorter target would be
                // written past its end.
                ASSERT_EQ(from[s].second, to[s].second) << "section " << s;
                // An empty section may have a null pointer, which memcpy must not be given even
                // for 0 bytes.
                if (from[s].second > 0) {
                    std::memcpy(to[s].first, from[s].first, from[s].second);
                }
            }
            // ModelFromBytes checks what it reads, but these sections were copied straight into
            // place, so the receiver has to ask for the check itself once all have arrived.
            EXPECT_TRUE(ModelIsSound(sent, &error)) << error;
            ExpectSame(model, sent, pixels);
        }
    }
}

// The form a file maps: a header of fixed size, each section at a multiple
// of 64 after the one before, the gaps zero; the coarse levels first.
TEST(ModelBytes, TheSectionsAreAlignedInOrderAndTheCoarseLevelsFirst) {
    const Model model = Samples[1].make();
    const std::vector<std::uint8_t> bytes = ModelBytes(model, true);
    ModelHeader header;
    // Copied out rather than pointed at, so that the header can be used as an object of its own.
    std::memcpy(&header, bytes.data(), sizeof header);
    // Eight bytes are compared, so the zero that ends the string is part of the mark.
    EXPECT_EQ(std::memcmp(header.magic, "TWMODEL", 8), 0);
    EXPECT_EQ(header.size, bytes.size());
    const auto sections = ModelSections(const_cast<Model *>(&model), true);
    // The end of what has been seen so far. The three checks in the loop leave each offset one
    // possible value: after an end at 130 the section must start at 192, being a multiple of 64,
    // at least 130 and below 194.
    std::uint64_t end = sizeof header;
    for (int s = 0; s < SectionCount; ++s) {
        SCOPED_TRACE("section " + std::to_string(s));
        EXPECT_EQ(header.offsets[s] % 64, 0u);
        EXPECT_GE(header.offsets[s], end);
        EXPECT_LT(header.offsets[s], end + 64);
        // An ASSERT, so that a gap filled with rubbish is reported once and not for each of its
        // bytes.
        for (std::uint64_t gap = end; gap < header.offsets[s]; ++gap) {
            ASSERT_EQ(bytes[gap], 0) << "a gap's byte " << gap;
        }
        // Sections before the pixels have their size in the list. The pixels are taken as all that
        // is left of the bytes, whatever the number of textures.
        end = header.offsets[s] + (s < PixelsSection ? sections[s].second : bytes.size() - header.offsets[s]);
    }
    EXPECT_EQ(end, bytes.size());
    EXPECT_LT(header.offsets[RootsSection], header.offsets[ChunksSection]);
    EXPECT_LT(header.offsets[ShortIndicesSection], header.offsets[PositionsSection]);

    // Each node's levels, and their indices, together; from the roots down.
    const Levels &levels = model.levels;
    // -1 marks a node not reached from a root; the ASSERT_GE below then shows that none was left
    // out.
    std::vector<int> depth(levels.nodes.size(), -1);
    // A std::function, because the lambda has to call itself. The children of a node stand side by
    // side from firstChild on, and a node with no children ends the descent.
    std::function<void(std::uint32_t, int)> down = [&](std::uint32_t n, int d) {
        depth[n] = d;
        for (std::uint32_t c = levels.nodes[n].firstChild;
             c < levels.nodes[n].firstChild + levels.nodes[n].children; ++c) {
            down(c, d + 1);
        }
    };
    for (const std::uint32_t root : levels.roots) {
        down(root, 0);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byLevel; // first level, depth
    for (std::size_t n = 0; n < levels.nodes.size(); ++n) {
        const LevelNode &node = levels.nodes[n];
        ASSERT_GE(depth[n], 0);
        // A node without levels has no place in the order of the levels.
        if (node.levelCount == 0) {
            continue;
        }
        byLevel.push_back({node.firstLevel, static_cast<std::uint32_t>(depth[n])});
        const Level *own = levels.Of(node);
        for (std::uint32_t l = 1; l < node.levelCount; ++l) {
            // A level's first counts indices and its count counts triangles, hence the 3: a level
            // of 10 triangles at index 300 must be followed by one at index 330.
            EXPECT_EQ(own[l].first, own[l - 1].first + 3 * own[l - 1].count) << "a node's indices together";
        }
    }
    // Sorted by first level, the order in which they are stored. The depths beside them must then
    // never fall from one pair to the next, which the loop below checks.
    std::sort(byLevel.begin(), byLevel.end());
    ASSERT_FALSE(byLevel.empty());
    EXPECT_EQ(byLevel.front().second, 0u) << "a root's levels first";
    // The deepest levels must lie at depth 2 or more; a flat tree would pass the order check
    // without showing much.
    EXPECT_GT(byLevel.back().second, 1u) << "groups of groups";
    for (std::size_t k = 1; k < byLevel.size(); ++k) {
        EXPECT_LE(byLevel[k - 1].second, byLevel[k].second)
            << "no finer node's levels before a coarser one's";
    }
}

// The bytes of a textured model with levels, each damaged one way: each
// refused with its reason, the model's arrays never read or written past.
struct Damage {
    const char *what;
    // Gets the bytes and a copy of their header. A change to the header reaches the bytes only
    // when the loop below writes it back.
    std::function<void(std::vector<std::uint8_t> &, ModelHeader &)> damage;
    // A piece of the expected message, not the whole of it.
    const char *reason;
};

// The k-th element of a section, to be overwritten in place. It goes by the offsets of the header
// passed in, so a damage that uses it must leave those offsets as they were.
template <typename T>
T &In(std::vector<std::uint8_t> &bytes, const ModelHeader &header, int section, std::size_t k) {
    return *reinterpret_cast<T *>(bytes.data() + header.offsets[section] + k * sizeof(T));
}

TEST(ModelBytes, DamagedBytesAreRefusedEachWithItsReason) {
    const Model model = Samples[1].make();
    const std::vector<std::uint8_t> sound = ModelBytes(model, true);
    ModelHeader h;
    std::memcpy(&h, sound.data(), sizeof h);
    // The last damage overwrites the levels' indices; with none of them it would change nothing
    // and the bytes would be accepted.
    ASSERT_GT(h.longIndices + h.shortIndices, 0u);
    // The damages to a group need a node with children, and a root of this model is one.
    const std::uint32_t group = model.levels.roots[0];
    ASSERT_GT(model.levels.nodes[group].children, 0u);
    using Bytes = std::vector<std::uint8_t>;
    const Damage damages[] = {
        {"another mark", [](Bytes &, ModelHeader &x) { x.magic[0] = 'X'; }, "not a model's bytes"},
        {"another version", [](Bytes &, ModelHeader &x) { x.version = 2; },
         "version 2, and this wall reads 1"},
        {"cut short by a byte", [](Bytes &b, ModelHeader &) { b.pop_back(); }, "cut short"},
        {"cut within the header", [](Bytes &b, ModelHeader &) { b.resize(100); },
         "shorter than a model's header"},
        {"a count past the end", [](Bytes &, ModelHeader &x) { x.nodes += 1; }, "not where its counts put"},
        {"an offset moved", [](Bytes &, ModelHeader &x) { x.offsets[ChunksSection] += 64; },
         "not where its counts put"},
        {"a size past the end", [](Bytes &, ModelHeader &x) { x.size += 64; }, "not where its counts put"},
        {"no chunks", [](Bytes &, ModelHeader &x) { x.chunks = 0; }, "chunks and levels do not match"},
        {"more roots than nodes", [](Bytes &, ModelHeader &x) { x.roots = x.nodes + 1; },
         "chunks and levels do not match"},
        {"normals for fewer vertices", [](Bytes &, ModelHeader &x) { x.shape.normals -= 1; },
         "its arrays do not match"},
        {"a texture of no pixels", [](Bytes &, ModelHeader &x) { x.sides[1] = 0; }, "its texture 0 is 8x0"},
        {"too many textures", [](Bytes &, ModelHeader &x) { x.shape.textures = MaxTextures + 1; },
         "header does not match"},
        {"a detail that is no number", [](Bytes &, ModelHeader &x) { x.detail = NAN; },
         "radius, detail or up"},
        {"an up that is none", [](Bytes &, ModelHeader &x) { x.up = 6; }, "radius, detail or up"},
        {"a triangle's vertex past the mesh",
         [](Bytes &b, ModelHeader &x) {
             // Vertices count from 0, so their number is the first index that is out of range.
             // Element 4 belongs to the second triangle, so a check of the first alone would miss
             // it.
             In<std::uint32_t>(b, x, IndicesSection, 4) = std::uint32_t(x.shape.vertices);
         },
         "names vertex"},
        {"a part's texture past the textures",
         [](Bytes &b, ModelHeader &x) { In<Part>(b, x, PartsSection, 1).texture = 2; },
         "a part names texture 2"},
        {"a chunk past the triangles",
         [](Bytes &b, ModelHeader &x) { In<Chunk>(b, x, ChunksSection, 0).count = x.shape.indices; },
         "chunk 0"},
        {"a chunk's vertices past the mesh",
         [](Bytes &b, ModelHeader &x) { In<Chunk>(b, x, ChunksSection, 3).firstVertex = ~0u; }, "chunk 3"},
        {"a root past the nodes",
         [](Bytes &b, ModelHeader &x) { In<std::uint32_t>(b, x, RootsSection, 0) = std::uint32_t(x.nodes); },
         "a root names node"},
        {"a group its own child",
         [group](Bytes &b, ModelHeader &x) { In<LevelNode>(b, x, NodesSection, group).firstChild = group; },
         "names a chunk or children"},
        {"a leaf of no chunk",
         [](Bytes &b, ModelHeader &x) {
             // As with vertices, the number of chunks is the first chunk that does not exist.
             In<LevelNode>(b, x, NodesSection, 0).chunk = std::int32_t(x.chunks);
         },
         "names a chunk or children"},
        {"a node's texture past the textures",
         [](Bytes &b, ModelHeader &x) { In<LevelNode>(b, x, NodesSection, 0).texture = 5; },
         "past the mesh's arrays or textures"},
        {"a node's levels past the levels",
         [group](Bytes &b, ModelHeader &x) { In<LevelNode>(b, x, NodesSection, group).levelCount = ~0u; },
         "levels are past the levels"},
        {"a level past the indices",
         [](Bytes &b, ModelHeader &x) {
             // The level now starts where the indices of both widths end, so its first triangle is
             // already past them.
             In<Level>(b, x, LevelsSection, 0).first = std::uint32_t(x.shortIndices + x.longIndices);
         },
         "past the indices"},
        {"a level's index past its node's vertices",
         [](Bytes &b, ModelHeader &x) {
             // Both widths are filled with their greatest value, so that the damage is met
             // whichever of the two a node's levels use.
             for (std::uint64_t k = 0; k < x.shortIndices; ++k) {
                 In<std::uint16_t>(b, x, ShortIndicesSection, k) = 65535;
             }
             for (std::uint64_t k = 0; k < x.longIndices; ++k) {
                 In<std::uint32_t>(b, x, LongIndicesSection, k) = ~0u;
             }
         },
         "names vertex"},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        Bytes bytes = sound;
        ModelHeader header = h;
        d.damage(bytes, header);
        // Written back only if changed. The damages that shorten the bytes leave the header alone,
        // and must: after the cut to 100 bytes, copying a whole header in would run past the
        // vector's end.
        if (std::memcmp(&header, &h, sizeof h) != 0) {
            std::memcpy(bytes.data(), &header, sizeof header);
        }
        // A copy of exactly its size, so that a read past its end is caught
        // under the sanitizer.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
        // A vector that was cut keeps its capacity, so a read just past its size would still fall
        // within its own memory and go unnoticed.
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        Model back;
        std::string error;
        EXPECT_FALSE(ModelFromBytes(exact.get(), bytes.size(), &back, &error));
        EXPECT_NE(error.find(d.reason), std::string::npos) << error;
    }
    // The counterpart to the damages: the same bytes untouched are accepted, so each refusal above
    // is due to its damage.
    Model back;
    std::string error;
    EXPECT_TRUE(ModelFromBytes(sound.data(), sound.size(), &back, &error)) << "the sound bytes: " << error;
}

} // namespace
