// What every tile window draws: two cubes with coloured faces (or the user's
// model), lit by one positional light (a model: by its own, model/light.h),
// turned by the animation angles of the view state (scene/animation.h).
#pragma once

#include "model/draw.h"
#include "room/room.h"
#include "tiles/tiles.h"
#include "view/view_state.h"

// Fixed rendering state of the current window: shading, background, depth test.
void SetFixedState(std::uint32_t background = WhiteBackground);
// The current window's clear colour, 0xRRGGBB; a frame sets it only when it
// changes (wall/wall.cpp DrawTile), as each window's context keeps its own.
void SetBackground(std::uint32_t rgb);
// One frame of the state in the current window, tile n's of the grid: its
// projection and observer, then the cubes, or the model if one is given.
// Draws only: no step, no buffer swap. A model's levels of detail are
// chosen for the wall's picture magnified as much (the largest that any
// window shows its tile, Magnified).
// In a room (room: not null) tile n's screen instead, as the state's eyes
// see it (Stereo): the grid gives only the window's place on the picture.
void DrawFrame(const ViewState &state, Model *model, const Grid &grid, int n, double magnification = 1,
               PassLevels *pass = nullptr, const Room *room = nullptr);
// Readies the levels that the pass's frames share: the wall's pixel scale
// for the state, the grid and the magnification, the same in every tile,
// once; the walk of the levels is made by the first frame that draws the
// model (it needs the frame's modelview, as OpenGL computes it). With pass,
// DrawFrame draws exactly the frame that it draws without.
void ChooseForPass(const Model *model, const ViewState &state, const Grid &grid, double magnification,
                   PassLevels *pass, const Room *room = nullptr);
// Lighting, light 0 and front material of the current window: the scene's
// gold light, or the same in white; or the head light (model/light.h), with
// light 1 and both sides' material, in eye coordinates whatever the
// modelview matrix; in a room under head (not null), the head's axes in the
// screen's, so that it comes from the head alike on every screen.
void SetLights(Light light = Light::Scene, const double *head = nullptr);
void DrawCube();  // a cube of edge 2 about the origin, one colour per face
