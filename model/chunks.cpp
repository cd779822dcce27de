// Cutting a model into chunks, and which chunks a frustum can see.
#include "model/chunks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

std::vector<Chunk> CutIntoChunks(Mesh *mesh, std::size_t trianglesPerChunk) {
    const std::size_t triangles = mesh->Triangles();
    const Box all = BoundingBox(*mesh);
    // About triangles / trianglesPerChunk cells in all, as near to cubes as
    // the model's shape allows: a flat model gets flat cells.
    const double cells =
        std::max(1.0, double(triangles) / double(std::max<std::size_t>(trianglesPerChunk, 1)));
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

    auto cellOf = [&](std::size_t t) {
        int cell = 0;
        for (int a = 0; a < 3; ++a) {
            double centroid = 0;
            for (int k = 0; k < 3; ++k) {
                centroid += mesh->positions[3 * mesh->indices[3 * t + k] + a];
            }
            centroid /= 3;
            const double span = double(all.high[a]) - all.low[a];
            const int c = span > 0 ? static_cast<int>((centroid - all.low[a]) / span * side[a]) : 0;
            cell = cell * side[a] + std::clamp(c, 0, side[a] - 1);
        }
        return cell;
    };

    // Counting sort of the triangles by cell.
    std::vector<std::uint32_t> cellOfTriangle(triangles);
    std::vector<std::size_t> start(static_cast<std::size_t>(side[0]) * side[1] * side[2] + 1, 0);
    for (std::size_t t = 0; t < triangles; ++t) {
        cellOfTriangle[t] = cellOf(t);
        ++start[cellOfTriangle[t] + 1];
    }
    for (std::size_t c = 1; c < start.size(); ++c) {
        start[c] += start[c - 1];
    }
    std::vector<std::uint32_t> sorted(mesh->indices.size());
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::size_t to = next[cellOfTriangle[t]]++;
        std::copy_n(&mesh->indices[3 * t], 3, &sorted[3 * to]);
    }
    mesh->indices.swap(sorted);

    // Each chunk gets the vertices it uses to itself, one block after
    // another, so that its indices span its own block: the renderer copies
    // the whole span of the indices a call names, and a chunk that named
    // vertices all over the model would cost as much as the model.
    Mesh blocks;
    blocks.indices.resize(mesh->indices.size());
    std::vector<std::uint32_t> placed(mesh->Vertices(), 0);
    std::vector<std::size_t> placedIn(mesh->Vertices(), SIZE_MAX);
    for (std::size_t c = 0; c + 1 < start.size(); ++c) {
        for (std::size_t i = 3 * start[c]; i < 3 * start[c + 1]; ++i) {
            const std::uint32_t v = mesh->indices[i];
            if (placedIn[v] != c) {
                placedIn[v] = c;
                placed[v] = static_cast<std::uint32_t>(blocks.Vertices());
                blocks.positions.insert(blocks.positions.end(), &mesh->positions[3 * v],
                                        &mesh->positions[3 * v + 3]);
                blocks.normals.insert(blocks.normals.end(), &mesh->normals[3 * v], &mesh->normals[3 * v + 3]);
                blocks.colours.insert(blocks.colours.end(), &mesh->colours[3 * v], &mesh->colours[3 * v + 3]);
            }
            blocks.indices[i] = placed[v];
        }
    }
    blocks.positions.shrink_to_fit();
    blocks.normals.shrink_to_fit();
    blocks.colours.shrink_to_fit();
    *mesh = std::move(blocks);

    std::vector<Chunk> chunks;
    for (std::size_t c = 0; c + 1 < start.size(); ++c) {
        if (start[c + 1] == start[c]) {
            continue;
        }
        Chunk chunk{start[c], start[c + 1] - start[c],
                    PointBox(&mesh->positions[3 * mesh->indices[3 * start[c]]])};
        for (std::size_t i = 3 * chunk.first; i < 3 * (chunk.first + chunk.count); ++i) {
            Grow(&chunk.box, &mesh->positions[3 * mesh->indices[i]]);
        }
        chunks.push_back(chunk);
    }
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
