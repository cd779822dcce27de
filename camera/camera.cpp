// Observer and a window's tile of the projection.
#include "camera/camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

#include "camera/frustum.h"
#include "camera/screen_view.h"
#include "view/setting.h"
#include "view/user_view.h"

// Eye and target share ObsX, so the observer slides sideways without turning. The old modelview is
// replaced, not multiplied.
void SetObs(const ViewState &state) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(state.ObsX, 0.0, 5.0, state.ObsX, 0.0, 0.0, 0.0, 1.0, 0.0);
}

void SetViewFrustum(const ViewState &state, const Grid &grid, int n) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Tiles count from 1: n = 0 would give TileFrustum column -1, a cell outside the wall.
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

bool SetScreenView(const ViewState &state, const Room &room, int n, int side, int width, int height,
                   int margin) {
    double eye[3];
    EyeOf(state, side, eye);
    // Unlike SetViewFrustum, this needs a real tile: n = 0 would wrap to a huge index.
    const RoomScreen &screen = room.screens[static_cast<std::size_t>(n - 1)];
    const ScreenView view = ViewOfScreen(screen.bottomLeft.data(), screen.bottomRight.data(),
                                         screen.topLeft.data(), eye, room.zNear, room.zFar);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // An unseen screen's frustum has zero width, which glFrustum rejects as an invalid value.
    if (view.seen) {
        // With edges -1 and 1, width 1000 and margin 10, the edges become -1.02 and 1.02.
        const Frustum f = margin > 0 ? Widened(view.frustum, width, height, margin) : view.frustum;
        glFrustum(f.left, f.right, f.bottom, f.top, f.zNear, f.zFar);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(view.turn);
    // Applied to vertices before the turn: a scene point at z = RoomOrigin comes to room depth 0,
    // then the eye moves to the origin.
    glTranslated(-eye[0], -eye[1], -eye[2] - RoomOrigin);
    return view.seen;
}

double RoomPixelScale(const ViewState &state, const Room &room) {
    double eye[3];
    EyeOf(state, 0, eye);
    double most = 0;
    for (const RoomScreen &s : room.screens) {
        most = std::max(most, ScreenPixelScale(s.bottomLeft.data(), s.bottomRight.data(), s.topLeft.data(), eye,
                                               s.width, s.height));
    }
    // An eye lying in every screen's plane leaves most at 0; 1 keeps the scale positive.
    return most > 0 ? most : 1;
}
