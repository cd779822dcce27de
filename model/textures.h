// A model's textures as texture objects of the current context (OpenGL 1.1).
#pragma once

#include <cstddef>

#include "model/model.h"

// The mesh's images as texture objects of the current context, mipmapped by
// GLU (scaled down to what the renderer takes and to sides that are powers of
// two); the images are freed: the renderer keeps its copy.
void MakeTextures(Model &model);
// Makes about bytes of the model's textures' pixels in the current context
// (or in one call a texture that is no power of two on a side, or larger
// than the renderer takes, as DrawModel would); true once all are made, and
// from then on DrawModel draws with them. The textures are the same as those
// DrawModel makes at once: each level of a mipmap as GLU makes it, the
// images freed once made. A model whose textures come in while the wall
// runs is made in bands, a pass each, so that no pass stands still for it.
bool MakeTexturesInBands(Model &model, std::size_t bytes);
// Gives the model's textures back to the current context, before the model goes.
void ForgetTextures(Model &model);
