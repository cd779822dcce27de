// The frame in real Mesa rendering contexts: where the light stands, when the
// cubes turn, and what the six tiles show, alone and stitched together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "camera/camera.h"
#include "camera/frustum.h"
#include "gl_wall.h"
#include "scene/scene.h"
#include "view/view_state.h"

namespace {

const int Tile = 250;                // tile window size at start-up, pixels
const int MaxShadingDifference = 12; // colour levels, see the stitching test

class Scene : public testing::Test {
  protected:
    void SetUp() override {
        OpenTestWall();
        ViewAngle = 90.0f;
        ObsX = 0.0f;
        xrot = yrot = zrot = 0.0f;
    }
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
    glutSetWindow(jan1);
    SetViewFrustum();
    display();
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

// The light is placed under the observer that the frame finds, before the
// frame loads its own: right after ObsX changes, one frame lags behind.
TEST_F(Scene, LightStandsUnderTheObserverFoundAtTheFrameStart) {
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(testing::Message() << "tile " << n);
        glutSetWindow(TileWindow(n));
        SetViewFrustum();
        display();
        ExpectLightPlacedByObserverAt(0.0f);

        ObsX = 2.5f;
        display(); // the modelview still holds the observer at 0
        ExpectLightPlacedByObserverAt(0.0f);
        display();
        ExpectLightPlacedByObserverAt(2.5f);
        ObsX = 0.0f;
        SetViewFrustum(); // the refresh pass also brings the light along
        display();
        ExpectLightPlacedByObserverAt(0.0f);
    }
}

TEST_F(Scene, OnlyFramesOfTileThreeTurnTheCubes) {
    for (int n = 1; n <= 6; ++n) {
        glutSetWindow(TileWindow(n));
        display();
        display();
    }
    // Tile 3 drew two frames: two steps of 1, 0.6 and 0.4 degrees.
    EXPECT_EQ(xrot, 2.0f);
    EXPECT_EQ(yrot, 0.6f + 0.6f);
    EXPECT_EQ(zrot, 0.4f + 0.4f);

    for (int *tile : {&jan1, &jan2, &jan4, &jan5, &jan6}) {
        glutSetWindow(*tile);
        display();
    }
    EXPECT_EQ(xrot, 2.0f);
}

TEST_F(Scene, ToolkitDrawsAllSixAndTurnsOncePerPass) {
    const int passes = 5;
    for (int pass = 0; pass < passes; ++pass) {
        RefreshAll();
        glutMainLoopEvent();
    }
    // Each pass posts a redisplay of tile 3, which the toolkit draws once.
    EXPECT_EQ(xrot, static_cast<float>(passes));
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
    RefreshAll();
    for (float angle : {0.0f, 45.0f, 200.0f}) {
        SCOPED_TRACE(testing::Message() << "cube angles " << angle);
        for (int n = 0; n < 6; ++n) {
            xrot = yrot = zrot = angle;
            glutSetWindow(TileWindow(n + 1));
            display();
            const int cube = CubePixels(ReadFrame(Tile, Tile));
            if (n == 1 || n == 4) {
                EXPECT_GT(cube, 1000) << "tile " << n + 1;
            } else {
                EXPECT_EQ(cube, 0) << "tile " << n + 1;
            }
        }
    }
}

// The six tiles set side by side against one rendering of the whole frustum:
// if the tiles did not fit, the cubes would be cut, doubled or shifted at a
// border.
TEST_F(Scene, SixTilesStitchIntoTheWholeFrustum) {
    stitching::WholeWindow();
    using stitching::View;
    // Wider views and a moved observer put the cubes across every border.
    for (const View v : {View{90, 0, 30}, View{40, 0.5f, 10}, View{60, -1.5f, 75}, View{24, 1.0f, 120}}) {
        SCOPED_TRACE(testing::Message() << "ViewAngle " << v.angle << ", ObsX " << v.obsX);
        ViewAngle = v.angle;
        ObsX = v.obsX;
        const Image wall = stitching::StitchedTiles([&] {
            xrot = v.rot, yrot = 0.6f * v.rot, zrot = 0.4f * v.rot;
            display();
        });
        const Image reference = stitching::WholeFrustum(display);

        // Coverage must agree: a tile off by even one pixel would move every
        // cube edge in it. Colours may differ by a few levels where a quad was
        // clipped at a tile border, since the renderer then splits it into
        // triangles differently and interpolates the lit corners along other
        // diagonals; the picture itself is the same.
        const stitching::Difference d = stitching::Compare(wall, reference, MaxShadingDifference);
        stitching::ExpectStitched(d, MaxShadingDifference);
        EXPECT_GE(d.equal, d.all * 3 / 4);
    }
}

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
