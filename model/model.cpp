// Making a model of a mesh, and making it larger.
#include "model/model.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

Model MakeModel(Mesh mesh, std::size_t trianglesPerChunk) {
    Model model;
    PlaceMesh(&mesh);
    model.mesh = std::move(mesh);
    const std::vector<float> &p = model.mesh.positions;
    for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
        const double d2 = double(p[i]) * p[i] + double(p[i + 1]) * p[i + 1] + double(p[i + 2]) * p[i + 2];
        model.radius = std::max(model.radius, d2);
    }
    model.radius = std::sqrt(model.radius);
    model.chunks = CutIntoChunks(&model.mesh, trianglesPerChunk);
    return model;
}

bool MakeModelLevels(Model *model, double detail, const std::function<void(double)> &progress,
                     const std::atomic<bool> *stop) {
    Mesh &mesh = model->mesh;
    const std::size_t vertices = mesh.Vertices();
    bool made = true;
    try {
        model->levels = MakeLevels(&mesh, model->chunks, progress, stop);
        model->detail = detail;
    } catch (const std::bad_alloc &) {
        made = false;
    }
    if (made && !model->levels.nodes.empty() && mesh.Vertices() <= MaxVertices) {
        return true;
    }
    // No memory for the levels, stopped, or their vertices would take the
    // mesh past what a mesh may hold (and travel as): the full model alone,
    // its chunks' vertices perhaps in a new order, all that is left of them.
    model->levels = Levels();
    model->detail = 0;
    for (auto *array : {&mesh.positions, &mesh.normals}) {
        array->resize(array->empty() ? 0 : 3 * vertices);
        array->shrink_to_fit();
    }
    mesh.colours.resize(3 * vertices);
    mesh.colours.shrink_to_fit();
    mesh.texcoords.resize(mesh.texcoords.empty() ? 0 : 2 * vertices);
    mesh.texcoords.shrink_to_fit();
    return false;
}

void ScaleModel(Model *model, double factor) {
    std::vector<float> &p = model->mesh.positions;
    for (float &c : p) {
        c = static_cast<float>(c * factor);
    }
    model->radius *= factor;
    // Each chunk's box anew from its vertices, so that it holds them exactly.
    const std::vector<std::uint32_t> &indices = model->mesh.indices;
    const bool points = model->mesh.Points();
    for (Chunk &chunk : model->chunks) {
        if (chunk.count == 0) {
            continue;
        }
        const std::size_t from = points ? chunk.first : 3 * chunk.first,
                          to = points ? chunk.first + chunk.count : 3 * (chunk.first + chunk.count);
        auto vertex = [&](std::size_t i) { return &p[3 * (points ? i : indices[i])]; };
        chunk.box = PointBox(vertex(from));
        for (std::size_t i = from; i < to; ++i) {
            Grow(&chunk.box, vertex(i));
        }
    }
    // The groups' boxes hold their children's, which come before them.
    for (Level &level : model->levels.all) {
        level.error = static_cast<float>(level.error * factor);
    }
    for (LevelNode &node : model->levels.nodes) {
        if (node.chunk >= 0) {
            node.box = model->chunks[static_cast<std::size_t>(node.chunk)].box;
            continue;
        }
        node.box = model->levels.nodes[node.firstChild].box;
        for (std::uint32_t c = node.firstChild; c < node.firstChild + node.children; ++c) {
            Grow(&node.box, model->levels.nodes[c].box);
        }
    }
}
