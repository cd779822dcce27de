// Drawing the model: each chunk whose box can be inside the current window's
// tile of the view, from vertex arrays. Colour material makes the per-vertex
// colours the ambient and diffuse colours, as the cubes' face colours are; a
// texture modulates them, so that the light still shades the surface.
#include "model/draw.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/storage.h"
#include "model/textures.h"

namespace {

// The chunks that can be inside the planes, in full. Chunks that follow each
// other in the arrays, and share a texture, are drawn by one call: the
// renderer's cost is as much per call as per triangle. Each texture is bound
// once: the chunks come by texture.
void DrawChunks(Model &model, const std::array<Plane, 6> &planes) {
    const Mesh &mesh = model.mesh;
    const bool points = mesh.Points(), textured = !model.textureNames.empty();
    std::size_t first = 0, count = 0;
    std::int32_t bound = NoTexture;
    auto draw = [&] {
        if (count > 0) {
            if (points) {
                glDrawArrays(GL_POINTS, static_cast<GLint>(first), static_cast<GLsizei>(count));
            } else {
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(3 * count), GL_UNSIGNED_INT,
                               mesh.indices.data() + 3 * first);
            }
            model.trianglesDrawn += static_cast<long>(count);
        }
        count = 0;
    };
    for (const Chunk &chunk : model.chunks) {
        if (Outside(planes, chunk.box)) {
            continue;
        }
        if (count > 0 && (first + count != chunk.first || chunk.texture != bound)) {
            draw();
        }
        if (textured && chunk.texture != bound) {
            if (bound == NoTexture) {
                glEnable(GL_TEXTURE_2D);
            }
            bound = chunk.texture;
            glBindTexture(GL_TEXTURE_2D, model.textureNames[static_cast<std::size_t>(bound)]);
        }
        if (count == 0) {
            first = chunk.first;
        }
        count += chunk.count;
    }
    draw();
    if (bound != NoTexture) {
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

// The arrays from the mesh's vertex on: a node's block.
void PointArrays(const Mesh &mesh, std::size_t vertex) {
    glVertexPointer(3, GL_FLOAT, 0, mesh.positions.data() + 3 * vertex);
    if (!mesh.normals.empty()) {
        glNormalPointer(GL_FLOAT, 0, mesh.normals.data() + 3 * vertex);
    }
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, mesh.colours.data() + 3 * vertex);
    if (!mesh.texcoords.empty()) {
        glTexCoordPointer(2, GL_FLOAT, 0, mesh.texcoords.data() + 2 * vertex);
    }
}

// The parts that the levels choose, texture by texture (the roots come by
// texture): the chunks drawn in full first, from the whole arrays, in runs
// of chunks that follow each other as a frame without levels draws them;
// then each node's level, from its own block.
void DrawLevels(Model &model, double pixelScale, const std::array<Plane, 6> &planes,
                const double modelview[16], double zNear, PassLevels *pass) {
    const Mesh &mesh = model.mesh;
    const Levels &levels = model.levels;
    const bool points = mesh.Points(), textured = !model.textureNames.empty();
    LevelView view{};
    std::copy(modelview, modelview + 16, view.modelview);
    view.pixelScale = pixelScale;
    view.zNear = zNear;
    view.detail = model.detail;
    static thread_local std::vector<Drawn> drawn;
    static thread_local std::vector<std::uint32_t> full;
    static thread_local std::vector<Walked> own;
    // The walk that the pass's first frame made serves every frame of the
    // pass whose view chooses the same levels to the bit, and every tile's
    // does: the tiles differ in their projections alone (their frusta; the
    // near plane is the same), their modelview comes of the same calls from
    // the same state, and the wall's pixel scale is the wall's. So do the
    // two eyes of stereo before a screen that the head's right axis runs
    // along (their modelviews differ in the translation along the screen
    // alone), and the screens of a flat room. A frame of another view (a
    // screen turned from the others, or from the eyes' axis) walks for
    // itself, and draws what it always drew.
    const bool shared = pass != nullptr && pass->model == &model;
    std::vector<Walked> *walk = shared ? &pass->walk : &own;
    if (!shared || !pass->walked || !SameChoice(pass->view, view)) {
        WalkLevels(levels, view, walk);
        if (shared) {
            pass->view = view;
            pass->walked = true;
        }
    }
    CullWalk(levels, *walk, planes, &drawn);
    std::int32_t bound = NoTexture;
    for (std::size_t from = 0; from < drawn.size();) {
        const std::int32_t texture = levels.nodes[drawn[from].node].texture;
        std::size_t to = from;
        full.clear();
        for (; to < drawn.size() && levels.nodes[drawn[to].node].texture == texture; ++to) {
            if (drawn[to].level < 0) {
                full.push_back(static_cast<std::uint32_t>(levels.nodes[drawn[to].node].chunk));
            }
        }
        if (textured && texture != bound) {
            if (bound == NoTexture) {
                glEnable(GL_TEXTURE_2D);
            }
            bound = texture;
            glBindTexture(GL_TEXTURE_2D, model.textureNames[static_cast<std::size_t>(bound)]);
        }
        std::sort(full.begin(), full.end());
        PointArrays(mesh, 0);
        for (std::size_t k = 0; k < full.size();) {
            const Chunk &chunk = model.chunks[full[k]];
            std::size_t count = chunk.count;
            for (++k; k < full.size() && model.chunks[full[k]].first == chunk.first + count; ++k) {
                count += model.chunks[full[k]].count;
            }
            if (points) {
                glDrawArrays(GL_POINTS, static_cast<GLint>(chunk.first), static_cast<GLsizei>(count));
            } else {
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(3 * count), GL_UNSIGNED_INT,
                               mesh.indices.data() + 3 * chunk.first);
            }
            model.trianglesDrawn += static_cast<long>(count);
        }
        for (std::size_t k = from; k < to; ++k) {
            if (drawn[k].level < 0) {
                continue;
            }
            const LevelNode &node = levels.nodes[drawn[k].node];
            const Level &level = levels.Of(node)[drawn[k].level];
            if (points) {
                glDrawArrays(GL_POINTS, static_cast<GLint>(node.firstVertex),
                             static_cast<GLsizei>(level.count));
            } else {
                PointArrays(mesh, node.firstVertex);
                if (node.longIndices) {
                    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(3 * level.count), GL_UNSIGNED_INT,
                                   levels.longIndices.data() + level.first);
                } else {
                    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(3 * level.count), GL_UNSIGNED_SHORT,
                                   levels.shortIndices.data() + level.first);
                }
            }
            model.trianglesDrawn += static_cast<long>(level.count);
        }
        from = to;
    }
    if (bound != NoTexture) {
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

} // namespace

void DrawModel(Model &model, double pixelScale, PassLevels *pass) {
    if (!model.texturesMade) {
        MakeTextures(model);
    }
    double projection[16], modelview[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    const std::array<Plane, 6> planes = FrustumPlanes(projection, modelview);

    const Mesh &mesh = model.mesh;
    const bool points = mesh.Points(), normals = !mesh.normals.empty();
    const bool textured = !model.textureNames.empty();
    glEnableClientState(GL_VERTEX_ARRAY);
    if (normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
    }
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mesh.positions.data());
    if (normals) {
        glNormalPointer(GL_FLOAT, 0, mesh.normals.data());
    }
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, mesh.colours.data());
    if (textured) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, mesh.texcoords.data());
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    if (points) {
        if (model.pointSize != 1) {
            glPointSize(static_cast<GLfloat>(model.pointSize));
        }
        if (!normals) {
            glDisable(GL_LIGHTING); // the points' own colours, as the file has them
        }
    }
    if (!model.levels.nodes.empty() && model.detail > 0 && pixelScale > 0) {
        // The near plane's depth, from the projection's third column.
        DrawLevels(model, pixelScale, planes, modelview, projection[14] / (projection[10] - 1), pass);
    } else {
        DrawChunks(model, planes);
    }
    if (points) {
        if (!normals) {
            glEnable(GL_LIGHTING);
        }
        if (model.pointSize != 1) {
            glPointSize(1);
        }
    }
    if (textured) {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    if (normals) {
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}
