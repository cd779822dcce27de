// The shared view state with its initial values.
#include "view/view_state.h"

float ViewAngle = 90.0f;
float ObsX = 0.0f;
float xrot = 0.0f;
float yrot = 0.0f;
float zrot = 0.0f;
