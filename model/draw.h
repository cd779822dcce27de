// The model the wall shows in place of the cubes, and its drawing.
#pragma once

#include <vector>

#include "model/chunks.h"
#include "model/mesh.h"

// The light that a model is shown in: the scene's gold one, or the same
// light in white, which shows the model's colours as its file has them.
enum class Light { Scene, White };

struct Model {
    Mesh mesh;                 // placed: centred on the origin, largest side 4 (or larger: ScaleModel)
    std::vector<Chunk> chunks; // the mesh's triangles (or points) by place, and by texture
    double radius = 0;         // of the smallest sphere about the origin that holds every vertex
    Light light = Light::White;
    int pointSize = 1;       // a cloud's points, in pixels on a side
    long trianglesDrawn = 0; // by every frame so far (of a cloud: points), for whoever measures
    // The textures' names in the current context, once the first frame has
    // made them; the mesh's images are freed then: the renderer holds them.
    std::vector<unsigned> textureNames;
    bool texturesMade = false;
};

// The model to show of the mesh (checked): placed, and cut into chunks of
// about trianglesPerChunk triangles (one chunk holds all: no culling).
Model MakeModel(Mesh mesh, std::size_t trianglesPerChunk = 512);

// Makes the model factor times as large about the origin, its chunks' boxes
// and its radius with it.
void ScaleModel(Model *model, double factor);

// Draws the chunks of the model that can be inside the current projection
// under the current modelview matrix, from vertex arrays (OpenGL 1.1): its
// triangles with their textures modulating the lit colours, or its points.
// The first frame makes the textures, once for every window that shares the
// current context.
void DrawModel(Model &model);
// Gives the model's textures back to the current context, before the model goes.
void ForgetTextures(Model &model);
