// The observer, and each window's tile of the shared projection (see
// camera/frustum.h). Every call returns with the modelview matrix current,
// holding the observer.
#pragma once

void SetObs();                       // modelview := observer at (ObsX, 0, 5) looking down -z
void SetViewFrustum();               // current window's tile of the projection, then SetObs
void reshape(int width, int height); // viewport to the whole window, reload its tile
