// Observer and the current window's tile of the projection.
#include "camera/camera.h"

#include <GL/glu.h>
#include <GL/glut.h>

#include "camera/frustum.h"
#include "tiles/tiles.h"
#include "view/view_state.h"

void SetObs() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(ObsX, 0.0, 5.0, ObsX, 0.0, 0.0, 0.0, 1.0, 0.0);
}

void SetViewFrustum() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();

    // A window that is no tile keeps the identity projection.
    const int n = TileOf(glutGetWindow());
    if (n != 0) {
        const Frustum f = TileFrustum(ViewAngle, Wall, n);
        glFrustum(f.left, f.right, f.bottom, f.top, f.zNear, f.zFar);
    }

    glMatrixMode(GL_MODELVIEW);
    SetObs();
}

void reshape(int width, int height) {
    if (height == 0) {
        height = 1;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glViewport(0, 0, width, height);
    SetViewFrustum();
}
