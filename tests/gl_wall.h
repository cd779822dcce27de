// Helpers for tests that open the real wall in real Mesa rendering contexts,
// on the X display named by DISPLAY.
#pragma once

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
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

// Tiles stitched together against one rendering of the whole frustum, on
// the wall that Wall arranges (six 250x250 tiles unless a test sets it).
namespace stitching {

const int Tile = 250; // tile window size at start-up on the default wall, pixels

// The wall's whole extent in pixels, frames between the screens included.
inline int WallWidth() {
    return Wall.columns * Wall.width + (Wall.columns - 1) * Wall.bezelX;
}
inline int WallHeight() {
    return Wall.rows * Wall.height + (Wall.rows - 1) * Wall.bezelY;
}

// A window beside the tiles as large as the whole wall, to draw the whole frustum in.
inline int WholeWindow() {
    static const int whole = OpenExtraWindow("whole frustum", WallWidth(), WallHeight());
    for (glutSetWindow(whole); glutGet(GLUT_WINDOW_HEIGHT) != WallHeight();) {
        glutMainLoopEvent();
    }
    return whole;
}

// A tile's W x H pixels from (x0, y0) of `from` to (x1, y1) of `to`, rows from the bottom.
inline void CopyTile(const Image &from, int x0, int y0, Image *to, int x1, int y1) {
    for (int y = 0; y < Wall.height; ++y) {
        std::copy(from.at(x0, y0 + y), from.at(x0, y0 + y) + 3 * Wall.width,
                  &to->rgb[3 * ((y1 + y) * to->width + x1)]);
    }
}

inline Image Blank(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.assign(3 * width * height, 0);
    return image;
}

// The tiles' frames side by side, edge to edge, row 0 at the bottom: frame()
// is called in each tile's window in turn, after the refresh pass has loaded
// each its tile.
inline Image StitchedTiles(const std::function<void()> &frame) {
    RefreshAll();
    Image wall = Blank(Wall.columns * Wall.width, Wall.rows * Wall.height);
    for (int n = 1; n <= TileCount(); ++n) {
        glutSetWindow(TileWindow(n));
        frame();
        CopyTile(ReadFrame(Wall.width, Wall.height), 0, 0, &wall, TileColumn(n) * Wall.width,
                 TileRow(n) * Wall.height);
    }
    return wall;
}

// frame() in the whole window, through the frustum all tiles share, with the
// strips behind the screens' frames cut out: what the tiles should show.
inline Image WholeFrustum(const std::function<void()> &frame) {
    glutSetWindow(WholeWindow());
    init(); // the same fixed state as every tile
    // The whole view: as wide as the square frustum of the field of view, and
    // as high, or as high as the wall's shape makes it.
    const double t = TileFrustums(ViewAngle)[5].top;
    const double v = Wall.aspect ? t * (Wall.rows * Wall.shapeHeight + (Wall.rows - 1.0) * Wall.bezelY) /
                                       (Wall.columns * Wall.shapeWidth + (Wall.columns - 1.0) * Wall.bezelX)
                                 : t;
    glViewport(0, 0, WallWidth(), WallHeight());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-t, t, -v, v, 1.0, 100.0);
    SetObs();
    frame();
    const Image whole = ReadFrame(WallWidth(), WallHeight());
    Image cut = Blank(Wall.columns * Wall.width, Wall.rows * Wall.height);
    for (int n = 1; n <= TileCount(); ++n) {
        CopyTile(whole, TileColumn(n) * (Wall.width + Wall.bezelX), TileRow(n) * (Wall.height + Wall.bezelY),
                 &cut, TileColumn(n) * Wall.width, TileRow(n) * Wall.height);
    }
    return cut;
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

// Says how the stitched tiles differed and checks what every stitching of
// the cubes asks: a picture worth comparing, coverage the same but for one
// pixel in 10,000, and colours within the tolerance as often. How many pixels
// must be exactly equal is the caller's.
inline void ExpectStitched(const Difference &d, int tolerance) {
    std::printf(
        "[   seam   ] %d cube pixels; of %d: %d equal, %d differ in coverage, %d by more than %d levels\n",
        d.drawn, d.all, d.equal, d.coverage, d.colour, tolerance);
    EXPECT_GT(d.drawn, d.all / 50);
    EXPECT_LE(d.coverage, d.all / 10000);
    EXPECT_LE(d.colour, d.all / 10000);
}

} // namespace stitching
