// Drawing the model: each chunk whose box can be inside the current window's
// tile of the view, from vertex arrays. Colour material makes the per-vertex
// colours the ambient and diffuse colours, as the cubes' face colours are.
#include "model/draw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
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

void ScaleModel(Model *model, double factor) {
    std::vector<float> &p = model->mesh.positions;
    for (float &c : p) {
        c = static_cast<float>(c * factor);
    }
    model->radius *= factor;
    // Each chunk's box anew from its vertices, so that it holds them exactly.
    const std::vector<std::uint32_t> &indices = model->mesh.indices;
    for (Chunk &chunk : model->chunks) {
        if (chunk.count == 0) {
            continue;
        }
        chunk.box = PointBox(&p[3 * indices[3 * chunk.first]]);
        for (std::size_t i = 3 * chunk.first; i < 3 * (chunk.first + chunk.count); ++i) {
            Grow(&chunk.box, &p[3 * indices[i]]);
        }
    }
}

void DrawModel(Model &model) {
    double projection[16], modelview[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    const std::array<Plane, 6> planes = FrustumPlanes(projection, modelview);

    const Mesh &mesh = model.mesh;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mesh.positions.data());
    glNormalPointer(GL_FLOAT, 0, mesh.normals.data());
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, mesh.colours.data());
    // Chunks that follow each other in the arrays are drawn by one call: the
    // renderer's cost is as much per call as per triangle.
    std::size_t first = 0, count = 0;
    auto draw = [&] {
        if (count > 0) {
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(3 * count), GL_UNSIGNED_INT,
                           mesh.indices.data() + 3 * first);
            model.trianglesDrawn += static_cast<long>(count);
        }
        count = 0;
    };
    for (const Chunk &chunk : model.chunks) {
        if (Outside(planes, chunk.box)) {
            continue;
        }
        if (count > 0 && first + count != chunk.first) {
            draw();
        }
        if (count == 0) {
            first = chunk.first;
        }
        count += chunk.count;
    }
    draw();
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}
