// Levels of detail: the tree of a model's chunks and their groups, and
// each node's levels (model/simplify.h), made on the machine's cores
// (model/workers.h).
//
// A group's levels start from its children's coarsest ones, their errors on
// top of the largest of those.
#include "model/levels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "model/simplify.h"
#include "model/workers.h"

namespace {

// A group holds the nodes of 4 x 4 x 4 cells of the grid below it: its
// locked border is the less of what it holds, the larger it is, and it can
// go the further.
const int GroupShift = 2;

// Puts the vertices [first, first + order.size()) of the mesh in the order
// (order[k]: the one that goes to place k).
void Reorder(Mesh *mesh, std::size_t first, const std::vector<std::uint32_t> &order) {
    // The old block is copied before any vertex is written: should the copy
    // find no memory, the mesh is as it was.
    Mesh old;
    for (std::size_t k = 0; k < order.size(); ++k) {
        AppendVertex(*mesh, first + k, &old);
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        CopyVertex(old, order[k], mesh, first + k);
    }
}

// The inverse of the order: where each vertex went.
std::vector<std::uint32_t> Places(const std::vector<std::uint32_t> &order) {
    std::vector<std::uint32_t> place(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        place[order[k]] = static_cast<std::uint32_t>(k);
    }
    return place;
}

// A chunk's levels; its vertices put coarsest first, its triangles' indices with them.
void LevelsOfChunk(Mesh *mesh, const Chunk &chunk, LevelsMade *made) {
    const float *positions = &mesh->positions[3 * std::size_t(chunk.firstVertex)];
    if (mesh->Points()) {
        Reorder(mesh, chunk.firstVertex,
                SimplifyPoints(positions, chunk.vertices, chunk.box, 0, SIZE_MAX, made));
        return;
    }
    std::uint32_t *own = &mesh->indices[3 * chunk.first];
    std::vector<std::uint32_t> current(own, own + 3 * chunk.count);
    for (std::uint32_t &i : current) {
        i -= chunk.firstVertex;
    }
    SimplifyTriangles(std::move(current), positions, chunk.vertices, 0, SIZE_MAX, made);
    const std::vector<std::uint32_t> order = CoarsestFirst(chunk.vertices, made->indices);
    const std::vector<std::uint32_t> place = Places(order);
    Reorder(mesh, chunk.firstVertex, order);
    for (std::size_t k = 0; k < 3 * chunk.count; ++k) {
        own[k] = chunk.firstVertex + place[own[k] - chunk.firstVertex];
    }
    for (std::vector<std::uint32_t> &level : made->indices) {
        for (std::uint32_t &i : level) {
            i = place[i];
        }
    }
}

// A vertex's every attribute, for finding the copies of one vertex that
// neighbouring chunks each hold.
struct Key {
    std::uint32_t words[11] = {};
    bool operator==(const Key &other) const { return std::memcmp(words, other.words, sizeof words) == 0; }
};
struct KeyHash {
    std::size_t operator()(const Key &key) const {
        std::uint64_t h = 1469598103934665603ull;
        for (const std::uint32_t w : key.words) {
            h = (h ^ w) * 1099511628211ull;
        }
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};
Key KeyOf(const Mesh &mesh, std::size_t v) {
    Key key;
    std::memcpy(&key.words[0], &mesh.positions[3 * v], 12);
    if (!mesh.normals.empty()) {
        std::memcpy(&key.words[3], &mesh.normals[3 * v], 12);
    }
    std::memcpy(&key.words[6], &mesh.colours[3 * v], 3);
    if (!mesh.texcoords.empty()) {
        std::memcpy(&key.words[7], &mesh.texcoords[2 * v], 8);
    }
    return key;
}

// The vertices (into the mesh) of a node's coarsest: its last level; of a
// chunk without levels its own triangles (points); of a group without
// levels its children's coarsest; and their error.
float Coarsest(const Mesh &mesh, const std::vector<Chunk> &chunks, const std::vector<LevelNode> &nodes,
               const std::vector<LevelsMade> &made, std::uint32_t n, std::vector<std::uint32_t> *vertices) {
    const LevelNode &node = nodes[n];
    const LevelsMade &own = made[n];
    if (own.levels.empty() && node.children > 0) {
        float error = 0;
        for (std::uint32_t c = node.firstChild; c < node.firstChild + node.children; ++c) {
            error = std::max(error, Coarsest(mesh, chunks, nodes, made, c, vertices));
        }
        return error;
    }
    if (mesh.Points()) {
        const std::uint32_t count = own.levels.empty() ? node.vertices : own.levels.back().count;
        for (std::uint32_t k = 0; k < count; ++k) {
            vertices->push_back(node.firstVertex + k);
        }
    } else if (!own.indices.empty()) {
        for (const std::uint32_t i : own.indices.back()) {
            vertices->push_back(node.firstVertex + i);
        }
    } else {
        const Chunk &chunk = chunks[static_cast<std::size_t>(node.chunk)];
        vertices->insert(vertices->end(), mesh.indices.begin() + static_cast<std::ptrdiff_t>(3 * chunk.first),
                         mesh.indices.begin() + static_cast<std::ptrdiff_t>(3 * (chunk.first + chunk.count)));
    }
    return own.levels.empty() ? 0 : own.levels.back().error;
}

// A group's levels, from its children's coarsest ones together (which it
// does not hold: drawing its children at theirs is the same): as many
// halvings as take it to about one child's coarsest, most at most; their
// vertices in a block of the group's own, one of each where neighbours held
// copies of one vertex, so that the seams between the children close and are
// simplified as the rest.
void LevelsOfGroup(const Mesh &mesh, const std::vector<Chunk> &chunks, const std::vector<LevelNode> &nodes,
                   const std::vector<LevelsMade> &made, const LevelNode &group, std::size_t most,
                   LevelsMade *out) {
    float error = 0;
    std::vector<std::uint32_t> from; // vertices of the mesh: triangles' corners, or points
    for (std::uint32_t c = group.firstChild; c < group.firstChild + group.children; ++c) {
        error = std::max(error, Coarsest(mesh, chunks, nodes, made, c, &from));
    }
    if (mesh.Points()) {
        Mesh all;
        for (const std::uint32_t v : from) {
            AppendVertex(mesh, v, &all);
        }
        const std::vector<std::uint32_t> order =
            SimplifyPoints(all.positions.data(), all.Vertices(), group.box, error, most, out);
        const std::size_t kept = out->levels.empty() ? 0 : out->levels.front().count;
        for (std::size_t k = 0; k < kept; ++k) {
            AppendVertex(mesh, from[order[k]], &out->block);
        }
        return;
    }
    std::unordered_map<Key, std::uint32_t, KeyHash> seen;
    std::vector<std::uint32_t> merged(from.size()), original;
    for (std::size_t k = 0; k < from.size(); ++k) {
        const auto found = seen.emplace(KeyOf(mesh, from[k]), static_cast<std::uint32_t>(original.size()));
        if (found.second) {
            original.push_back(from[k]);
        }
        merged[k] = found.first->second;
    }
    std::vector<float> positions(3 * original.size());
    for (std::size_t v = 0; v < original.size(); ++v) {
        std::memcpy(&positions[3 * v], &mesh.positions[3 * std::size_t(original[v])], 12);
    }
    // Its first halving is left out: it would hold as many vertices again
    // as the children's coarsest, for the few passes that it would be chosen
    // over them.
    SimplifyTriangles(std::move(merged), positions.data(), original.size(), error, most, out, true);
    // The block holds the vertices that the levels use, the coarser ones' first.
    std::vector<std::uint32_t> order = CoarsestFirst(original.size(), out->indices);
    std::vector<std::uint32_t> place = Places(order);
    std::size_t used = 0;
    for (const std::vector<std::uint32_t> &level : out->indices) {
        for (const std::uint32_t i : level) {
            used = std::max<std::size_t>(used, place[i] + 1);
        }
    }
    for (std::size_t k = 0; k < used; ++k) {
        AppendVertex(mesh, original[order[k]], &out->block);
    }
    for (std::vector<std::uint32_t> &level : out->indices) {
        for (std::uint32_t &i : level) {
            i = place[i];
        }
    }
}

// A root's levels on from its coarsest, as far as each step's error allows
// (a group's stop at as many halvings as it has children to halve for).
// Halvings at any error would leave a far model a few triangles fewer, but
// no longer a closed surface. A cloud's coarsest points are put in the order
// of the further levels, which are the first of them.
void LevelsOfRoot(Mesh *mesh, const LevelNode &root, LevelsMade *made) {
    if (made->levels.empty()) {
        return;
    }
    const float *positions = &mesh->positions[3 * std::size_t(root.firstVertex)];
    const Level coarsest = made->levels.back();
    if (mesh->Points()) {
        Reorder(mesh, root.firstVertex,
                SimplifyPoints(positions, coarsest.count, root.box, coarsest.error, SIZE_MAX, made));
        return;
    }
    SimplifyTriangles(made->indices.back(), positions, root.vertices, coarsest.error, SIZE_MAX, made);
}

template <typename T> void Append(std::vector<T> *to, const std::vector<T> &from) {
    to->insert(to->end(), from.begin(), from.end());
}

} // namespace

Levels MakeLevels(Mesh *mesh, const std::vector<Chunk> &chunks, const std::function<void(double)> &progress,
                  const std::atomic<bool> *stop) {
    Levels levels;
    const std::size_t count = chunks.size();
    std::vector<LevelsMade> made(count);
    std::vector<std::array<std::uint16_t, 3>> cells(count);
    levels.nodes.resize(count);
    for (std::size_t c = 0; c < count; ++c) {
        const Chunk &chunk = chunks[c];
        LevelNode &leaf = levels.nodes[c];
        leaf.box = chunk.box;
        leaf.texture = chunk.texture;
        leaf.firstVertex = chunk.firstVertex;
        leaf.vertices = chunk.vertices;
        leaf.chunk = static_cast<std::int32_t>(c);
        cells[c] = chunk.cell;
    }
    // The chunks' levels are most of the work: progress runs with them to 90 %.
    int told = -1;
    InParallel(
        count, stop, [&](std::size_t c) { LevelsOfChunk(mesh, chunks[c], &made[c]); },
        [&](std::size_t done) {
            const int now = static_cast<int>(90 * done / count);
            if (progress && now > told) {
                told = now;
                progress(now / 100.0);
            }
        });
    if (stop != nullptr && *stop) {
        return Levels();
    }

    // Groups of the nodes in the cells of a grid four times as coarse, again
    // and again, each of one texture, until one node of each texture is left.
    std::vector<std::uint32_t> current(count);
    for (std::size_t c = 0; c < count; ++c) {
        current[c] = static_cast<std::uint32_t>(c);
    }
    for (int shift = GroupShift; shift <= 16; shift += GroupShift) {
        auto key = [&](std::uint32_t n) {
            const std::array<std::uint16_t, 3> &cell = cells[n];
            return std::array<std::int64_t, 4>{levels.nodes[n].texture, cell[0] >> shift, cell[1] >> shift,
                                               cell[2] >> shift};
        };
        std::stable_sort(current.begin(), current.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
        // The children of a group follow each other in the nodes: groups
        // copy the runs of the current nodes that share a key.
        std::vector<std::uint32_t> next;
        std::vector<LevelNode> added;
        for (std::size_t k = 0; k < current.size();) {
            std::size_t end = k + 1;
            while (end < current.size() && key(current[end]) == key(current[k])) {
                ++end;
            }
            if (end - k == 1) {
                next.push_back(current[k]);
                k = end;
                continue;
            }
            // Children that are not next to each other in the nodes are
            // copied to the end, where they are.
            LevelNode group;
            group.texture = levels.nodes[current[k]].texture;
            group.firstChild = static_cast<std::uint32_t>(levels.nodes.size());
            group.children = static_cast<std::uint32_t>(end - k);
            group.box = levels.nodes[current[k]].box;
            for (std::size_t m = k; m < end; ++m) {
                Grow(&group.box, levels.nodes[current[m]].box);
            }
            for (std::size_t m = k; m < end; ++m) {
                levels.nodes.push_back(levels.nodes[current[m]]);
                // (Out of the vector first: push_back may take its argument's
                // place to be none of the vector's own.)
                auto moved = std::move(made[current[m]]);
                made.push_back(std::move(moved));
                cells.push_back(cells[current[m]]);
                levels.nodes[current[m]].chunk = -2; // moved: no longer a node of the tree
            }
            added.push_back(group);
            k = end;
        }
        if (added.empty()) {
            continue;
        }
        // The groups' levels, then their vertices at the end of the mesh's arrays.
        std::vector<LevelsMade> groupsMade(added.size());
        InParallel(added.size(), stop, [&](std::size_t g) {
            // As many halvings as there are children to halve for.
            const std::size_t halvings = static_cast<std::size_t>(std::ceil(std::log2(added[g].children)));
            LevelsOfGroup(*mesh, chunks, levels.nodes, made, added[g], halvings, &groupsMade[g]);
        });
        if (stop != nullptr && *stop) {
            return Levels();
        }
        for (std::size_t g = 0; g < added.size(); ++g) {
            LevelNode &group = added[g];
            Mesh &block = groupsMade[g].block;
            group.firstVertex = static_cast<std::uint32_t>(mesh->Vertices());
            group.vertices = static_cast<std::uint32_t>(block.Vertices());
            Append(&mesh->positions, block.positions);
            Append(&mesh->normals, block.normals);
            Append(&mesh->colours, block.colours);
            Append(&mesh->texcoords, block.texcoords);
            block = Mesh{};
            next.push_back(static_cast<std::uint32_t>(levels.nodes.size()));
            cells.push_back(cells[group.firstChild]);
            levels.nodes.push_back(group);
            made.push_back(std::move(groupsMade[g]));
        }
        current = std::move(next);
        if (progress) {
            progress(std::min(1.0, 0.9 + 0.1 * shift / 8));
        }
    }

    for (const std::uint32_t root : current) {
        LevelsOfRoot(mesh, levels.nodes[root], &made[root]);
    }

    // The tree's nodes are those not moved; they are kept in order, and the
    // moved ones dropped, their indices renumbered.
    std::vector<std::uint32_t> renumbered(levels.nodes.size(), UINT32_MAX);
    std::vector<LevelNode> kept;
    std::vector<LevelsMade> keptMade;
    for (std::size_t n = 0; n < levels.nodes.size(); ++n) {
        if (levels.nodes[n].chunk != -2) {
            renumbered[n] = static_cast<std::uint32_t>(kept.size());
            kept.push_back(std::move(levels.nodes[n]));
            keptMade.push_back(std::move(made[n]));
        }
    }
    for (LevelNode &node : kept) {
        if (node.children > 0) {
            node.firstChild = renumbered[node.firstChild];
        }
    }
    for (const std::uint32_t root : current) {
        levels.roots.push_back(renumbered[root]);
    }
    std::stable_sort(levels.roots.begin(), levels.roots.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return kept[a].texture < kept[b].texture; });
    levels.nodes = std::move(kept);

    // Every node's levels together, and their indices in one of the two
    // arrays by the node's size, each node's together: the roots' first,
    // then their children's, and so down to the chunks', so that whoever
    // reads them in order meets the coarse levels before the fine ones.
    std::vector<std::uint32_t> downward(levels.roots);
    for (std::size_t k = 0; k < downward.size(); ++k) {
        const LevelNode &node = levels.nodes[downward[k]];
        for (std::uint32_t c = node.firstChild; c < node.firstChild + node.children; ++c) {
            downward.push_back(c);
        }
    }
    for (const std::uint32_t n : downward) {
        LevelNode &node = levels.nodes[n];
        LevelsMade &own = keptMade[n];
        node.firstLevel = static_cast<std::uint32_t>(levels.all.size());
        node.levelCount = static_cast<std::uint32_t>(own.levels.size());
        node.longIndices = node.vertices > 65536 ? 1 : 0;
        for (std::size_t l = 0; l < own.levels.size(); ++l) {
            Level level = own.levels[l];
            if (l < own.indices.size()) {
                const std::vector<std::uint32_t> &indices = own.indices[l];
                if (node.longIndices != 0) {
                    level.first = static_cast<std::uint32_t>(levels.longIndices.size());
                    levels.longIndices.insert(levels.longIndices.end(), indices.begin(), indices.end());
                } else {
                    level.first = static_cast<std::uint32_t>(levels.shortIndices.size());
                    levels.shortIndices.insert(levels.shortIndices.end(), indices.begin(), indices.end());
                }
            }
            levels.all.push_back(level);
        }
        own = LevelsMade{};
    }
    mesh->positions.shrink_to_fit();
    mesh->normals.shrink_to_fit();
    mesh->colours.shrink_to_fit();
    mesh->texcoords.shrink_to_fit();
    levels.shortIndices.shrink_to_fit();
    levels.longIndices.shrink_to_fit();
    levels.all.shrink_to_fit();
    return levels;
}
