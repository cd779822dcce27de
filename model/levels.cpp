// Levels of detail, made by meshoptimizer's simplifier, and their choice.
//
// Each level comes from the one before it, so its error is the sum of the
// simplifier's errors on the way: never less than the truth. A group's
// levels start from its children's coarsest ones, their errors on top of the
// largest of those.
#include "model/levels.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// A chain of levels ends at this many triangles (points), or where the
// simplifier can no longer take a good part away: the locked border holds.
const std::size_t LeastTriangles = 32, LeastPoints = 32;
const double Stalled = 0.85; // a level with more of the one before than this is not worth its memory
// A level takes away what it can within this much of the extent of its
// node's vertices: one pushed on to half at any cost would move the surface
// far for the few triangles that its locked border lets go, and would be
// the worse start for its group.
const float StepError = 0.001f;
// A group holds the nodes of 4 x 4 x 4 cells of the grid below it: its
// locked border is the less of what it holds, the larger it is, and it can
// go the further.
const int GroupShift = 2;
// Points one to a cell of a grid lie up to about one and a half cells' sides
// apart: the gaps that a cloud's level shows.
const float Gap = 1.5f;

// Runs job(k) for every k below count on the machine's cores, or on as
// many threads as can be started (the calling thread at least), until stop
// is set; the calling thread tells the progress of the jobs done, if asked.
void InParallel(std::size_t count, const std::atomic<bool> *stop, const std::function<void(std::size_t)> &job,
                const std::function<void(std::size_t done)> &tell = nullptr) {
    const std::size_t cores = std::max(1u, std::min(std::thread::hardware_concurrency(), 32u));
    std::atomic<std::size_t> next{0}, done{0};
    std::exception_ptr failed;
    std::mutex failing;
    auto work = [&](bool telling) {
        for (std::size_t k; (k = next++) < count;) {
            if (stop != nullptr && *stop) {
                next = count;
                break;
            }
            try {
                job(k);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failing);
                failed = std::current_exception();
                next = count;
            }
            ++done;
            if (telling && tell) {
                tell(done);
            }
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < std::min(cores, count); ++t) {
        try {
            threads.emplace_back(work, false);
        } catch (const std::system_error &) {
            break; // no more threads to be had: those started do the work
        }
    }
    work(true);
    for (std::thread &t : threads) {
        t.join();
    }
    if (failed) {
        std::rethrow_exception(failed);
    }
}

// Vertices of a block of their own, as the mesh holds them.
struct Block {
    std::vector<float> positions, normals, texcoords;
    std::vector<std::uint8_t> colours;
    std::size_t Vertices() const { return positions.size() / 3; }
};

void CopyVertex(const Mesh &mesh, std::size_t v, Block *to) {
    to->positions.insert(to->positions.end(), &mesh.positions[3 * v], &mesh.positions[3 * v + 3]);
    if (!mesh.normals.empty()) {
        to->normals.insert(to->normals.end(), &mesh.normals[3 * v], &mesh.normals[3 * v + 3]);
    }
    to->colours.insert(to->colours.end(), &mesh.colours[3 * v], &mesh.colours[3 * v + 3]);
    if (!mesh.texcoords.empty()) {
        to->texcoords.insert(to->texcoords.end(), &mesh.texcoords[2 * v], &mesh.texcoords[2 * v + 2]);
    }
}

// A node's levels while they are made: each level's indices from the node's
// first vertex (of points, none: a level is the first of the vertices).
struct Made {
    std::vector<std::vector<std::uint32_t>> indices;
    std::vector<Level> levels;
    Block block; // a group's vertices
};

// The triangles' levels, coarser each, from current (indices into vertices
// of which positions holds the places), errors from error on: most of them
// at most; the first of several left out, if asked (it is made, as the
// start of the next).
void SimplifyTriangles(std::vector<std::uint32_t> current, const float *positions, std::size_t vertices,
                       float error, std::size_t most, Made *made, bool leaveFirst = false) {
    const std::size_t before = made->levels.size();
    const float scale = meshopt_simplifyScale(positions, vertices, 3 * sizeof(float));
    std::vector<std::uint32_t> simpler(current.size()), ordered;
    for (std::size_t level = 0; level < most && current.size() / 3 > LeastTriangles; ++level) {
        float relative = 0;
        const std::size_t target = current.size() / 6 * 3;
        simpler.resize(current.size());
        const std::size_t kept =
            meshopt_simplify(simpler.data(), current.data(), current.size(), positions, vertices,
                             3 * sizeof(float), target, StepError, meshopt_SimplifyLockBorder, &relative);
        if (kept == 0 || kept > Stalled * static_cast<double>(current.size())) {
            break;
        }
        ordered.resize(kept);
        meshopt_optimizeVertexCache(ordered.data(), simpler.data(), kept, vertices);
        error += relative * scale;
        made->levels.push_back({0, static_cast<std::uint32_t>(kept / 3), error});
        made->indices.push_back(ordered);
        current = ordered;
    }
    if (leaveFirst && made->levels.size() > before + 1) {
        made->levels.erase(made->levels.begin() + static_cast<std::ptrdiff_t>(before));
        made->indices.erase(made->indices.begin() + static_cast<std::ptrdiff_t>(before));
    }
}

// The side of the grid's cells in which count points (x, y, z at places)
// fill no more than target cells: the sampling of one point from each, as
// the simplifier of points makes it, leaves gaps about as wide.
float GridSide(const float *places, std::size_t count, std::size_t target, const Box &box) {
    double high = 0;
    for (int a = 0; a < 3; ++a) {
        high = std::max(high, double(box.high[a]) - box.low[a]);
    }
    if (high <= 0) {
        return 0;
    }
    double low = high / 1e6;
    std::unordered_set<std::uint64_t> cells;
    auto filled = [&](double side) {
        cells.clear();
        for (std::size_t k = 0; k < count; ++k) {
            std::uint64_t key = 0;
            for (int a = 0; a < 3; ++a) {
                const auto c = static_cast<std::uint64_t>((places[3 * k + a] - box.low[a]) / side);
                key = key << 21 | (c & 0x1fffff);
            }
            cells.insert(key);
        }
        return cells.size();
    };
    for (int step = 0; step < 20; ++step) {
        const double middle = std::sqrt(low * high);
        (filled(middle) <= target ? high : low) = middle;
    }
    return static_cast<float>(high);
}

// The points' levels, fewer each, each the first of the ones before it, their
// errors the gaps that they leave, at least error; most of them at most.
// Returns the order of the vertices that puts the coarser levels' first (the
// vertex that goes to each place).
std::vector<std::uint32_t> SimplifyPoints(const float *positions, std::size_t vertices, const Box &box,
                                          float error, std::size_t most, Made *made) {
    std::vector<std::uint32_t> rank(vertices, 0), current(vertices);
    for (std::size_t v = 0; v < vertices; ++v) {
        current[v] = static_cast<std::uint32_t>(v);
    }
    std::vector<float> places;
    std::vector<std::uint32_t> kept;
    for (std::size_t level = 0; level < most && current.size() > LeastPoints; ++level) {
        places.resize(3 * current.size());
        for (std::size_t k = 0; k < current.size(); ++k) {
            std::memcpy(&places[3 * k], &positions[3 * current[k]], 3 * sizeof(float));
        }
        kept.resize(current.size() / 2);
        const std::size_t count = meshopt_simplifyPoints(kept.data(), places.data(), current.size(),
                                                         3 * sizeof(float), kept.size());
        if (count == 0 || count > Stalled * static_cast<double>(current.size())) {
            break;
        }
        std::vector<std::uint32_t> next(count);
        for (std::size_t k = 0; k < count; ++k) {
            next[k] = current[kept[k]];
            ++rank[next[k]];
        }
        error = std::max(error, Gap * GridSide(places.data(), current.size(), count, box));
        made->levels.push_back({0, static_cast<std::uint32_t>(count), error});
        current = std::move(next);
    }
    std::vector<std::uint32_t> order(vertices);
    for (std::size_t v = 0; v < vertices; ++v) {
        order[v] = static_cast<std::uint32_t>(v);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return rank[a] > rank[b]; });
    return order;
}

// The order of a triangles' block's vertices that puts the coarser levels'
// first, so that a level spans the fewest: the renderer copies every vertex
// from the least to the greatest that a call names.
std::vector<std::uint32_t> CoarsestFirst(std::size_t vertices,
                                         const std::vector<std::vector<std::uint32_t>> &levels) {
    std::vector<std::uint32_t> rank(vertices, 0), order(vertices);
    for (std::size_t l = 0; l < levels.size(); ++l) {
        for (const std::uint32_t v : levels[l]) {
            rank[v] = static_cast<std::uint32_t>(l + 1);
        }
    }
    for (std::size_t v = 0; v < vertices; ++v) {
        order[v] = static_cast<std::uint32_t>(v);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return rank[a] > rank[b]; });
    return order;
}

// Puts the vertices [first, first + order.size()) of the mesh in the order
// (order[k]: the one that goes to place k).
void Reorder(Mesh *mesh, std::size_t first, const std::vector<std::uint32_t> &order) {
    // Every array's old block is copied before any is written: should a copy
    // find no memory, the mesh is as it was.
    auto old = [&](const auto &array, std::size_t width) {
        using Element = typename std::decay_t<decltype(array)>::value_type;
        return array.empty()
                   ? std::vector<Element>()
                   : std::vector<Element>(array.begin() + static_cast<std::ptrdiff_t>(width * first),
                                          array.begin() +
                                              static_cast<std::ptrdiff_t>(width * (first + order.size())));
    };
    const std::vector<float> positions = old(mesh->positions, 3), normals = old(mesh->normals, 3),
                             texcoords = old(mesh->texcoords, 2);
    const std::vector<std::uint8_t> colours = old(mesh->colours, 3);
    auto put = [&](auto &array, const auto &from, std::size_t width) {
        for (std::size_t k = 0; k < order.size() && !from.empty(); ++k) {
            std::memcpy(&array[width * (first + k)], &from[width * order[k]], width * sizeof(from[0]));
        }
    };
    put(mesh->positions, positions, 3);
    put(mesh->normals, normals, 3);
    put(mesh->colours, colours, 3);
    put(mesh->texcoords, texcoords, 2);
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
void LevelsOfChunk(Mesh *mesh, const Chunk &chunk, Made *made) {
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
               const std::vector<Made> &made, std::uint32_t n, std::vector<std::uint32_t> *vertices) {
    const LevelNode &node = nodes[n];
    const Made &own = made[n];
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
                   const std::vector<Made> &made, const LevelNode &group, std::size_t most, Made *out) {
    float error = 0;
    std::vector<std::uint32_t> from; // vertices of the mesh: triangles' corners, or points
    for (std::uint32_t c = group.firstChild; c < group.firstChild + group.children; ++c) {
        error = std::max(error, Coarsest(mesh, chunks, nodes, made, c, &from));
    }
    if (mesh.Points()) {
        Block all;
        for (const std::uint32_t v : from) {
            CopyVertex(mesh, v, &all);
        }
        const std::vector<std::uint32_t> order =
            SimplifyPoints(all.positions.data(), all.Vertices(), group.box, error, most, out);
        const std::size_t kept = out->levels.empty() ? 0 : out->levels.front().count;
        for (std::size_t k = 0; k < kept; ++k) {
            CopyVertex(mesh, from[order[k]], &out->block);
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
        CopyVertex(mesh, original[order[k]], &out->block);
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
void LevelsOfRoot(Mesh *mesh, const LevelNode &root, Made *made) {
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

void Append(std::vector<float> *to, const std::vector<float> &from) {
    to->insert(to->end(), from.begin(), from.end());
}

} // namespace

Levels MakeLevels(Mesh *mesh, const std::vector<Chunk> &chunks, const std::function<void(double)> &progress,
                  const std::atomic<bool> *stop) {
    Levels levels;
    const std::size_t count = chunks.size();
    std::vector<Made> made(count);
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
                const LevelNode &child = levels.nodes[current[m]];
                for (int a = 0; a < 3; ++a) {
                    group.box.low[a] = std::min(group.box.low[a], child.box.low[a]);
                    group.box.high[a] = std::max(group.box.high[a], child.box.high[a]);
                }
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
        std::vector<Made> groupsMade(added.size());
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
            Block &block = groupsMade[g].block;
            group.firstVertex = static_cast<std::uint32_t>(mesh->Vertices());
            group.vertices = static_cast<std::uint32_t>(block.Vertices());
            Append(&mesh->positions, block.positions);
            Append(&mesh->normals, block.normals);
            mesh->colours.insert(mesh->colours.end(), block.colours.begin(), block.colours.end());
            Append(&mesh->texcoords, block.texcoords);
            block = Block{};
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
    std::vector<Made> keptMade;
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

    // Every level's indices in one of the two arrays, by the node's size.
    for (std::size_t n = 0; n < levels.nodes.size(); ++n) {
        LevelNode &node = levels.nodes[n];
        node.levels = std::move(keptMade[n].levels);
        node.longIndices = node.vertices > 65536;
        for (std::size_t l = 0; l < keptMade[n].indices.size(); ++l) {
            const std::vector<std::uint32_t> &indices = keptMade[n].indices[l];
            if (node.longIndices) {
                node.levels[l].first = static_cast<std::uint32_t>(levels.longIndices.size());
                levels.longIndices.insert(levels.longIndices.end(), indices.begin(), indices.end());
            } else {
                node.levels[l].first = static_cast<std::uint32_t>(levels.shortIndices.size());
                levels.shortIndices.insert(levels.shortIndices.end(), indices.begin(), indices.end());
            }
        }
        keptMade[n] = Made{};
    }
    mesh->positions.shrink_to_fit();
    mesh->normals.shrink_to_fit();
    mesh->colours.shrink_to_fit();
    mesh->texcoords.shrink_to_fit();
    levels.shortIndices.shrink_to_fit();
    levels.longIndices.shrink_to_fit();
    return levels;
}

double ProjectedError(const LevelView &view, const Box &box, double error) {
    const double *m = view.modelview;
    double depth = HUGE_VAL;
    for (int corner = 0; corner < 8; ++corner) {
        const double x = corner & 1 ? box.high[0] : box.low[0];
        const double y = corner & 2 ? box.high[1] : box.low[1];
        const double z = corner & 4 ? box.high[2] : box.low[2];
        depth = std::min(depth, -(m[2] * x + m[6] * y + m[10] * z + m[14]));
    }
    depth = std::max(depth, view.zNear);
    const double scale = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]); // the modelview's, uniform
    return error * scale * view.pixelScale / depth;
}

int CoarsestLevel(const LevelView &view, const LevelNode &node) {
    if (node.levels.empty()) {
        return -1;
    }
    // The errors grow with the levels: the pixels of one unit of error are
    // the same for each.
    const double perUnit = ProjectedError(view, node.box, 1);
    for (int l = static_cast<int>(node.levels.size()) - 1; l >= 0; --l) {
        if (node.levels[static_cast<std::size_t>(l)].error * perUnit <= view.detail) {
            return l;
        }
    }
    return -1;
}

namespace {

void Choose(const Levels &levels, const LevelView &view, const std::array<Plane, 6> &planes, std::uint32_t n,
            std::vector<Drawn> *drawn) {
    const LevelNode &node = levels.nodes[n];
    if (Outside(planes, node.box)) {
        return;
    }
    const int level = CoarsestLevel(view, node);
    if (level >= 0 || node.children == 0) {
        drawn->push_back({n, level});
        return;
    }
    for (std::uint32_t c = node.firstChild; c < node.firstChild + node.children; ++c) {
        Choose(levels, view, planes, c, drawn);
    }
}

} // namespace

void ChooseLevels(const Levels &levels, const LevelView &view, const std::array<Plane, 6> &planes,
                  std::vector<Drawn> *drawn) {
    drawn->clear();
    for (const std::uint32_t root : levels.roots) {
        Choose(levels, view, planes, root, drawn);
    }
}
