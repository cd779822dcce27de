// The model the wall shows in place of the cubes: the mesh placed, cut into
// chunks, with its levels of detail; what its drawing keeps of it. Pure: no
// window, no GL, so that a model can be made away from the pass.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "model/chunks.h"
#include "model/levels.h"
#include "model/light.h"
#include "model/mesh.h"
#include "model/up.h"

struct Model {
    Mesh mesh;                 // placed: centred on the origin, largest side 4 (or larger: ScaleModel)
    std::vector<Chunk> chunks; // the mesh's triangles (or points) by place, and by texture
    // Coarser levels of the chunks and of groups of them (none: every frame
    // draws the full model), and the error a frame may show, in pixels of
    // the wall's picture.
    Levels levels;
    double detail = 0;
    double radius = 0; // of the smallest sphere about the origin that holds every vertex
    Light light = Light::White;
    Up up = Up::Y;           // the model's axis that points up on the wall
    int pointSize = 1;       // a cloud's points, in pixels on a side
    long trianglesDrawn = 0; // by every frame so far (of a cloud: points), for whoever measures
    // The textures' names in the current context, once the first frame has
    // made them; the mesh's images are freed then: the renderer holds them.
    std::vector<unsigned> textureNames;
    bool texturesMade = false;
    // How far the textures are made, when they are made a band at a time
    // (MakeTexturesInBands): the texture, its level and that level's next
    // row; the level's size, its pixels above level 0 (level 0's are the
    // texture's), and the next level's, made from these rows as they go.
    struct Bands {
        std::size_t texture = 0;
        int level = -1; // -1: the texture is not begun
        std::uint32_t row = 0, width = 0, height = 0;
        bool room = false; // the level's room is made
        std::unique_ptr<std::uint8_t[]> pixels, next;
        // The bytes of the textures' pixels, one texture after the other,
        // that are there to be read (in the cluster they come a band a
        // pass); and those of the textures before this one.
        std::uint64_t readable = ~std::uint64_t(0), before = 0;
    } bands;
};

// The model to show of the mesh (checked): placed, and cut into chunks of
// about trianglesPerChunk triangles (one chunk holds all: no culling).
Model MakeModel(Mesh mesh, std::size_t trianglesPerChunk = 512);

// Gives the model its levels of detail (MakeLevels), to be drawn within
// detail pixels of error; progress as MakeLevels tells it, until stop is
// set. A model whose levels find no memory, are stopped, or would take it
// past MaxVertices keeps none, and the answer is false.
bool MakeModelLevels(Model *model, double detail, const std::function<void(double)> &progress = nullptr,
                     const std::atomic<bool> *stop = nullptr);

// Makes the model factor times as large about the origin, its chunks' and
// levels' boxes, its levels' errors and its radius with it.
void ScaleModel(Model *model, double factor);
