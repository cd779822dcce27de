// Levels of detail: for every chunk of a model, coarser copies of its
// triangles (of a cloud: fewer of its points), each about half the one
// before; for groups of neighbouring chunks coarser ones still, in a tree
// whose roots hold a few thousand triangles; and the choice, each pass, of
// the coarsest level of each part whose error on the wall is at most a
// number of pixels, which each frame culls by its own frustum. Made in
// model/make_levels.cpp, chosen in model/choose_levels.cpp. Pure: no
// window, no GL.
//
// A chunk's levels keep its border where it is, vertex for vertex, and so
// does a group's levels its own border, which is made of its chunks' borders:
// wherever two parts drawn at different levels meet, both draw the full
// model's edges there, and the surface has no cracks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#include "model/chunks.h"
#include "model/mesh.h"

// One level of a node: triangles (points) of its own indices, and how far, in
// model units, its surface may lie from the full model's (of points: how far
// apart they lie).
struct Level {
    std::uint32_t first; // of a node's triangles, its first index in Levels' indices; of points, none
    std::uint32_t count; // triangles; of points, the first count of the node's vertices
    float error;
};

// A chunk, or a group of nodes next to each other with one texture. Its
// vertices are a block of the mesh's arrays: a chunk's own, or copies of the
// ones its group's levels use, the coarser levels' first. Its levels go from
// fine to coarse, their errors growing; a chunk's full detail is its own
// triangles, before them; a group's come from its children's coarsest ones
// together, which it does not hold itself (drawing the children at theirs
// is the same). Plain numbers only, every byte a field's: nodes are copied
// as they are, and written so.
struct LevelNode {
    Box box;
    std::int32_t texture = NoTexture;
    std::uint32_t firstVertex = 0, vertices = 0;
    std::int32_t chunk = -1;                      // a leaf: the chunk it is
    std::uint32_t firstChild = 0, children = 0;   // a group: its children, in Levels::nodes
    std::uint32_t firstLevel = 0, levelCount = 0; // its levels, in Levels::all
    std::uint32_t longIndices = 0; // 1: its levels' indices are 32 bits (more than 65536 vertices)
};
static_assert(std::is_trivially_copyable_v<LevelNode> && std::is_trivially_copyable_v<Level>);
static_assert(sizeof(LevelNode) == sizeof(Box) + 9 * sizeof(std::uint32_t), "a node has no padding");
static_assert(sizeof(Level) == 3 * sizeof(std::uint32_t), "a level has no padding");

struct Levels {
    // A leaf for each chunk and the groups, each group after its children,
    // which follow each other; the roots are the nodes that no group holds.
    std::vector<LevelNode> nodes;
    std::vector<Level> all;           // every node's levels, each node's together
    std::vector<std::uint32_t> roots; // by texture: the untextured first
    // Indices of the levels' triangles, each from its node's first vertex.
    // The levels and their indices come node by node from the roots down
    // (the coarse first, for whoever reads them in order: model/model_bytes.h).
    std::vector<std::uint16_t> shortIndices;
    std::vector<std::uint32_t> longIndices;

    // A node's levels, fine to coarse: levelCount of them from here.
    const Level *Of(const LevelNode &node) const { return all.data() + node.firstLevel; }
    Level *Of(const LevelNode &node) { return all.data() + node.firstLevel; }
};

// Builds the levels of the mesh cut into the chunks (CutIntoChunks): moves the
// vertices within each chunk's block and appends the groups' blocks to the
// mesh's arrays; the chunks' triangles stay the same ones. Uses the machine's
// cores; progress (0 to 1) is told now and then, if asked. Once stop is set
// it gives up, with no levels (and the mesh's vertices perhaps moved).
Levels MakeLevels(Mesh *mesh, const std::vector<Chunk> &chunks,
                  const std::function<void(double)> &progress = nullptr,
                  const std::atomic<bool> *stop = nullptr);

// What the choice of a level needs of a frame: the modelview matrix (as
// glGetDoublev gives it), the pixels that one unit spans at a depth of one
// before the observer on the wall's shared picture (WallPixelScale), the near
// plane's depth, and the error allowed, in pixels.
struct LevelView {
    double modelview[16];
    double pixelScale;
    double zNear;
    double detail;
};

// The error, in pixels, that a length of error model units at the box's
// nearest point to the observer has on the picture (the nearest depth taken
// as the near plane's at least).
double ProjectedError(const LevelView &view, const Box &box, double error);

// Whether two views choose the same level for every node, to the bit: they
// agree in all that ProjectedError reads of them, the modelview's first
// column and its depth row, the pixel scale, the near plane and the detail.
// Two eyes before one screen differ in their modelview's translation alone;
// along the screen (the head's right axis in the screen's plane) their
// depths are the same, and so is the choice.
bool SameChoice(const LevelView &a, const LevelView &b);

// The coarsest of the node's levels whose error on the picture is at most
// the detail allowed; -1 if none is.
int CoarsestLevel(const LevelView &view, const Levels &levels, const LevelNode &node);

// The parts of the model that a frame draws: each node's level that it
// chooses, or a chunk's full detail, under the roots, leaving out what lies
// wholly outside the planes.
struct Drawn {
    std::uint32_t node;
    int level; // -1: the chunk's full detail
};
void ChooseLevels(const Levels &levels, const LevelView &view, const std::array<Plane, 6> &planes,
                  std::vector<Drawn> *drawn);

// The same choice in two steps, the first of which every tile of a pass
// shares (they share the view: the modelview, the wall's pixel scale and
// the near plane; only their frusta differ). The walk down from the roots
// with no planes at all: each node it meets, in its order, with the level
// it draws, or, for a group that it goes on through to the children, the
// end of that group's part of the walk.
const int Through = -2;
struct Walked {
    std::uint32_t node;
    std::int32_t level; // -1: a chunk's full detail; Through: the group's children follow
    std::uint32_t end;  // past the group's part of the walk
};
void WalkLevels(const Levels &levels, const LevelView &view, std::vector<Walked> *walk);
// Then, for each tile, the parts of the walk within its planes: what
// ChooseLevels gives for them, in the same order.
void CullWalk(const Levels &levels, const std::vector<Walked> &walk, const std::array<Plane, 6> &planes,
              std::vector<Drawn> *drawn);
