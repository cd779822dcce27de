// Levels of detail, made by meshoptimizer's simplifier.
//
// Each level comes from the one before it, so its error is the sum of the
// simplifier's errors on the way: never less than the truth.
#include "model/simplify.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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
// Points one to a cell of a grid lie up to about one and a half cells' sides
// apart: the gaps that a cloud's level shows.
const float Gap = 1.5f;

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

} // namespace

// The triangles' levels, coarser each, from current (indices into vertices
// of which positions holds the places), errors from error on: most of them
// at most; the first of several left out, if asked (it is made, as the
// start of the next).
void SimplifyTriangles(std::vector<std::uint32_t> current, const float *positions, std::size_t vertices,
                       float error, std::size_t most, LevelsMade *made, bool leaveFirst) {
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

// The points' levels, fewer each, each the first of the ones before it, their
// errors the gaps that they leave, at least error; most of them at most.
// Returns the order of the vertices that puts the coarser levels' first (the
// vertex that goes to each place).
std::vector<std::uint32_t> SimplifyPoints(const float *positions, std::size_t vertices, const Box &box,
                                          float error, std::size_t most, LevelsMade *made) {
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
