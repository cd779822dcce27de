// A wall of another grid, given on the test's command line as to the wall
// (--grid, --tile-size, --bezel, --aspect), in real Mesa rendering contexts:
// the tiles stitched together are one rendering of the whole wall with the
// strips behind the screens' frames cut out, and the cubes turn once per frame
// of the last tile of the bottom row.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gl_wall.h"
#include "options/options.h"

namespace {

const int MaxShadingDifference = 12; // colour levels, as for the six tiles

class Grid : public testing::Test {
  protected:
    void SetUp() override {
        OpenTestWall();
        ViewAngle = 90.0f;
        ObsX = 0.0f;
        xrot = yrot = zrot = 0.0f;
    }
};

TEST_F(Grid, TilesStitchIntoTheWholeWallWithTheFramesCutOut) {
    stitching::WholeWindow();
    using stitching::View;
    for (const View v : {View{90, 0, 30}, View{40, 0.5f, 10}, View{60, -1.5f, 75}, View{24, 1.0f, 120}}) {
        SCOPED_TRACE(testing::Message() << "ViewAngle " << v.angle << ", ObsX " << v.obsX);
        ViewAngle = v.angle;
        ObsX = v.obsX;
        const auto frame = [&] {
            xrot = v.rot, yrot = 0.6f * v.rot, zrot = 0.4f * v.rot;
            DrawFrame();
            glutSwapBuffers();
        };
        const Image wall = stitching::StitchedTiles(frame);
        const Image reference = stitching::WholeFrustum(frame);
        const stitching::Difference d = stitching::Compare(wall, reference, MaxShadingDifference);
        // Coverage and colour as for the six tiles; more of the picture may
        // differ by a level or two here, where a view puts many lit faces
        // across the frames' cuts and the renderer splits each clipped quad.
        stitching::ExpectStitched(d, MaxShadingDifference);
        EXPECT_GE(d.equal, d.all / 2);
    }
}

TEST_F(Grid, OnlyFramesOfTheLastTileOfTheBottomRowTurnTheCubes) {
    for (int n = 1; n <= TileCount(); ++n) {
        glutSetWindow(TileWindow(n));
        display();
    }
    EXPECT_EQ(xrot, 1.0f);
    glutSetWindow(TileWindow(Wall.columns));
    display();
    EXPECT_EQ(xrot, 2.0f);
}

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    Options options;
    std::string error;
    if (!ReadOptions(SingleWall, &argc, argv, &options, &error)) {
        std::fprintf(stderr, "GridGLTest: %s\n", error.c_str());
        return 2;
    }
    Wall = options.grid;
    return RUN_ALL_TESTS();
}
