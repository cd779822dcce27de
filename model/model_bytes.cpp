// A model as bytes, and back.
#include "model/model_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Lays a model out as one header and a run of aligned sections, and rebuilds a model from them.
// Going out, HeaderOf counts the arrays and places the sections, and ModelSections gives the spans
// that ModelBytes copies behind the header. Coming in, the order matters: the header is checked
// first, SizeModel then sizes the arrays, the spans are filled, and ModelIsSound goes through the
// filled contents last. ModelFromBytes runs those steps over one buffer. Both ways share Lay, so
// an offset follows from the counts alone.
const char Magic[8] = {'T', 'W', 'M', 'O', 'D', 'E', 'L', '\0'};

// The most of each array beside the mesh's: a chunk for each triangle (or
// point) at most, fewer nodes than twice the chunks (a group has two
// children at least), a node's levels each about half the one before, and
// indices that a level's first, 32 bits, can name.
const std::uint64_t MostLevelsOfNode = 64;
const std::uint64_t MostIndices = UINT32_MAX;

// Adding 63 and clearing the low six bits rounds up to a multiple of 64: 1 gives 64, 64 stays 64,
// 65 gives 128.
std::uint64_t Aligned(std::uint64_t at) {
    return (at + 63) & ~std::uint64_t(63);
}

// Reads two sides per texture from the header's fixed array, so shape.textures must be at most
// MaxTextures.
std::uint64_t PixelBytes(const ModelHeader &header) {
    std::uint64_t bytes = 0;
    for (std::uint64_t t = 0; t < header.shape.textures; ++t) {
        // One side is widened first so that the product is made in 64 bits; a 4 by 2 image adds 24
        // bytes, as its rows have no padding.
        bytes += 3 * std::uint64_t(header.sides[2 * t]) * header.sides[2 * t + 1];
    }
    return bytes;
}

// The bytes of each section, of a header whose counts are within the limits.
void SectionBytes(const ModelHeader &h, std::uint64_t bytes[SectionCount]) {
    bytes[RootsSection] = h.roots * sizeof(std::uint32_t);
    bytes[NodesSection] = h.nodes * sizeof(LevelNode);
    bytes[LevelsSection] = h.levels * sizeof(Level);
    bytes[ShortIndicesSection] = h.shortIndices * sizeof(std::uint16_t);
    bytes[LongIndicesSection] = h.longIndices * sizeof(std::uint32_t);
    bytes[ChunksSection] = h.chunks * sizeof(Chunk);
    // Vertices, normals and texcoords count whole vertices, hence the 3 or 2 numbers for each;
    // indices further down counts single indices and takes no such factor.
    bytes[PositionsSection] = 3 * h.shape.vertices * sizeof(float);
    bytes[NormalsSection] = 3 * h.shape.normals * sizeof(float);
    // Colours have no count of their own in the shape: there is one r, g, b for each vertex.
    bytes[ColoursSection] = 3 * h.shape.vertices;
    bytes[TexcoordsSection] = 2 * h.shape.texcoords * sizeof(float);
    bytes[IndicesSection] = h.shape.indices * sizeof(std::uint32_t);
    bytes[PartsSection] = h.shape.parts * sizeof(Part);
    // Without pixels the section is empty, though the sides in the header still tell how large the
    // images are.
    bytes[PixelsSection] = h.pixels != 0 ? PixelBytes(h) : 0;
}

// Each section at the first multiple of 64 after the one before; the size
// of all, to the last section's end.
std::uint64_t Lay(const ModelHeader &header, std::uint64_t offsets[SectionCount]) {
    std::uint64_t bytes[SectionCount];
    SectionBytes(header, bytes);
    std::uint64_t at = sizeof(ModelHeader);
    // The header takes 33016 bytes, so the first section starts at 33024. Three roots fill 12
    // bytes to 33036, and the nodes start at 33088. An empty section still gets an offset, the
    // same as the next one's.
    for (int s = 0; s < SectionCount; ++s) {
        offsets[s] = Aligned(at);
        at = offsets[s] + bytes[s];
    }
    return at;
}

// Answers false so that a check can set its reason and return in one statement; error must point
// at a string.
bool Refuse(std::string *error, const std::string &why) {
    *error = why;
    return false;
}

// With 3 textures, -1 (NoTexture), 0, 1 and 2 pass; -2 and 3 do not. The sign is tested before the
// cast, which would turn a negative number into a huge one.
bool TextureOf(std::int32_t texture, std::size_t textures) {
    return texture == NoTexture || (texture >= 0 && static_cast<std::size_t>(texture) < textures);
}

} // namespace

ModelHeader HeaderOf(const Model &model, bool pixels) {
    // The braces zero every field, which leaves unused at the 0 that HeaderFits asks for and the
    // sides beyond the last texture at zero.
    ModelHeader header{};
    std::memcpy(header.magic, Magic, sizeof Magic);
    header.version = ModelBytesVersion;
    header.pixels = pixels ? 1 : 0;
    header.shape = ShapeOf(model.mesh);
    const Levels &levels = model.levels;
    header.chunks = model.chunks.size();
    header.nodes = levels.nodes.size();
    header.levels = levels.all.size();
    header.roots = levels.roots.size();
    header.shortIndices = levels.shortIndices.size();
    header.longIndices = levels.longIndices.size();
    header.radius = model.radius;
    header.detail = model.detail;
    header.up = static_cast<std::uint32_t>(model.up);
    for (std::size_t t = 0; t < model.mesh.textures.size() && t < MaxTextures; ++t) {
        header.sides[2 * t] = model.mesh.textures[t].width;
        header.sides[2 * t + 1] = model.mesh.textures[t].height;
    }
    // Comes last, since Lay reads the counts, the pixels flag and the sides that are set above.
    header.size = Lay(header, header.offsets);
    return header;
}

namespace {

// Where each span of ModelSections lies in the bytes: the textures' pixels
// one after the other within their section.
std::vector<std::uint64_t> SpanOffsets(const ModelHeader &header,
                                       const std::vector<std::pair<void *, std::size_t>> &spans) {
    std::vector<std::uint64_t> at(spans.size());
    for (std::size_t s = 0; s < spans.size(); ++s) {
        // Spans match the sections by position up to the first texture's, which stands at
        // PixelsSection. Each later texture starts right where the one before ends, with no
        // rounding: after a 2 by 2 image, 12 bytes on.
        at[s] = s <= PixelsSection ? header.offsets[s] : at[s - 1] + spans[s - 1].second;
    }
    return at;
}

// Whether the header is sound (SizeModel).
bool HeaderFits(const ModelHeader &header, std::string *error) {
    if (std::memcmp(header.magic, Magic, sizeof Magic) != 0) {
        return Refuse(error, "it is not a model's bytes: no mark of one");
    }
    if (header.version != ModelBytesVersion) {
        return Refuse(error, "it is of version " + std::to_string(header.version) + ", and this wall reads " +
                                 std::to_string(ModelBytesVersion));
    }
    // The number of textures is bounded here because the next statement copies that many pairs out
    // of the header's fixed array.
    if (header.pixels > 1 || header.unused != 0 || header.shape.textures > MaxTextures) {
        return Refuse(error, "its header does not match");
    }
    const std::vector<std::uint32_t> sides(header.sides, header.sides + 2 * header.shape.textures);
    if (!ShapeFits(header.shape, sides, error)) {
        return false;
    }
    // A chunk holds triangles, or points where there are no indices, so this is the number that
    // bounds the chunks.
    const std::uint64_t elements =
        header.shape.indices > 0 ? header.shape.indices / 3 : header.shape.vertices;
    // These limits also keep the products in SectionBytes small enough for 64 bits, so they must
    // come before Lay. Nodes and roots go together: a tree without a root, or roots without a
    // tree, is refused.
    if (header.chunks == 0 || header.chunks > std::max<std::uint64_t>(elements, 1) ||
        header.nodes > 2 * header.chunks || header.levels > MostLevelsOfNode * header.nodes ||
        header.roots > header.nodes || (header.nodes == 0) != (header.roots == 0) ||
        header.shortIndices > MostIndices || header.longIndices > MostIndices) {
        return Refuse(error, "its chunks and levels do not match its mesh");
    }
    // A NaN compares false with everything, so "< 0" alone would let it through; isfinite catches
    // it first. The bound on up comes before SizeModel casts the number to the enum.
    if (!std::isfinite(header.radius) || header.radius < 0 || !std::isfinite(header.detail) ||
        header.detail < 0 || header.up > static_cast<std::uint32_t>(Up::MinusX)) {
        return Refuse(error, "its radius, detail or up is none that a model has");
    }
    std::uint64_t offsets[SectionCount];
    // Lay stands on the left of the || because it fills the offsets that std::equal then compares.
    // An offset that differs from the computed one is refused, even if it lies within the size.
    if (Lay(header, offsets) != header.size || !std::equal(offsets, offsets + SectionCount, header.offsets)) {
        return Refuse(error, "its sections are not where its counts put them");
    }
    return true;
}

} // namespace

bool SizeModel(const ModelHeader &header, Model *model, std::string *error) {
    // The model is untouched when the header is refused.
    if (!HeaderFits(header, error)) {
        return false;
    }
    const std::vector<std::uint32_t> sides(header.sides, header.sides + 2 * header.shape.textures);
    Mesh &mesh = model->mesh;
    const bool pixels = header.pixels != 0;
    // With sides of zero the images get no room for pixels; the loop below then puts the true
    // sizes back, so that the model still knows them.
    SizeMesh(header.shape, pixels ? sides : std::vector<std::uint32_t>(sides.size(), 0), &mesh);
    for (std::size_t t = 0; t < mesh.textures.size(); ++t) {
        mesh.textures[t].width = sides[2 * t];
        mesh.textures[t].height = sides[2 * t + 1];
    }
    model->chunks.resize(header.chunks);
    Levels &levels = model->levels;
    levels.nodes.resize(header.nodes);
    levels.all.resize(header.levels);
    levels.roots.resize(header.roots);
    levels.shortIndices.resize(header.shortIndices);
    levels.longIndices.resize(header.longIndices);
    model->radius = header.radius;
    model->detail = header.detail;
    model->up = static_cast<Up>(header.up);
    return true;
}

std::vector<std::pair<void *, std::size_t>> ModelSections(Model *model, bool pixels) {
    Levels &levels = model->levels;
    Mesh &mesh = model->mesh;
    // The order must be that of ModelSection, since SpanOffsets pairs the two by index; an empty
    // array keeps its place with a span of zero bytes. The spans point into the model's vectors,
    // so resizing one of these makes its span stale.
    std::vector<std::pair<void *, std::size_t>> sections = {
        {levels.roots.data(), levels.roots.size() * sizeof(std::uint32_t)},
        {levels.nodes.data(), levels.nodes.size() * sizeof(LevelNode)},
        {levels.all.data(), levels.all.size() * sizeof(Level)},
        {levels.shortIndices.data(), levels.shortIndices.size() * sizeof(std::uint16_t)},
        {levels.longIndices.data(), levels.longIndices.size() * sizeof(std::uint32_t)},
        {model->chunks.data(), model->chunks.size() * sizeof(Chunk)},
    };
    // The mesh's arrays as they have always travelled, less the pixels.
    std::vector<std::pair<void *, std::size_t>> blocks = Blocks(&mesh);
    // Relies on Blocks ending with one block for each texture: these are cut off here and added
    // again below only if pixels are wanted.
    blocks.resize(blocks.size() - mesh.textures.size());
    sections.insert(sections.end(), blocks.begin(), blocks.end());
    for (Texture &texture : mesh.textures) {
        if (pixels) {
            sections.emplace_back(texture.rgb.data(), texture.rgb.size());
        }
    }
    return sections;
}

bool ModelIsSound(const Model &model, std::string *error) {
    const Mesh &mesh = model.mesh;
    const Levels &levels = model.levels;
    const std::size_t vertices = mesh.Vertices(), textures = mesh.textures.size();
    // The unit in which a chunk's first and count are given: points for a cloud, else triangles.
    const std::size_t elements = mesh.Points() ? vertices : mesh.Triangles();
    for (std::size_t i = 0; i < mesh.indices.size(); ++i) {
        if (mesh.indices[i] >= vertices) {
            return Refuse(error, "triangle " + std::to_string(i / 3) + " names vertex " +
                                     std::to_string(mesh.indices[i]) + ", and there are " +
                                     std::to_string(vertices));
        }
    }
    // Summed in 64 bits, so that many 32-bit runs cannot wrap round to the right total.
    std::uint64_t covered = 0;
    for (const Part &part : mesh.parts) {
        covered += part.triangles;
        if (!TextureOf(part.texture, textures)) {
            return Refuse(error, "a part names texture " + std::to_string(part.texture));
        }
    }
    if (!mesh.parts.empty() && covered != mesh.Triangles()) {
        return Refuse(error, "its parts do not cover its triangles");
    }
    for (std::size_t c = 0; c < model.chunks.size(); ++c) {
        const Chunk &chunk = model.chunks[c];
        // Each range is tested as a start, then as a count against what is left, so no sum can
        // overflow. Of 10 triangles, first 8 with count 3 is refused as 3 > 2, while first 10 with
        // count 0 passes.
        if (chunk.first > elements || chunk.count > elements - chunk.first || chunk.firstVertex > vertices ||
            chunk.vertices > vertices - chunk.firstVertex || !TextureOf(chunk.texture, textures)) {
            return Refuse(error, "chunk " + std::to_string(c) + " is past the mesh's arrays or textures");
        }
    }
    for (const std::uint32_t root : levels.roots) {
        if (root >= levels.nodes.size()) {
            return Refuse(error, "a root names node " + std::to_string(root) + ", and there are " +
                                     std::to_string(levels.nodes.size()));
        }
    }
    for (std::size_t n = 0; n < levels.nodes.size(); ++n) {
        const LevelNode &node = levels.nodes[n];
        const std::string which = "node " + std::to_string(n);
        // longIndices is a flag that picks one of the two index arrays, so only 0 and 1 are
        // accepted.
        if (node.firstVertex > vertices || node.vertices > vertices - node.firstVertex ||
            !TextureOf(node.texture, textures) || node.longIndices > 1) {
            return Refuse(error, which + " is past the mesh's arrays or textures");
        }
        // A group's children come before it: the tree has no loop.
        if (node.children == 0 ? node.chunk < 0 || static_cast<std::size_t>(node.chunk) >= model.chunks.size()
                               : node.firstChild > n || node.children > n - node.firstChild) {
            // Node 5 with firstChild 3 may have two children, 3 and 4; a third would be node 5
            // itself. ScaleModel needs this order too, as it builds the groups' boxes in one pass
            // from the front.
            return Refuse(error, which + " names a chunk or children that it cannot have");
        }
        // Must hold before the loop below reads the node's levels through Of.
        if (node.firstLevel > levels.all.size() || node.levelCount > levels.all.size() - node.firstLevel) {
            return Refuse(error, which + "'s levels are past the levels");
        }
        const std::size_t indices = node.longIndices ? levels.longIndices.size() : levels.shortIndices.size();
        for (std::uint32_t l = 0; l < node.levelCount; ++l) {
            const Level &level = levels.Of(node)[l];
            // A cloud's level is a number of the node's points and uses no index array, so its
            // count is held against the node's vertices and first is not looked at.
            if (mesh.Points()) {
                if (level.count > node.vertices) {
                    return Refuse(error, which + "'s level " + std::to_string(l) + " is past its points");
                }
                continue;
            }
            // first and indices count single indices and count is in triangles, hence the 3,
            // multiplied in 64 bits so that it cannot wrap.
            if (level.first > indices || 3 * std::uint64_t(level.count) > indices - level.first) {
                return Refuse(error, which + "'s level " + std::to_string(l) + " is past the indices");
            }
            for (std::size_t k = level.first; k < level.first + 3 * std::size_t(level.count); ++k) {
                const std::uint32_t i = node.longIndices ? levels.longIndices[k] : levels.shortIndices[k];
                // A level's indices are held against the node's own number of vertices, not the
                // mesh's: they count within its block, which lets 16 bits do for a block of up to
                // 65536.
                if (i >= node.vertices) {
                    return Refuse(error, which + "'s level " + std::to_string(l) + " names vertex " +
                                             std::to_string(i) + " of its " + std::to_string(node.vertices));
                }
            }
        }
    }
    return true;
}

// The pixels' section is laid out from the widths and heights but copied from each rgb at its own
// size, so with pixels the images must still be held in the model.
std::vector<std::uint8_t> ModelBytes(const Model &model, bool pixels) {
    const ModelHeader header = HeaderOf(model, pixels);
    std::vector<std::uint8_t> bytes(header.size, 0);
    std::memcpy(bytes.data(), &header, sizeof header);
    // (The spans are only read.)
    const auto sections = ModelSections(const_cast<Model *>(&model), pixels);
    const std::vector<std::uint64_t> at = SpanOffsets(header, sections);
    for (std::size_t s = 0; s < sections.size(); ++s) {
        // An empty vector may give a null pointer, which memcpy must not be handed even for zero
        // bytes.
        if (sections[s].second > 0) {
            std::memcpy(bytes.data() + at[s], sections[s].first, sections[s].second);
        }
    }
    return bytes;
}

bool ModelFromBytes(const std::uint8_t *bytes, std::size_t size, Model *model, std::string *error) {
    // Copied out rather than read in place, as the caller's bytes need not be aligned for a
    // ModelHeader.
    ModelHeader header;
    if (size < sizeof header) {
        return Refuse(error, "it is shorter than a model's header");
    }
    std::memcpy(&header, bytes, sizeof header);
    // The counts are checked, and the size that they make against the
    // bytes there are, before anything is made of them.
    if (!HeaderFits(header, error)) {
        return false;
    }
    // More bytes than the header's size are accepted, and the rest is not read; fewer would make
    // the copies below run past the end.
    if (header.size > size) {
        return Refuse(error, "it is cut short: " + std::to_string(size) + " bytes of " +
                                 std::to_string(header.size));
    }
    // The answer can be dropped: SizeModel refuses only what HeaderFits refuses, and this header
    // has just passed it.
    SizeModel(header, model, error);
    const auto sections = ModelSections(model, header.pixels != 0);
    const std::vector<std::uint64_t> at = SpanOffsets(header, sections);
    for (std::size_t s = 0; s < sections.size(); ++s) {
        if (sections[s].second > 0) {
            std::memcpy(sections[s].first, bytes + at[s], sections[s].second);
        }
    }
    // The arrays are already filled by now, so on false the model holds contents that failed the
    // check and must not be used.
    return ModelIsSound(*model, error);
}
