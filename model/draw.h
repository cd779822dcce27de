// A model's drawing, from vertex arrays (OpenGL 1.1).
#pragma once

#include <vector>

#include "model/model.h"
#include "model/textures.h"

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
