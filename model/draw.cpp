// Drawing the model: each chunk whose box can be inside the current window's
// tile of the view, from vertex arrays. Colour material makes the per-vertex
// colours the ambient and diffuse colours, as the cubes' face colours are; a
// texture modulates them, so that the light still shades the surface.
#include "model/draw.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "model/storage.h"

namespace {

// The mesh's images as texture objects of the current context, mipmapped by
// GLU, which also scales an image down to what the renderer takes
// (GL_MAX_TEXTURE_SIZE) and to sides that are powers of two, as OpenGL 1.1
// asks. The images are freed: the renderer keeps its copy.
void MakeTextures(Model &model) {
    model.texturesMade = true;
    std::vector<Texture> &textures = model.mesh.textures;
    if (textures.empty()) {
        return;
    }
    model.textureNames.assign(textures.size(), 0);
    glGenTextures(static_cast<GLsizei>(textures.size()), model.textureNames.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1); // rows of 3 bytes a pixel, unpadded
    for (std::size_t t = 0; t < textures.size(); ++t) {
        glBindTexture(GL_TEXTURE_2D, model.textureNames[t]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, static_cast<GLint>(textures[t].width),
                          static_cast<GLint>(textures[t].height), GL_RGB, GL_UNSIGNED_BYTE,
                          textures[t].rgb.data());
        std::vector<std::uint8_t>().swap(textures[t].rgb);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
}

bool PowerOfTwo(std::uint32_t n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Rows from..to (an even number of them, or the one of a level one row
// high) of a level of width x height, halved into the next level's rows, as
// GLU halves a level into the next: each pixel the rounded mean of the 2x2
// it stands for, or, along the side that is still longer than 1, the mean of
// 2 rounded down (as GLU has it).
void Halve(const std::uint8_t *level, std::uint32_t width, std::uint32_t height, std::uint32_t from,
           std::uint32_t to, std::uint8_t *next) {
    const std::size_t row = 3 * std::size_t(width);
    if (width > 1 && height > 1) {
        const std::uint32_t half = width / 2;
        for (std::uint32_t y = from; y + 1 < to; y += 2) {
            const std::uint8_t *a = level + row * y, *b = a + row;
            std::uint8_t *out = next + 3 * std::size_t(half) * (y / 2);
            for (std::uint32_t x = 0; x < half; ++x) {
                for (int c = 0; c < 3; ++c) {
                    out[3 * x + c] = static_cast<std::uint8_t>(
                        (a[6 * x + c] + a[6 * x + 3 + c] + b[6 * x + c] + b[6 * x + 3 + c] + 2) / 4);
                }
            }
        }
    } else if (width > 1) { // one row
        for (std::uint32_t x = 0; x < width / 2; ++x) {
            for (int c = 0; c < 3; ++c) {
                next[3 * x + c] = static_cast<std::uint8_t>((level[6 * x + c] + level[6 * x + 3 + c]) / 2);
            }
        }
    } else { // one column
        for (std::uint32_t y = from; y + 1 < to; y += 2) {
            for (int c = 0; c < 3; ++c) {
                next[3 * (y / 2) + c] =
                    static_cast<std::uint8_t>((level[3 * y + c] + level[3 * y + 3 + c]) / 2);
            }
        }
    }
}

} // namespace

bool MakeTexturesInBands(Model &model, std::size_t bytes) {
    if (model.texturesMade) {
        return true;
    }
    std::vector<Texture> &textures = model.mesh.textures;
    Model::Bands &bands = model.bands;
    if (model.textureNames.empty() && !textures.empty()) {
        model.textureNames.assign(textures.size(), 0);
        glGenTextures(static_cast<GLsizei>(textures.size()), model.textureNames.data());
    }
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::size_t made = 0;
    while (bands.texture < textures.size() && made < bytes) {
        Texture &texture = textures[bands.texture];
        const std::uint64_t size = 3 * std::uint64_t(texture.width) * texture.height;
        const std::uint64_t there =
            bands.readable <= bands.before ? 0 : std::min(size, bands.readable - bands.before);
        glBindTexture(GL_TEXTURE_2D, model.textureNames[bands.texture]);
        if (bands.level < 0) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            if (!PowerOfTwo(texture.width) || !PowerOfTwo(texture.height) ||
                texture.width > static_cast<std::uint32_t>(most) ||
                texture.height > static_cast<std::uint32_t>(most)) {
                if (there < size) {
                    break; // the next call, once all its pixels are there
                }
                // GLU scales it first, to what OpenGL 1.1 and the renderer take.
                gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, static_cast<GLint>(texture.width),
                                  static_cast<GLint>(texture.height), GL_RGB, GL_UNSIGNED_BYTE,
                                  texture.rgb.data());
                made += texture.rgb.size();
                std::vector<std::uint8_t>().swap(texture.rgb);
                ++bands.texture;
                bands.before += size;
                continue;
            }
            bands.level = 0;
            bands.row = 0;
            bands.width = texture.width;
            bands.height = texture.height;
        }
        const std::uint32_t width = bands.width, height = bands.height;
        const std::size_t row = 3 * std::size_t(width);
        if (!bands.room) {
            // The level's room, made without a stall (model/storage.h); the
            // next call looks again if it is not made yet.
            if (!LevelRoomMade(bands.level, width, height)) {
                break;
            }
            bands.room = true;
            if (width > 1 || height > 1) {
                // Not cleared: each row is written before it is read.
                bands.next.reset(
                    new std::uint8_t[3 * std::size_t(std::max(width / 2, 1u)) * std::max(height / 2, 1u)]);
            }
        }
        // Rows in pairs, each pair making a row of the next level.
        std::size_t rows = std::max<std::size_t>(1, (bytes - made) / row);
        rows = std::min<std::size_t>(height - bands.row, rows + rows % 2);
        if (bands.level == 0 && there < size) {
            // Only the rows that are there, in pairs.
            const std::size_t whole =
                there / row > bands.row ? (there / row - bands.row) & ~std::size_t(1) : 0;
            rows = std::min(rows, whole);
            if (rows == 0) {
                break;
            }
        }
        const std::uint8_t *pixels = bands.level == 0 ? texture.rgb.data() : bands.pixels.get();
        glTexSubImage2D(GL_TEXTURE_2D, bands.level, 0, static_cast<GLint>(bands.row),
                        static_cast<GLsizei>(width), static_cast<GLsizei>(rows), GL_RGB, GL_UNSIGNED_BYTE,
                        pixels + row * bands.row);
        if (width > 1 || height > 1) {
            Halve(pixels, width, height, bands.row, static_cast<std::uint32_t>(bands.row + rows),
                  bands.next.get());
        }
        made += row * rows;
        bands.row += static_cast<std::uint32_t>(rows);
        if (bands.row < height) {
            continue;
        }
        // The level is made; the next is had whole.
        if (bands.level == 0) {
            std::vector<std::uint8_t>().swap(texture.rgb);
        }
        bands.room = false;
        if (width == 1 && height == 1) {
            bands.pixels.reset();
            ++bands.texture;
            bands.before += size;
            bands.level = -1;
            continue;
        }
        bands.pixels = std::move(bands.next);
        ++bands.level;
        bands.row = 0;
        bands.width = std::max(width / 2, 1u);
        bands.height = std::max(height / 2, 1u);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    model.texturesMade = bands.texture >= textures.size();
    return model.texturesMade;
}

void ForgetTextures(Model &model) {
    if (!model.textureNames.empty()) {
        glDeleteTextures(static_cast<GLsizei>(model.textureNames.size()), model.textureNames.data());
        model.textureNames.clear();
    }
}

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
    // pass whose view is the same to the bit, and every tile's is: the tiles
    // differ in their projections alone (their frusta; the near plane is the
    // same), their modelview comes of the same calls from the same state,
    // and the wall's pixel scale is the wall's. A frame of another view
    // (none should be) walks for itself, and draws what it always drew.
    const bool shared = pass != nullptr && pass->model == &model;
    std::vector<Walked> *walk = shared ? &pass->walk : &own;
    if (!shared || !pass->walked || std::memcmp(&pass->view, &view, sizeof view) != 0) {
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
