// Observer and a window's tile of the projection.
#include "camera/camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "camera/frustum.h"

void SetObs(const ViewState &state) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Eye and target share ObsX, so a change of it slides the view sideways without turning it.
    gluLookAt(state.ObsX, 0.0, 5.0, state.ObsX, 0.0, 0.0, 0.0, 1.0, 0.0);
}

void SetViewFrustum(const ViewState &state, const Grid &grid, int n) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // TileFrustum counts tiles from 1: with three columns, n = 0 would give column (0 - 1) % 3 =
    // -1, a cell left of the wall.
    if (n != 0) {
        const Frustum f = TileFrustum(state.ViewAngle, grid, n);
        glFrustum(f.left, f.right, f.bottom, f.top, f.zNear, f.zFar);
    }
    glMatrixMode(GL_MODELVIEW);
    SetObs(state);
}

void Reshape(const ViewState &state, const Grid &grid, int n, int width, int height) {
    if (height == 0) {
        height = 1;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glViewport(0, 0, width, height);
    SetViewFrustum(state, grid, n);
}
