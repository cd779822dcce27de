// A model's drawing, from vertex arrays (OpenGL 1.1).
#pragma once

#include <vector>

#include "model/model.h"

// What the frames of one pass share of a model's levels (ChooseForPass,
// scene/scene.h): the wall's pixel scale, and the walk down the levels'
// tree (WalkLevels), made by the pass's first frame to draw the model,
// which the other frames only cull by their own frusta.
struct PassLevels {
    const Model *model = nullptr; // the one the pass draws; none: the cubes
    double pixelScale = 0;
    bool walked = false;
    LevelView view{}; // the walk's
    std::vector<Walked> walk;
};

// Draws the chunks of the model that can be inside the current projection
// under the current modelview matrix, from vertex arrays (OpenGL 1.1): its
// triangles with their textures modulating the lit colours, or its points.
// With levels, each part at the coarsest level whose error is within the
// model's detail on the wall's picture, of which one unit at a depth of one
// spans pixelScale pixels (WallPixelScale): the same for every tile. The
// first frame makes the textures, once for every window that shares the
// current context. With the pass's levels (of this model), the frame takes
// their walk where its view is theirs, or makes it for them.
void DrawModel(Model &model, double pixelScale = 0, PassLevels *pass = nullptr);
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
