// A model's textures in the current context: made at once by GLU, or in
// bands a pass at a time, each level of a mipmap as GLU makes it; and given
// back before the model goes.
#include "model/textures.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstring>

#include "model/storage.h"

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

namespace {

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

