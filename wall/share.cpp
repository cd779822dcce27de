// The models of tile 1's process, shared over the carrier.
#include "wall/share.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "model/import.h"

namespace {

// Tile 1's mesh, to every process: the sizes first, then the arrays; without
// pixels, the textures' sizes alone (their pixels follow, FeedComingPixels).
void ShareMesh(Carrier *carrier, const WallSetup &setup, Mesh *mesh, bool pixels, const char *what) {
    const bool sends = SpeaksForWall(setup);
    MeshShape shape = ShapeOf(*mesh);
    carrier->FromFirstValue(&shape);
    std::vector<std::uint32_t> sides = TextureSides(*mesh);
    sides.resize(2 * shape.textures);
    carrier->FromFirst(sides.data(), sides.size() * sizeof(std::uint32_t));
    std::string error;
    if (!sends && !ShapeFits(shape, sides, &error)) {
        std::fprintf(stderr, "%s: tile %d: the model from tile 1: %s\n", setup.program, setup.first,
                     error.c_str());
        carrier->Abort(1);
    }
    if (!sends) {
        SizeMesh(shape, pixels ? sides : std::vector<std::uint32_t>(sides.size(), 0), mesh);
        for (std::size_t t = 0; !pixels && t < mesh->textures.size(); ++t) {
            mesh->textures[t].width = sides[2 * t];
            mesh->textures[t].height = sides[2 * t + 1];
        }
    }
    std::vector<std::pair<void *, std::size_t>> blocks = Blocks(mesh);
    if (!pixels) {
        blocks.resize(blocks.size() - mesh->textures.size());
    }
    unsigned long long bytes = 0;
    for (const auto &block : blocks) {
        bytes += block.second;
    }
    // A second at least for every 16 MiB that the slowest link carries.
    carrier->Allow(static_cast<unsigned>(bytes >> 24), what);
    for (const auto &[data, size] : blocks) {
        carrier->FromFirst(data, size);
    }
}

} // namespace

void ShareModel(Carrier *carrier, const WallSetup &setup, Model *model, bool pixels, const char *what) {
    if (!carrier->MovesBytes()) {
        return;
    }
    const bool sends = SpeaksForWall(setup);
    ShareMesh(carrier, setup, &model->mesh, pixels, what);
    // Each node of the tree as it travels: all but its levels, which follow
    // all together.
    struct Node {
        Box box;
        std::int32_t texture, chunk;
        std::uint32_t firstVertex, vertices, firstChild, children, levels, longIndices;
    };
    Levels &levels = model->levels;
    std::vector<Node> nodes;
    std::vector<Level> all;
    for (const LevelNode &n : levels.nodes) {
        nodes.push_back({n.box, n.texture, n.chunk, n.firstVertex, n.vertices, n.firstChild, n.children,
                         static_cast<std::uint32_t>(n.levels.size()), n.longIndices ? 1u : 0u});
        all.insert(all.end(), n.levels.begin(), n.levels.end());
    }
    unsigned long long counts[6] = {
        model->chunks.size(),     nodes.size(), all.size(), levels.roots.size(), levels.shortIndices.size(),
        levels.longIndices.size()};
    carrier->FromFirst(counts, sizeof counts);
    // (The model's up too: the console's load says it, in tile 1's process.)
    double numbers[3] = {model->radius, model->detail, static_cast<double>(model->up)};
    carrier->FromFirst(numbers, sizeof numbers);
    if (!sends) {
        model->radius = numbers[0];
        model->detail = numbers[1];
        model->up = static_cast<Up>(numbers[2]);
        model->chunks.resize(counts[0]);
        nodes.resize(counts[1]);
        all.resize(counts[2]);
        levels.roots.resize(counts[3]);
        levels.shortIndices.resize(counts[4]);
        levels.longIndices.resize(counts[5]);
    }
    carrier->FromFirst(model->chunks.data(), model->chunks.size() * sizeof(Chunk));
    carrier->FromFirst(nodes.data(), nodes.size() * sizeof(Node));
    carrier->FromFirst(all.data(), all.size() * sizeof(Level));
    carrier->FromFirst(levels.roots.data(), levels.roots.size() * sizeof(std::uint32_t));
    carrier->FromFirst(levels.shortIndices.data(), levels.shortIndices.size() * sizeof(std::uint16_t));
    carrier->FromFirst(levels.longIndices.data(), levels.longIndices.size() * sizeof(std::uint32_t));
    if (!sends) {
        levels.nodes.resize(nodes.size());
        std::size_t next = 0;
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            const Node &n = nodes[k];
            LevelNode &node = levels.nodes[k];
            node.box = n.box;
            node.texture = n.texture;
            node.chunk = n.chunk;
            node.firstVertex = n.firstVertex;
            node.vertices = n.vertices;
            node.firstChild = n.firstChild;
            node.children = n.children;
            node.longIndices = n.longIndices != 0;
            node.levels.assign(all.begin() + static_cast<std::ptrdiff_t>(next),
                               all.begin() + static_cast<std::ptrdiff_t>(next + n.levels));
            next += n.levels;
        }
    }
}

bool StartModel(WallContext *wall, Carrier *carrier, const char *path, std::uint32_t textureLimit) {
    const WallSetup &setup = wall->setup;
    const bool reads = SpeaksForWall(setup);
    // Every process allows the import its own time limit, then the model's
    // coming: each learns the file's size from tile 1's first.
    struct stat about {};
    unsigned long long fileBytes =
        reads && stat(path, &about) == 0 ? static_cast<unsigned long long>(about.st_size) : 0;
    carrier->FromFirstValue(&fileBytes);
    carrier->Allow(ImportLimitSeconds(fileBytes), "no pass completed since start");

    Mesh mesh;
    std::string error;
    std::vector<std::string> warnings;
    int read = reads ? ReadModel(path, &mesh, &error, nullptr, nullptr, &warnings, nullptr, textureLimit,
                                 setup.detail > 0 ? ReadingShareBeforeLevels : 100)
                     : 0;
    carrier->FromFirstValue(&read);
    if (!read) {
        if (reads) {
            std::fprintf(stderr, "%s: %s\n", setup.program, error.c_str());
        }
        return false;
    }
    for (const std::string &warning : warnings) {
        std::fprintf(stderr, "%s: warning: %s\n", setup.program, warning.c_str());
    }
    const char *slash = std::strrchr(path, '/');
    wall->models.shownName = slash != nullptr ? slash + 1 : path;
    wall->models.shown = reads ? ModelOf(setup, std::move(mesh), path) : std::make_unique<Model>();
    ShareModel(carrier, setup, wall->models.shown.get(), true, "no pass completed since start");
    return true;
}

bool TakeConsoleModel(WallContext *wall, Carrier *carrier) {
    Model model;
    std::string name;
    int have = wall->desk != nullptr && wall->desk->TakeModel(&model, &name);
    carrier->FromFirstValue(&have);
    if (!have) {
        return false;
    }
    carrier->FromFirst(&name);
    // The textures' pixels follow a band a pass, while they are made.
    ShareModel(carrier, wall->setup, &model, false, "no pass completed while a model was handed on");
    if (carrier->MovesBytes()) {
        model.bands.readable = 0;
    }
    ShowModel(wall, std::move(model), name);
    carrier->AllowPass();
    return true;
}

void FeedComingPixels(WallContext *wall, Carrier *carrier) {
    if (wall->models.coming == nullptr || !carrier->MovesBytes()) {
        return;
    }
    const std::size_t band = TextureBandBytes;
    Model &model = *wall->models.coming;
    std::uint64_t &readable = model.bands.readable, before = 0;
    for (Texture &texture : model.mesh.textures) {
        const std::uint64_t size = 3 * std::uint64_t(texture.width) * texture.height;
        if (readable < before + size) {
            const std::size_t from = static_cast<std::size_t>(readable - before);
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(band, size - from));
            if (!SpeaksForWall(wall->setup)) {
                texture.rgb.reserve(static_cast<std::size_t>(size)); // untouched until it comes
                texture.rgb.resize(from + n);
            }
            carrier->FromFirst(texture.rgb.data() + from, n);
            readable += n;
            return;
        }
        before += size;
    }
}
