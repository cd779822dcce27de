// The shared view state of the wall: one instance of each value for the whole
// run, read by every tile window. All single precision.
#pragma once

extern float ViewAngle; // full field of view of the whole wall, degrees (3 to 178)
extern float ObsX;      // sideways position of the observer, world units
extern float xrot;      // rotation of both cubes about their x axis, degrees
extern float yrot;      // rotation of both cubes about their y axis, degrees
extern float zrot;      // rotation about z, degrees (the second cube turns the other way)
