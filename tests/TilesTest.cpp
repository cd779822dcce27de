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
    const int saved[6] = {jan1, jan2, jan3, jan4, jan5, jan6};
    // As in one process of the wall of several: only tile 3 has a window.
    jan1 = jan2 = jan4 = jan5 = jan6 = 0;
    jan3 = 1;
    EXPECT_EQ(TileOf(1), 3);
    EXPECT_EQ(TileOf(0), 0) << "no current window is no tile, though five identifiers are 0";
    EXPECT_EQ(TileOf(2), 0);

    for (int n = 1; n <= 6; ++n) {
        TileWindow(n) = 10 + n;
    }
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(TileOf(10 + n), n);
    }
    EXPECT_EQ(TileOf(17), 0);
    for (int n = 0; n < 6; ++n) {
        TileWindow(n + 1) = saved[n];
    }
}

TEST(Tiles, AnyGridNumbersFromTheBottomLeftRowByRow) {
    const Grid saved = Wall;
    Wall.columns = 4, Wall.rows = 3, Wall.width = 200, Wall.height = 150;
    const struct {
        int n, column, row, x, y;
    } cases[] = {
        {1, 0, 0, 0, 400}, {4, 3, 0, 600, 400}, {5, 0, 1, 0, 250}, {12, 3, 2, 600, 100}, {7, 2, 1, 400, 250},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "tile " << c.n);
        EXPECT_EQ(TileColumn(c.n), c.column);
        EXPECT_EQ(TileRow(c.n), c.row);
        EXPECT_EQ(TileX(c.n), c.x);
        EXPECT_EQ(TileY(c.n), c.y);
    }
    EXPECT_EQ(TileCount(), 12);
    EXPECT_EQ(AnimatedTile(), 4) << "the last tile of the bottom row";

    // Tiles past six have identifiers of their own, and are found by them.
    for (int n = 1; n <= 12; ++n) {
        TileWindow(n) = 100 + n;
    }
    EXPECT_EQ(jan6, 106);
    for (int n = 1; n <= 12; ++n) {
        EXPECT_EQ(TileOf(100 + n), n);
    }
    Wall.columns = 3, Wall.rows = 2;
    EXPECT_EQ(TileOf(107), 0) << "tile 7 is none of a wall of six";
    for (int n = 1; n <= 12; ++n) {
        TileWindow(n) = 0;
    }
    Wall = saved;
}

} // namespace
