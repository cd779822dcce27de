// A wall of another grid, given on the test's command line as to the wall
// (--grid, --tile-size, --bezel, --aspect), in real Mesa rendering contexts:
// the tiles of one pass stitched together are one rendering of the whole wall
// with the strips behind the screens' frames cut out, and every tile of a
// pass draws one state, which the pass steps once after them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Before the X headers that gl_wall.h brings, whose macro NoValue would
// replace a name of the options.
#include "options/options.h"

#include "gl_wall.h"

namespace {

const int MaxShadingDifference = 12; // colour levels, as for the six tiles

class Grid : public testing::Test {
  protected:
    void SetUp() override {
        OpenTestWall();
        wall.pass.state = ViewState{};
    }
    WallContext &wall = TestWall();
};

TEST_F(Grid, TilesStitchIntoTheWholeWallWithTheFramesCutOut) {
    stitching::WholeWindow(wall.setup.grid);
    using stitching::View;
    for (const View v : {View{90, 0, 30}, View{40, 0.5f, 10}, View{60, -1.5f, 75}, View{24, 1.0f, 120}}) {
        SCOPED_TRACE(testing::Message() << "ViewAngle " << v.angle << ", ObsX " << v.obsX);
        const Image tiles = stitching::StitchedTiles(wall, v.State());
        const Image reference = stitching::WholeFrustum(wall, v.State());
        const stitching::Difference d = stitching::Compare(tiles, reference, MaxShadingDifference);
        // Coverage and colour as for the six tiles; more of the picture may
        // differ by a level or two here, where a view puts many lit faces
        // across the frames' cuts and the renderer splits each clipped quad.
        stitching::ExpectStitched(d, MaxShadingDifference);
        EXPECT_GE(d.equal, d.all / 2);
    }
}

// Whatever tile is last in the bottom row, no tile's frame steps the state:
// the pass draws every row from one state and steps once after.
TEST_F(Grid, EveryTileOfAPassDrawsOneStateThenThePassStepsOnce) {
    ExpectPassDrawsOneStateThenSteps(wall, stitching::View{24, 1.0f, 120}.State());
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
    WallContext &wall = TestWall();
    wall.setup.grid = options.grid;
    StartView(wall.setup, nullptr, &wall.pass, options.spin);
    return RUN_ALL_TESTS();
}
