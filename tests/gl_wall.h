// Helpers for tests that open the real wall in real Mesa rendering contexts,
// on the X display named by DISPLAY.
#pragma once

#include <GL/freeglut.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "camera/camera.h"
#include "camera/frustum.h"
#include "scene/scene.h"
#include "tiles/tiles.h"
#include "view/view_state.h"
#include "wall/wall.h"

// Runs the wall's real start-up code once per test program: toolkit, the six
// windows with their callbacks and fixed state, the idle callback. The main
// loop is not entered; tests call the callbacks or glutMainLoopEvent.
inline void OpenTestWall() {
    static bool open = false;
    if (!open) {
        int argc = 1;
        char name[] = "tilewall-test";
        char *argv[] = {name, nullptr};
        OpenWall(&argc, argv);
        open = true;
    }
}

// A window beside the six tiles, for the tests' own use. The toolkit insists on
// a display callback; this one draws nothing.
inline int OpenExtraWindow(const char *title, int width = 250, int height = 250) {
    glutInitWindowSize(width, height);
    const int window = glutCreateWindow(title);
    glutDisplayFunc([] {});
    return window;
}

using Matrix = std::array<GLdouble, 16>;

inline Matrix ReadMatrix(GLenum which) {
    Matrix m;
    glGetDoublev(which, m.data());
    return m;
}

// One RGB pixel per element, rows from the bottom, as glReadPixels gives them.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t *at(int x, int y) const { return &rgb[3 * (y * width + x)]; }
};

// The current window's last frame. The back buffer is read: after a swap it
// still holds the frame, and it does not depend on what covers the window.
inline Image ReadFrame(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(3 * width * height);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, image.rgb.data());
    return image;
}

inline bool IsWhite(const std::uint8_t *p) {
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

// Tiles stitched together against one rendering of the whole frustum.
namespace stitching {

const int Tile = 250; // tile window size at start-up, pixels

// A window beside the tiles as large as all six, to draw the whole frustum in.
inline int WholeWindow() {
    static const int whole = OpenExtraWindow("whole frustum", 3 * Tile, 2 * Tile);
    for (glutSetWindow(whole); glutGet(GLUT_WINDOW_HEIGHT) != 2 * Tile;) {
        glutMainLoopEvent();
    }
    return whole;
}

// The six tiles' frames side by side as the wall shows them, row 0 at the
// bottom: frame() is called in each tile's window in turn, after the refresh
// pass has loaded each its tile.
inline Image StitchedTiles(const std::function<void()> &frame) {
    RefreshAll();
    Image wall;
    wall.width = 3 * Tile;
    wall.height = 2 * Tile;
    wall.rgb.resize(3 * wall.width * wall.height);
    for (int n = 0; n < 6; ++n) {
        glutSetWindow(TileWindow(n + 1));
        frame();
        const Image tile = ReadFrame(Tile, Tile);
        const int x0 = Tile * (n % 3), y0 = Tile * (n / 3);
        for (int y = 0; y < Tile; ++y) {
            std::copy(tile.at(0, y), tile.at(0, y) + 3 * Tile, &wall.rgb[3 * ((y0 + y) * wall.width + x0)]);
        }
    }
    return wall;
}

// frame() in the whole window, through the frustum all six tiles share.
inline Image WholeFrustum(const std::function<void()> &frame) {
    glutSetWindow(WholeWindow());
    init(); // the same fixed state as every tile
    const std::array<Frustum, 6> t = TileFrustums(ViewAngle);
    glViewport(0, 0, 3 * Tile, 2 * Tile);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(t[0].left, t[5].right, t[0].bottom, t[5].top, 1.0, 100.0);
    SetObs();
    frame();
    return ReadFrame(3 * Tile, 2 * Tile);
}

// A view of the wall: its field of view, the observer, and how far the
// three angles have turned (xrot = rot, yrot = 0.6 rot, zrot = 0.4 rot).
struct View {
    float angle, obsX, rot;
};

// How the stitched tiles differ from the whole frustum, pixel by pixel.
struct Difference {
    int drawn = 0;    // pixels of the whole frustum that are not background
    int equal = 0;    // pixels the same in both
    int coverage = 0; // background in one, not in the other
    int colour = 0;   // a channel apart by more than the tolerance
    int all = 0;
};

inline Difference Compare(const Image &wall, const Image &reference, int tolerance) {
    Difference d;
    d.all = wall.width * wall.height;
    for (int y = 0; y < wall.height; ++y) {
        for (int x = 0; x < wall.width; ++x) {
            const std::uint8_t *a = wall.at(x, y), *b = reference.at(x, y);
            int diff = 0;
            for (int c = 0; c < 3; ++c) {
                diff = std::max(diff, std::abs(a[c] - b[c]));
            }
            d.drawn += !IsWhite(b);
            d.equal += diff == 0;
            d.coverage += IsWhite(a) != IsWhite(b);
            d.colour += diff > tolerance;
        }
    }
    return d;
}

} // namespace stitching
