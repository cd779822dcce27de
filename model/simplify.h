// The simplifier's steps that make a node's levels (model/make_levels.cpp
// puts them together into the tree). Pure: no window, no GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/levels.h"
#include "model/mesh.h"

// A node's levels while they are made: each level's indices from the node's
// first vertex (of points, none: a level is the first of the vertices).
struct LevelsMade {
    std::vector<std::vector<std::uint32_t>> indices;
    std::vector<Level> levels;
    Mesh block; // a group's vertices (only those arrays)
};

// The triangles' levels, coarser each, from current (indices into vertices
// of which positions holds the places), errors from error on: most of them
// at most; the first of several left out, if asked (it is made, as the
// start of the next).
void SimplifyTriangles(std::vector<std::uint32_t> current, const float *positions, std::size_t vertices,
                       float error, std::size_t most, LevelsMade *made, bool leaveFirst = false);

// The points' levels, fewer each, each the first of the ones before it, their
// errors the gaps that they leave, at least error; most of them at most.
// Returns the order of the vertices that puts the coarser levels' first (the
// vertex that goes to each place).
std::vector<std::uint32_t> SimplifyPoints(const float *positions, std::size_t vertices, const Box &box,
                                          float error, std::size_t most, LevelsMade *made);

// The order of a triangles' block's vertices that puts the coarser levels'
// first, so that a level spans the fewest: the renderer copies every vertex
// from the least to the greatest that a call names.
std::vector<std::uint32_t> CoarsestFirst(std::size_t vertices,
                                         const std::vector<std::vector<std::uint32_t>> &levels);
