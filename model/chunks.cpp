// Cutting a model into chunks, and which chunks a frustum can see.
#include "model/chunks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// A stable counting sort of the elements by key (each below keys): the
// elements in their new order.
std::vector<std::uint32_t> SortedBy(const std::vector<std::uint32_t> &key, std::size_t keys,
                                    const std::vector<std::uint32_t> &order) {
    std::vector<std::size_t> start(keys + 1, 0);
    for (const std::uint32_t e : order) {
        ++start[key[e] + 1];
    }
    for (std::size_t k = 1; k < start.size(); ++k) {
        start[k] += start[k - 1];
    }
    std::vector<std::uint32_t> sorted(order.size());
    for (const std::uint32_t e : order) {
        sorted[start[key[e]]++] = e;
    }
    return sorted;
}

} // namespace

std::vector<Chunk> CutIntoChunks(Mesh *mesh, std::size_t trianglesPerChunk) {
    const bool points = mesh->Points();
    const std::size_t elements = points ? mesh->Vertices() : mesh->Triangles();
    const int corners = points ? 1 : 3;
    const Box all = BoundingBox(*mesh);
    // About elements / trianglesPerChunk cells in all, as near to cubes as
    // the model's shape allows: a flat model gets flat cells.
    const double cells =
        std::max(1.0, double(elements) / double(std::max<std::size_t>(trianglesPerChunk, 1)));
    double extent[3], largest = 0;
    for (int a = 0; a < 3; ++a) {
        extent[a] = double(all.high[a]) - all.low[a];
        largest = std::max(largest, extent[a]);
    }
    for (double &e : extent) {
        e = std::max(e, largest / 64); // even a flat model's thickness is cut a little
    }
    const double edge = largest > 0 ? std::cbrt(extent[0] * extent[1] * extent[2] / cells) : 1;
    int side[3];
    for (int a = 0; a < 3; ++a) {
        side[a] = largest > 0 ? std::clamp(static_cast<int>(extent[a] / edge + 0.5), 1, 128) : 1;
    }
    const std::size_t cellCount = static_cast<std::size_t>(side[0]) * side[1] * side[2];

    auto vertexOf = [&](std::size_t e, int k) {
        return points ? e : static_cast<std::size_t>(mesh->indices[3 * e + k]);
    };
    auto cellOf = [&](std::size_t e) {
        std::uint32_t cell = 0;
        for (int a = 0; a < 3; ++a) {
            double centroid = 0;
            for (int k = 0; k < corners; ++k) {
                centroid += mesh->positions[3 * vertexOf(e, k) + a];
            }
            centroid /= corners;
            const double span = double(all.high[a]) - all.low[a];
            const int c = span > 0 ? static_cast<int>((centroid - all.low[a]) / span * side[a]) : 0;
            cell = cell * side[a] + std::clamp(c, 0, side[a] - 1);
        }
        return cell;
    };

    // By cell, then (stable) by texture: each texture's cells in order.
    const bool textured = !mesh->textures.empty();
    std::vector<std::uint32_t> cellOfElement(elements), slotOf(textured ? elements : 0, 0), order(elements);
    for (std::size_t e = 0; e < elements; ++e) {
        cellOfElement[e] = cellOf(e);
        order[e] = static_cast<std::uint32_t>(e);
    }
    order = SortedBy(cellOfElement, cellCount, order);
    if (textured) {
        std::size_t t = 0;
        for (const Part &part : mesh->parts) {
            for (std::uint32_t k = 0; k < part.triangles && t < slotOf.size(); ++k, ++t) {
                slotOf[t] = static_cast<std::uint32_t>(part.texture + 1); // NoTexture first
            }
        }
        order = SortedBy(slotOf, mesh->textures.size() + 1, order);
    }
    auto slot = [&](std::size_t e) { return textured ? slotOf[e] : 0u; };

    // Each chunk gets the vertices it uses to itself, one block after
    // another, so that its indices span its own block: the renderer copies
    // the whole span of the indices a call names, and a chunk that named
    // vertices all over the model would cost as much as the model.
    Mesh blocks;
    blocks.textures = std::move(mesh->textures);
    std::vector<Chunk> chunks;
    std::vector<std::uint32_t> placed(points ? 0 : mesh->Vertices(), 0);
    std::vector<std::size_t> placedIn(points ? 0 : mesh->Vertices(), SIZE_MAX);
    blocks.indices.reserve(mesh->indices.size());
    if (points) {
        blocks.positions.reserve(mesh->positions.size());
        blocks.normals.reserve(mesh->normals.size());
        blocks.colours.reserve(mesh->colours.size());
    }
    for (std::size_t i = 0; i < elements;) {
        const std::uint32_t cell = cellOfElement[order[i]], texture = slot(order[i]);
        Chunk chunk{i, 0, {}, static_cast<std::int32_t>(texture) - 1};
        chunk.firstVertex = static_cast<std::uint32_t>(blocks.Vertices());
        for (int a = 2, rest = static_cast<int>(cell); a >= 0; rest /= side[a], --a) {
            chunk.cell[a] = static_cast<std::uint16_t>(rest % side[a]);
        }
        for (; i < elements && cellOfElement[order[i]] == cell && slot(order[i]) == texture; ++i) {
            const std::size_t e = order[i];
            if (points) {
                AppendVertex(*mesh, e, &blocks);
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t v = mesh->indices[3 * e + k];
                if (placedIn[v] != chunks.size()) {
                    placedIn[v] = chunks.size();
                    placed[v] = static_cast<std::uint32_t>(blocks.Vertices());
                    AppendVertex(*mesh, v, &blocks);
                }
                blocks.indices.push_back(placed[v]);
            }
        }
        chunk.count = i - chunk.first;
        chunk.vertices = static_cast<std::uint32_t>(blocks.Vertices()) - chunk.firstVertex;
        const std::size_t firstVertex = points ? chunk.first : blocks.indices[3 * chunk.first];
        chunk.box = PointBox(&blocks.positions[3 * firstVertex]);
        if (points) {
            for (std::size_t v = chunk.first; v < i; ++v) {
                Grow(&chunk.box, &blocks.positions[3 * v]);
            }
        } else {
            for (std::size_t k = 3 * chunk.first; k < 3 * i; ++k) {
                Grow(&chunk.box, &blocks.positions[3 * blocks.indices[k]]);
            }
        }
        if (!blocks.parts.empty() && blocks.parts.back().texture == chunk.texture) {
            blocks.parts.back().triangles += static_cast<std::uint32_t>(chunk.count);
        } else if (!points && !mesh->parts.empty()) {
            blocks.parts.push_back({static_cast<std::uint32_t>(chunk.count), chunk.texture});
        }
        chunks.push_back(chunk);
    }
    blocks.positions.shrink_to_fit();
    blocks.normals.shrink_to_fit();
    blocks.colours.shrink_to_fit();
    blocks.texcoords.shrink_to_fit();
    *mesh = std::move(blocks);
    return chunks;
}

std::array<Plane, 6> FrustumPlanes(const double p[16], const double m[16]) {
    // clip = projection * modelview; row i of clip is (c[i], c[4 + i], c[8 + i], c[12 + i]).
    double c[16];
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += p[4 * k + row] * m[4 * col + k];
            }
            c[4 * col + row] = sum;
        }
    }
    auto row = [&](int i) { return std::array<double, 4>{c[i], c[4 + i], c[8 + i], c[12 + i]}; };
    const auto w = row(3);
    std::array<Plane, 6> planes;
    for (int i = 0; i < 3; ++i) {
        const auto r = row(i);
        planes[2 * i] = {w[0] + r[0], w[1] + r[1], w[2] + r[2], w[3] + r[3]};     // left, bottom, near
        planes[2 * i + 1] = {w[0] - r[0], w[1] - r[1], w[2] - r[2], w[3] - r[3]}; // right, top, far
    }
    return planes;
}

bool Outside(const std::array<Plane, 6> &planes, const Box &box) {
    for (const Plane &p : planes) {
        // The corner furthest inside; if even it is outside, the whole box is.
        const double x = p.a >= 0 ? box.high[0] : box.low[0];
        const double y = p.b >= 0 ? box.high[1] : box.low[1];
        const double z = p.c >= 0 ? box.high[2] : box.low[2];
        const double length = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
        // A margin of a millionth of the distance from the plane's origin
        // keeps what rounding could put on the wrong side.
        const double margin = 1e-6 * (std::fabs(p.d) + length * (std::fabs(x) + std::fabs(y) + std::fabs(z)));
        if (p.a * x + p.b * y + p.c * z + p.d < -margin) {
            return true;
        }
    }
    return false;
}
