// A model made to be shown, as bytes: what one process of the cluster sends
// the others, and the form that a file of made models would map as it is.
// A header of fixed size, then each array of the model in a section of its
// own at an offset from the start (never a pointer), each offset a multiple
// of 64; every number little-endian, as the machines that run the wall are.
// The coarse first: the roots, the tree's nodes and their levels, and the
// levels' indices (the roots' first, then down the tree, each node's
// together: MakeLevels), then the chunks and the mesh, the textures' pixels
// last. Pure: no window, no GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/model.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the model's bytes are little-endian, as the host's");

const std::uint32_t ModelBytesVersion = 1;

// The sections, in their order in the bytes.
enum ModelSection {
    RootsSection,
    NodesSection,
    LevelsSection,
    ShortIndicesSection,
    LongIndicesSection,
    ChunksSection,
    PositionsSection,
    NormalsSection,
    ColoursSection,
    TexcoordsSection,
    IndicesSection,
    PartsSection,
    PixelsSection, // every texture's pixels, one after the other: only with pixels
    SectionCount
};

struct ModelHeader {
    char magic[8];         // "TWMODEL" and a zero
    std::uint32_t version; // ModelBytesVersion
    std::uint32_t pixels;  // 1: the textures' pixels follow; 0: only their sizes
    std::uint64_t size;    // of the header and the sections, their gaps with them
    MeshShape shape;       // the mesh's counts (model/mesh.h)
    std::uint64_t chunks, nodes, levels, roots, shortIndices, longIndices;
    std::uint64_t offsets[SectionCount]; // from the first byte of the header
    double radius, detail;
    std::uint32_t up;
    std::uint32_t unused;                 // (every byte of a header is a field's)
    std::uint32_t sides[2 * MaxTextures]; // width, height of each texture; zero beyond them
};
static_assert(std::is_trivially_copyable_v<ModelHeader>);
static_assert(sizeof(ModelHeader) == 8 + 2 * 4 + 8 + sizeof(MeshShape) + 6 * 8 + SectionCount * 8 + 2 * 8 +
                                         2 * 4 + 2 * MaxTextures * 4,
              "a header has no padding");

// The header of the model's bytes, with or without the textures' pixels.
ModelHeader HeaderOf(const Model &model, bool pixels);
// Whether a header that came from elsewhere is sound (magic, version, counts
// and offsets within limits, the mesh's as ShapeFits checks it); if so the model's
// arrays are sized to it (textures' sizes set; without pixels, their rgb
// left empty) and its scalar fields set from it.
bool SizeModel(const ModelHeader &header, Model *model, std::string *error);
// The sections after the header, in order, as spans of the model's own
// arrays: to send or to fill. Without pixels, none for the textures.
std::vector<std::pair<void *, std::size_t>> ModelSections(Model *model, bool pixels);
// After the sections are filled from elsewhere: every index and range in
// bounds (chunks' and nodes' vertex blocks within the mesh, levels' index
// ranges within the index arrays, node children and roots within the nodes,
// texture indices within the textures); false and why, if not.
bool ModelIsSound(const Model &model, std::string *error);
// All in one buffer, header then the sections at their offsets, the gaps
// between them zero (for a file, and for tests).
std::vector<std::uint8_t> ModelBytes(const Model &model, bool pixels);
// The model of such bytes, if they are sound; false and why, if not.
bool ModelFromBytes(const std::uint8_t *bytes, std::size_t size, Model *model, std::string *error);
