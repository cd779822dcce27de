// The model the wall shows in place of the cubes, and its drawing.
#pragma once

#include <vector>

#include "model/chunks.h"
#include "model/mesh.h"

struct Model {
    Mesh mesh;                 // placed: centred on the origin, largest side 4 (or larger: ScaleModel)
    std::vector<Chunk> chunks; // the mesh's triangles by place
    double radius = 0;         // of the smallest sphere about the origin that holds every vertex
    long trianglesDrawn = 0;   // by every frame so far, for whoever measures
};

// The model to show of the mesh (checked): placed, and cut into chunks of
// about trianglesPerChunk triangles (one chunk holds all: no culling).
Model MakeModel(Mesh mesh, std::size_t trianglesPerChunk = 512);

// Makes the model factor times as large about the origin, its chunks' boxes
// and its radius with it.
void ScaleModel(Model *model, double factor);

// Draws the chunks of the model that can be inside the current projection
// under the current modelview matrix, from vertex arrays (OpenGL 1.1).
void DrawModel(Model &model);
