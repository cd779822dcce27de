// Which tile a window is, and what its window is called, for any tile number.
#include <gtest/gtest.h>

#include "tiles/tiles.h"

namespace {

TEST(Tiles, TitlesNameTheTileInFull) {
    EXPECT_EQ(TileTitle(1), "VEQ - Janela 1");
    EXPECT_EQ(TileTitle(6), "VEQ - Janela 6");
    EXPECT_EQ(TileTitle(10), "VEQ - Janela 10");
    EXPECT_EQ(TileTitle(192), "VEQ - Janela 192");
}

TEST(Tiles, AWindowIsTheTileWhoseIdentifierItHas) {
    const Grid grid;
    TileWindows windows;
    // As in one process of the wall of several: only tile 3 has a window.
    windows[3] = 1;
    EXPECT_EQ(TileOf(windows, grid, 1), 3);
    EXPECT_EQ(TileOf(windows, grid, 0), 0) << "no current window is no tile, though five identifiers are 0";
    EXPECT_EQ(TileOf(windows, grid, 2), 0);

    for (int n = 1; n <= 6; ++n) {
        windows[n] = 10 + n;
    }
    EXPECT_EQ(windows[1], 11);
    EXPECT_EQ(windows[6], 16);
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(TileOf(windows, grid, 10 + n), n);
    }
    EXPECT_EQ(TileOf(windows, grid, 17), 0);
}

TEST(Tiles, AnyGridNumbersFromTheBottomLeftRowByRow) {
    Grid grid;
    grid.columns = 4, grid.rows = 3, grid.width = 200, grid.height = 150;
    const struct {
        int n, column, row, x, y;
    } cases[] = {
        {1, 0, 0, 0, 400}, {4, 3, 0, 600, 400}, {5, 0, 1, 0, 250}, {12, 3, 2, 600, 100}, {7, 2, 1, 400, 250},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "tile " << c.n);
        EXPECT_EQ(TileColumn(grid, c.n), c.column);
        EXPECT_EQ(TileRow(grid, c.n), c.row);
        EXPECT_EQ(TileX(grid, c.n), c.x);
        EXPECT_EQ(TileY(grid, c.n), c.y);
    }
    EXPECT_EQ(TileCount(grid), 12);

    // Tiles past six have identifiers of their own, and are found by them.
    TileWindows windows;
    for (int n = 1; n <= 12; ++n) {
        windows[n] = 100 + n;
    }
    EXPECT_EQ(windows[6], 106);
    for (int n = 1; n <= 12; ++n) {
        EXPECT_EQ(TileOf(windows, grid, 100 + n), n);
    }
    EXPECT_EQ(TileOf(windows, Grid{}, 107), 0) << "tile 7 is none of a wall of six";
}

} // namespace
