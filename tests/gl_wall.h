// Helpers for tests that open the real wall in real Mesa rendering contexts,
// on the X display named by DISPLAY.
#pragma once

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "camera/camera.h"
#include "camera/frustum.h"
#include "scene/animation.h"
#include "scene/scene.h"
#include "tiles/tiles.h"
#include "view/view_state.h"
#include "carrier/local.h"
#include "wall/pass.h"
#include "wall/wall.h"
#include "wall/windows.h"

// The wall the tests open: a test may arrange its grid or give it a model
// before it is opened.
inline WallContext &TestWall() {
    static WallContext wall;
    return wall;
}

// One pass of the wall the tests open, all its tiles here.
inline bool TestPass(WallContext *wall) {
    LocalCarrier carrier(TileCount(wall->setup.grid));
    return Pass(wall, &carrier, nullptr);
}

// Runs the wall's real start-up code once per test program: toolkit, every
// tile's window with its callbacks and fixed state. No pass is run; tests
// run passes (Pass), draw tiles (DrawFrame) or dispatch the toolkit's events.
inline WallContext &OpenTestWall() {
    static bool open = false;
    if (!open) {
        int argc = 1;
        char name[] = "tilewall-test";
        char *argv[] = {name, nullptr};
        WallSetup &setup = TestWall().setup;
        setup.first = 1;
        setup.last = TileCount(setup.grid);
        OpenWall(&TestWall(), &argc, argv, [] { std::_Exit(1); });
        open = true;
    }
    return TestWall();
}

// Every event the X server holds for this program's windows so far
// dispatched: their first exposures among them, which the toolkit answers by
// calling the display callbacks.
inline void SettleWall() {
    XSync(glXGetCurrentDisplay(), False);
    glutMainLoopEvent();
}

// A window beside the tiles, for the tests' own use. The toolkit insists on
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
    bool operator==(const Image &other) const {
        return width == other.width && height == other.height && rgb == other.rgb;
    }
    bool operator!=(const Image &other) const { return !(*this == other); }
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

// One real pass of the wall from the state, and each tile's frame as the pass
// left it in the tile's back buffer; element n - 1 is tile n. The pass steps
// the wall's state afterwards, as every pass does.
inline std::vector<Image> PassFrames(WallContext &wall, const ViewState &state) {
    wall.pass.state = state;
    EXPECT_FALSE(TestPass(&wall));
    std::vector<Image> frames;
    for (int n = wall.setup.first; n <= wall.setup.last; ++n) {
        glutSetWindow(wall.setup.windows[n]);
        frames.push_back(ReadFrame(wall.setup.grid.width, wall.setup.grid.height));
    }
    return frames;
}

// Tile n's frame of the state drawn alone in its window, not swapped.
inline Image TileFrame(const WallContext &wall, const ViewState &state, int n) {
    glutSetWindow(wall.setup.windows[n]);
    DrawFrame(state, wall.models.shown.get(), wall.setup.grid, n);
    return ReadFrame(wall.setup.grid.width, wall.setup.grid.height);
}

// One pass from the state: every tile must have drawn that state, none the
// state of the step after it, and the pass must then have stepped it once.
// In every row some tile must show the step, or the view could not tell.
inline void ExpectPassDrawsOneStateThenSteps(WallContext &wall, const ViewState &state) {
    const long passes = wall.pass.number;
    const std::vector<Image> frames = PassFrames(wall, state);
    EXPECT_EQ(wall.pass.state, Animate(state)) << "the pass stepped the state other than once";
    EXPECT_EQ(wall.pass.number, passes + 1);
    std::vector<bool> rowShowsStep(wall.setup.grid.rows, false);
    for (int n = wall.setup.first; n <= wall.setup.last; ++n) {
        const Image drawn = TileFrame(wall, state, n);
        EXPECT_TRUE(frames[n - wall.setup.first] == drawn) << "tile " << n << " drew another state in the pass";
        if (TileFrame(wall, Animate(state), n) != drawn) {
            rowShowsStep[TileRow(wall.setup.grid, n)] = true;
        }
    }
    for (int row = 0; row < wall.setup.grid.rows; ++row) {
        EXPECT_TRUE(rowShowsStep[row]) << "no tile of row " << row << " shows a step: the view cannot tell";
    }
}

// Tiles stitched together against one rendering of the whole frustum, on
// the wall that the grid arranges (six 250x250 tiles unless a test sets it).
namespace stitching {

// The wall's whole extent in pixels, frames between the screens included.
inline int WallWidth(const Grid &g) {
    return g.columns * g.width + (g.columns - 1) * g.bezelX;
}
inline int WallHeight(const Grid &g) {
    return g.rows * g.height + (g.rows - 1) * g.bezelY;
}

// A window beside the tiles as large as the whole wall, to draw the whole frustum in.
inline int WholeWindow(const Grid &g) {
    static const int whole = OpenExtraWindow("whole frustum", WallWidth(g), WallHeight(g));
    glutSetWindow(whole);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (glutGet(GLUT_WINDOW_HEIGHT) != WallHeight(g) && std::chrono::steady_clock::now() < deadline) {
        glutMainLoopEvent();
        glutSetWindow(whole);
    }
    EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), WallHeight(g)) << "the whole window never took its size";
    return whole;
}

// A tile's pixels from (x0, y0) of `from` to (x1, y1) of `to`, rows from the bottom.
inline void CopyTile(const Grid &g, const Image &from, int x0, int y0, Image *to, int x1, int y1) {
    for (int y = 0; y < g.height; ++y) {
        std::copy(from.at(x0, y0 + y), from.at(x0, y0 + y) + 3 * g.width,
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

// The tiles' frames (element n - 1 tile n's) side by side, edge to edge,
// row 0 at the bottom.
inline Image Stitched(const Grid &g, const std::vector<Image> &frames) {
    Image wall = Blank(g.columns * g.width, g.rows * g.height);
    for (int n = 1; n <= TileCount(g); ++n) {
        CopyTile(g, frames[n - 1], 0, 0, &wall, TileColumn(g, n) * g.width, TileRow(g, n) * g.height);
    }
    return wall;
}

// What one pass of the wall from the state shows, stitched.
inline Image StitchedTiles(WallContext &wall, const ViewState &state) {
    return Stitched(wall.setup.grid, PassFrames(wall, state));
}

// The state's frame in the whole window, through the frustum all tiles
// share, with the strips behind the screens' frames cut out: what the tiles
// should show.
inline Image WholeFrustum(const WallContext &wall, const ViewState &state) {
    const Grid &g = wall.setup.grid;
    glutSetWindow(WholeWindow(g));
    SetFixedState(); // the same fixed state as every tile
    // The whole view: as wide as the square frustum of the field of view, and
    // as high, or as high as the wall's shape makes it.
    const double wide = g.columns * g.shapeWidth + (g.columns - 1.0) * g.bezelX;
    const double high = g.rows * g.shapeHeight + (g.rows - 1.0) * g.bezelY;
    const double t = TileFrustums(state.ViewAngle)[5].top;
    const double v = g.aspect ? t * high / wide : t;
    // Drawn as the one tile of a wall of one screen as large as the whole
    // wall, whose frustum must be that view.
    Grid one;
    one.columns = one.rows = 1;
    one.width = WallWidth(g);
    one.height = WallHeight(g);
    one.aspect = g.aspect;
    one.shapeWidth = static_cast<int>(wide);
    one.shapeHeight = static_cast<int>(high);
    const Frustum f = TileFrustum(state.ViewAngle, one, 1);
    EXPECT_NEAR(f.left, -t, 1e-6 * t);
    EXPECT_NEAR(f.right, t, 1e-6 * t);
    EXPECT_NEAR(f.bottom, -v, 1e-6 * t);
    EXPECT_NEAR(f.top, v, 1e-6 * t);
    glViewport(0, 0, WallWidth(g), WallHeight(g));
    DrawFrame(state, wall.models.shown.get(), one, 1);
    const Image whole = ReadFrame(WallWidth(g), WallHeight(g));
    Image cut = Blank(g.columns * g.width, g.rows * g.height);
    for (int n = 1; n <= TileCount(g); ++n) {
        CopyTile(g, whole, TileColumn(g, n) * (g.width + g.bezelX), TileRow(g, n) * (g.height + g.bezelY),
                 &cut, TileColumn(g, n) * g.width, TileRow(g, n) * g.height);
    }
    return cut;
}

// A view of the wall: its field of view, the observer, and how far the
// three angles have turned (xrot = rot, yrot = 0.6 rot, zrot = 0.4 rot).
struct View {
    float angle, obsX, rot;
    ViewState State() const {
        ViewState state;
        state.ViewAngle = angle;
        state.ObsX = obsX;
        state.xrot = rot, state.yrot = 0.6f * rot, state.zrot = 0.4f * rot;
        return state;
    }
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
