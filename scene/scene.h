// What every tile window draws: two cubes with coloured faces, lit by one
// positional light, turned by the animation angles of the view state
// (scene/animation.h).
#pragma once

void init();      // fixed rendering state of the current window: shading, background, depth test
void display();   // one frame in the current window; tile 3's frames advance the angles
void DrawFrame(); // the frame's drawing, without the step and the buffer swap
void DefineLuz(); // lighting, light 0 and front material of the current window
void DrawCube();  // a cube of edge 2 about the origin, one colour per face
