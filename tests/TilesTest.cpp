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

} // namespace
