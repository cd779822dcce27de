// A model's drawing, from vertex arrays (OpenGL 1.1).
#pragma once

#include "model/model.h"

// Draws the chunks of the model that can be inside the current projection
// under the current modelview matrix, from vertex arrays (OpenGL 1.1): its
// triangles with their textures modulating the lit colours, or its points.
// With levels, each part at the coarsest level whose error is within the
// model's detail on the wall's picture, of which one unit at a depth of one
// spans pixelScale pixels (WallPixelScale): the same for every tile. The
// first frame makes the textures, once for every window that shares the
// current context.
void DrawModel(Model &model, double pixelScale = 0);
// Gives the model's textures back to the current context, before the model goes.
void ForgetTextures(Model &model);
