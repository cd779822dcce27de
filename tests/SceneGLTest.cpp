// The frame in real Mesa rendering contexts: where the light stands, what
// the six tiles show, alone and stitched together, and what the pass and
// an exposure draw: every tile of a pass one state, stepped once after it.
#include <gtest/gtest.h>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "camera/camera.h"
#include "camera/frustum.h"
#include "gl_wall.h"
#include "scene/animation.h"
#include "scene/scene.h"
#include "view/view_state.h"

namespace {

const int Tile = 250;                // tile window size at start-up, pixels
const int MaxShadingDifference = 12; // colour levels, see the stitching test

class Scene : public testing::Test {
  protected:
    void SetUp() override {
        OpenTestWall();
        wall.pass.state = ViewState{};
        wall.input.pending.clear();
    }
    WallContext &wall = TestWall();
};

std::array<GLfloat, 4> LightInEyeCoordinates() {
    std::array<GLfloat, 4> p;
    glGetLightfv(GL_LIGHT0, GL_POSITION, p.data());
    return p;
}

// The light (-3, -3, 0) under an observer at (x, 0, 5), in eye coordinates.
void ExpectLightPlacedByObserverAt(float x) {
    const std::array<GLfloat, 4> p = LightInEyeCoordinates();
    EXPECT_FLOAT_EQ(p[0], -3.0f - x);
    EXPECT_FLOAT_EQ(p[1], -3.0f);
    EXPECT_FLOAT_EQ(p[2], -5.0f);
    EXPECT_FLOAT_EQ(p[3], 1.0f);
}

TEST_F(Scene, FrameLightsWithLightZeroAndColourMaterial) {
    glutSetWindow(wall.setup.windows[1]);
    DrawFrame(wall.pass.state, nullptr, wall.setup.grid, 1);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    GLfloat ambient[4], shininess = 0;
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    EXPECT_FLOAT_EQ(ambient[0], 0.24725f);
    EXPECT_FLOAT_EQ(ambient[3], 1.0f);
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    EXPECT_FLOAT_EQ(ambient[2], 0.07f);
    EXPECT_FLOAT_EQ(ambient[3], 1.0f);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_EQ(shininess, 20.0f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

// The frame loads the observer before it places the light: the light stands
// under the frame's own observer from the first frame after ObsX changes,
// whatever the window's matrices held before.
TEST_F(Scene, LightStandsUnderTheFramesOwnObserver) {
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(testing::Message() << "tile " << n);
        glutSetWindow(wall.setup.windows[n]);
        for (float x : {0.0f, 2.5f, -1.0f, 0.0f}) {
            SCOPED_TRACE(testing::Message() << "ObsX " << x);
            // Something else in both matrices, for the frame to replace.
            glMatrixMode(GL_PROJECTION);
            glTranslatef(1, 2, 3);
            glMatrixMode(GL_MODELVIEW);
            glTranslatef(7, 8, 9);
            ViewState state = wall.pass.state;
            state.ObsX = x;
            DrawFrame(state, nullptr, wall.setup.grid, n);
            ExpectLightPlacedByObserverAt(x);
        }
    }
}

// N passes step the state N times, one step each, after every tile of the
// pass has drawn.
TEST_F(Scene, EveryPassStepsTheStateOnce) {
    for (int passes : {1, 2, 5}) {
        SCOPED_TRACE(testing::Message() << passes << " passes");
        wall.pass.state = ViewState{};
        const long before = wall.pass.number;
        ViewState expected;
        for (int pass = 0; pass < passes; ++pass) {
            EXPECT_FALSE(TestPass(&wall));
            expected = Animate(expected);
        }
        EXPECT_EQ(wall.pass.state, expected);
        EXPECT_EQ(wall.pass.state.xrot, static_cast<float>(passes)); // steps of exactly 1 degree
        EXPECT_EQ(wall.pass.number, before + passes);
    }
}

// Every tile of a pass draws the same state: none draws the step that the
// pass takes after them, in either row.
TEST_F(Scene, EveryTileOfAPassDrawsOneState) {
    for (const stitching::View v : {stitching::View{24, 1.0f, 120}, stitching::View{60, -1.5f, 75}}) {
        SCOPED_TRACE(testing::Message() << "ViewAngle " << v.angle << ", ObsX " << v.obsX);
        ExpectPassDrawsOneStateThenSteps(wall, v.State());
    }
}

// An exposure of a tile's window: the toolkit calls its display callback,
// which draws the wall's current state and swaps, without a step.
TEST_F(Scene, ExposureRedrawsTheCurrentStateWithoutAStep) {
    SettleWall();
    wall.pass.state = stitching::View{40, 0.5f, 45}.State();
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(testing::Message() << "tile " << n);
        const Image current = TileFrame(wall, wall.pass.state, n);
        // Something else in the back buffer, which the redraw must replace.
        ViewState other = wall.pass.state;
        other.ViewAngle = 100;
        other.xrot += 30;
        ASSERT_TRUE(TileFrame(wall, other, n) != current);

        const ViewState before = wall.pass.state;
        const long passes = wall.pass.number;
        glutSetWindow(wall.setup.windows[n]);
        Display *display = glXGetCurrentDisplay();
        XClearArea(display, glXGetCurrentDrawable(), 0, 0, 0, 0, True);
        XSync(display, False);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool redrawn = false;
        while (!redrawn && std::chrono::steady_clock::now() < deadline) {
            glutMainLoopEvent();
            glutSetWindow(wall.setup.windows[n]);
            redrawn = ReadFrame(Tile, Tile) == current;
        }
        EXPECT_TRUE(redrawn) << "the exposed tile never showed the current state";
        EXPECT_EQ(wall.pass.state, before);
        EXPECT_EQ(wall.pass.number, passes);
        EXPECT_TRUE(wall.input.pending.empty());
    }
}

// Counts the pixels of the current window's frame that are not background.
int CubePixels(const Image &image) {
    int count = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            count += !IsWhite(image.at(x, y));
        }
    }
    return count;
}

TEST_F(Scene, StartViewShowsTheCubesInTheMiddleColumnOnly) {
    for (float angle : {0.0f, 45.0f, 200.0f}) {
        SCOPED_TRACE(testing::Message() << "cube angles " << angle);
        ViewState state;
        state.xrot = state.yrot = state.zrot = angle;
        const std::vector<Image> frames = PassFrames(wall, state);
        for (int n = 0; n < 6; ++n) {
            const int cube = CubePixels(frames[n]);
            if (n == 1 || n == 4) {
                EXPECT_GT(cube, 1000) << "tile " << n + 1;
            } else {
                EXPECT_EQ(cube, 0) << "tile " << n + 1;
            }
        }
    }
}

// The six tiles of one pass set side by side against one rendering of the
// whole frustum: if the tiles did not fit, the cubes would be cut, doubled or
// shifted at a border.
TEST_F(Scene, SixTilesStitchIntoTheWholeFrustum) {
    stitching::WholeWindow(wall.setup.grid);
    using stitching::View;
    // Wider views and a moved observer put the cubes across every border.
    for (const View v : {View{90, 0, 30}, View{40, 0.5f, 10}, View{60, -1.5f, 75}, View{24, 1.0f, 120}}) {
        SCOPED_TRACE(testing::Message() << "ViewAngle " << v.angle << ", ObsX " << v.obsX);
        const Image tiles = stitching::StitchedTiles(wall, v.State());
        const Image reference = stitching::WholeFrustum(wall, v.State());

        // Coverage must agree: a tile off by even one pixel would move every
        // cube edge in it. Colours may differ by a few levels where a quad was
        // clipped at a tile border, since the renderer then splits it into
        // triangles differently and interpolates the lit corners along other
        // diagonals; the picture itself is the same.
        const stitching::Difference d = stitching::Compare(tiles, reference, MaxShadingDifference);
        stitching::ExpectStitched(d, MaxShadingDifference);
        EXPECT_GE(d.equal, d.all * 3 / 4);
    }
}

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
