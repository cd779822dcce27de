// The whole wall's picture without a window: where each tile goes, the
// frames' strips, windows that do not line up, a room's screens in one row,
// the bands and the live picture put together over the single process's
// carrier; and the PNG file written row by row, read back with libpng, its
// errors, and what it leaves behind; and the same picture written to memory.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "carrier/local.h"
#include "picture/gather.h"
#include "picture/layout.h"
#include "picture/png_file.h"
#include "tests/temporary_folder.h"

namespace {

// Gives each tile of the grid the same window size, so that columns and rows line up by
// construction. The entry for tile n is at index n - 1, because tiles are numbered from 1.
std::vector<WindowSize> Same(const Grid &grid, int width, int height) {
    return std::vector<WindowSize>(TileCount(grid), {width, height});
}

TEST(Picture, TilesAtTheirPlacesAndTheFramesBetween) {
    Grid framed;
    framed.columns = 4;
    framed.rows = 3;
    framed.bezelX = 40;
    framed.bezelY = 30;
    Grid column;
    column.columns = 1;
    column.rows = 4;
    // Tiles are numbered from the bottom left, row by row upwards, while places are measured from
    // the picture's top left. Frames lie between tiles and not around the wall: four columns of
    // 200 with frames of 40 make 4 * 200 + 3 * 40 = 920. Tile 7 is the third in the middle row, so
    // its left is 2 * (200 + 40) = 480 and its top is 100 + 30 = 130.
    const struct {
        const char *what;
        Grid grid;
        int width, height; // every window's
        int wantWidth, wantHeight;
        int tile, left, top; // one tile's place
    } cases[] = {
        {"the default wall: tile 1 bottom left", Grid{}, 250, 250, 750, 500, 1, 0, 250},
        {"the default wall: tile 6 top right", Grid{}, 250, 250, 750, 500, 6, 500, 0},
        {"4x3 with frames: tile 1", framed, 200, 100, 4 * 200 + 3 * 40, 3 * 100 + 2 * 30, 1, 0, 2 * 130},
        {"4x3 with frames: tile 7, second row", framed, 200, 100, 920, 360, 7, 2 * 240, 130},
        {"4x3 with frames: tile 12, top right", framed, 200, 100, 920, 360, 12, 3 * 240, 0},
        {"one column: tile 4 on top", column, 300, 80, 300, 320, 4, 0, 0},
        {"one column: tile 1 at the bottom", column, 300, 80, 300, 320, 1, 0, 240},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PictureLayout layout;
        std::string error;
        ASSERT_TRUE(LayOut(c.grid, Same(c.grid, c.width, c.height), &layout, &error)) << error;
        EXPECT_EQ(layout.width, c.wantWidth);
        EXPECT_EQ(layout.height, c.wantHeight);
        EXPECT_EQ(PictureLeft(layout, c.grid, c.tile), c.left);
        EXPECT_EQ(PictureTop(layout, c.grid, c.tile), c.top);
    }
}

// The console's live picture: the wall divided by one whole number, no
// tile's part reaching into the next, each pixel the mean of its square.
TEST(Picture, TheLivePictureIsTheWallScaledDown) {
    Grid grid;
    grid.columns = 3;
    grid.rows = 2;
    grid.bezelX = 40;
    grid.bezelY = 30;
    // The divisor is the smallest whole number that brings the wall within 960 x 540, and the side
    // that needs more decides. For 1920 x 1080 windows the wall is 5840 x 2190: the width needs 7
    // (5840 / 960 is just over 6) and the height 5, so 7 is taken. For 1000 x 100 it is 3080 x
    // 230, where the width alone asks for 4. At 250 x 250 the wall is 830 x 530 and stays as it
    // is.
    struct Case {
        int width, height, divisor;
    } cases[] = {{250, 250, 1}, {320, 180, 2}, {1920, 1080, 7}, {1000, 100, 4}};
    for (const Case &c : cases) {
        PictureLayout layout;
        std::string error;
        ASSERT_TRUE(LayOut(grid, std::vector<WindowSize>(6, {c.width, c.height}), &layout, &error));
        const int divisor = LiveDivisor(layout);
        EXPECT_EQ(divisor, c.divisor) << layout.width << "x" << layout.height;
        const PictureLayout live = Divided(layout, divisor);
        EXPECT_LE(live.width, 960);
        EXPECT_LE(live.height, 540);
        // Left edges and widths are rounded down separately, so a gap may appear between
        // neighbours, but a tile must not reach past the next one's left edge, where the two would
        // overwrite each other.
        for (int k = 0; k + 1 < 3; ++k) {
            EXPECT_LE(live.columnX[k] + live.columnWidth[k], live.columnX[k + 1]);
        }
        // Row 0 is the upper row of the picture, although the tiles' numbers begin in the bottom
        // row.
        EXPECT_LE(live.rowY[0] + live.rowHeight[0], live.rowY[1]);
        EXPECT_LE(live.columnX[2] + live.columnWidth[2], live.width);
        EXPECT_LE(live.rowY[1] + live.rowHeight[1], live.height);
    }
    // 5 x 3 pixels by 2: 2 x 1, each the rounded mean of a 2 x 2 square; the
    // odd column and row are left out.
    std::vector<unsigned char> rgb(3 * 5 * 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            for (int c = 0; c < 3; ++c) {
                // The largest value is 10 * 4 + 100 * 2 + 2 = 242, so nothing wraps in a byte, and
                // adding c keeps the three channels apart: a mix-up between them would show.
                rgb[3 * (5 * y + x) + c] = static_cast<unsigned char>(10 * x + 100 * y + c);
            }
        }
    }
    std::vector<unsigned char> scaled;
    ScaleDown(rgb.data(), 5, 3, 2, &scaled);
    // The first square holds 0, 10, 100 and 110 in its first channel, with the mean 220 / 4 = 55;
    // the second holds 20, 30, 120 and 130, with the mean 75. The other channels are 1 and 2
    // higher.
    EXPECT_EQ(scaled, (std::vector<unsigned char>{55, 56, 57, 75, 76, 77}));
    std::vector<unsigned char> picture(3 * 4 * 2, 0);
    // Puts the 2 x 1 block at left 1, top 1 of a picture 4 pixels wide, so its first byte lands at
    // 3 * (4 * 1 + 1) = 15. The bytes around it must stay as they were.
    Place(scaled, 2, 1, 1, 1, 4, &picture);
    EXPECT_EQ(picture, (std::vector<unsigned char>{0, 0, 0, 0,  0,  0,  0,  0,  0,  0, 0, 0,
                                                   0, 0, 0, 55, 56, 57, 75, 76, 77, 0, 0, 0}));
}

TEST(Picture, WindowsThatDoNotLineUpAreRefused) {
    const Grid grid;
    std::vector<WindowSize> sizes = Same(grid, 250, 250);
    // In the wall of three columns and two rows, tile 5 stands above tile 2, so column 2 holds
    // widths of 250 and 1024. The height disagrees with its row as well, but the message looked
    // for here is the one about the column.
    sizes[4] = {1024, 768}; // tile 5 made full screen
    PictureLayout layout;
    std::string error;
    EXPECT_FALSE(LayOut(grid, sizes, &layout, &error));
    EXPECT_NE(error.find("column 2 differ in width (250 and 1024 pixels)"), std::string::npos) << error;

    sizes = Same(grid, 250, 250);
    // The message counts rows as the tiles are numbered, from the bottom: tile 3 is in row 1.
    sizes[2] = {250, 300}; // tile 3 taller than its row
    EXPECT_FALSE(LayOut(grid, sizes, &layout, &error));
    EXPECT_NE(error.find("row 1 differ in height (250 and 300 pixels)"), std::string::npos) << error;

    // A whole row taller, a whole column wider: they line up.
    sizes = Same(grid, 250, 250);
    for (int n : {1, 2, 3}) {
        sizes[n - 1].height = 400;
    }
    for (int n : {3, 6}) {
        sizes[n - 1].width = 300;
    }
    // Different rows and columns may differ as long as each agrees within itself. The width is 250
    // + 250 + 300 = 800 and the height 250 + 400 = 650. Tile 1 is in the bottom row, so its top is
    // the height of the upper row, 250.
    ASSERT_TRUE(LayOut(grid, sizes, &layout, &error)) << error;
    EXPECT_EQ(layout.width, 800);
    EXPECT_EQ(layout.height, 650);
    EXPECT_EQ(PictureTop(layout, grid, 1), 250);
}

// A room's three screens, each of its own size: 40 x 30, 25 x 50, 30 x 20.
Grid Room() {
    Grid room;
    room.columns = 3;
    room.rows = 1;
    // The sizes are in tile order, tile 1 first. With sizes given, the screens keep their own
    // heights, where a flat wall demands one height for a whole row.
    room.sizes = {{40, 30}, {25, 50}, {30, 20}};
    return room;
}

// Windows exactly as large as the screens the grid describes, in tile order. A test that wants a
// window of another size changes its own copy.
std::vector<WindowSize> RoomWindows(const Grid &room) {
    std::vector<WindowSize> windows;
    for (int n = 1; n <= TileCount(room); ++n) {
        windows.push_back({TileWidth(room, n), TileHeight(room, n)});
    }
    return windows;
}

// Tile n's pixel at (x, y) of its window: no pixel of any tile is black.
void TilePixel(int n, int x, int y, unsigned char *rgb) {
    // The tile's number goes into red, the row into green and the column into blue, so a pixel
    // tells where it came from. Red wraps for tile 6 (300 becomes 44), but it stays above zero and
    // differs from the values of tiles 1 to 5. The windows drawn this way are under 256 pixels
    // each way, so green and blue do not wrap.
    rgb[0] = static_cast<unsigned char>(50 * n);
    rgb[1] = static_cast<unsigned char>(y);
    rgb[2] = static_cast<unsigned char>(x);
}

// Where each tile is in a picture, worked by hand.
struct Placed {
    int left, top, width, height;
};

// The picture's pixel at (x, y) when the tiles are so placed: a tile's own,
// or black.
void WantPixel(const std::vector<Placed> &tiles, int x, int y, unsigned char *rgb) {
    // Black is set first and stays wherever no tile covers the point. Right and bottom edges are
    // exclusive, so tiles that touch do not share a pixel, and the placements used here do not
    // overlap, so their order does not matter.
    rgb[0] = rgb[1] = rgb[2] = 0;
    for (std::size_t q = 0; q < tiles.size(); ++q) {
        const Placed &t = tiles[q];
        if (x >= t.left && x < t.left + t.width && y >= t.top && y < t.top + t.height) {
            TilePixel(static_cast<int>(q) + 1, x - t.left, y - t.top, rgb);
        }
    }
}

// A room's screens in one row left to right in their order, aligned at the
// top, each at its own size: windows of different heights are no fault.
TEST(Picture, ARoomsScreensInOneRowAlignedAtTheTop) {
    const Grid room = Room();
    PictureLayout layout;
    std::string error;
    ASSERT_TRUE(LayOut(room, RoomWindows(room), &layout, &error)) << error;
    EXPECT_EQ(layout.width, 95);
    EXPECT_EQ(layout.height, 50);
    // The size worked out from the grid alone must agree with the one from the windows as long as
    // each window is as large as its screen.
    EXPECT_EQ(layout.width, PictureWidth(room));
    EXPECT_EQ(layout.height, PictureHeight(room));
    const Placed want[] = {{0, 0, 40, 30}, {40, 0, 25, 50}, {65, 0, 30, 20}};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(PictureLeft(layout, room, n), want[n - 1].left);
        EXPECT_EQ(PictureLeft(layout, room, n), TileLeft(room, n));
        EXPECT_EQ(PictureTop(layout, room, n), 0);
        EXPECT_EQ(PictureRows(layout, room, n), want[n - 1].height);
    }
    // One band of the one row, 50 rows high; the flat wall's tiles fill their rows.
    const Band b = BandAt(layout, 25, 64);
    EXPECT_EQ(b.r, 0);
    EXPECT_EQ(b.inTile, 25);
    EXPECT_EQ(b.rows, 25);
    EXPECT_FALSE(b.frame);
    PictureLayout flat;
    ASSERT_TRUE(LayOut(Grid{}, Same(Grid{}, 250, 250), &flat, &error)) << error;
    // The heights per column are kept for a room only. When they are empty, a tile's rows are
    // those of its whole row.
    EXPECT_TRUE(flat.columnHeight.empty());
    EXPECT_EQ(PictureRows(flat, Grid{}, 1), 250);

    // A window made larger than its screen is taken as it is; the row grows.
    std::vector<WindowSize> windows = RoomWindows(room);
    // The third column becomes 60 wide, so the width is 40 + 25 + 60 = 125, and the tallest window
    // sets the height of 80. Tile 1 still has its 30 rows and is not stretched to the row.
    windows[2] = {60, 80};
    ASSERT_TRUE(LayOut(room, windows, &layout, &error)) << error;
    EXPECT_EQ(layout.width, 125);
    EXPECT_EQ(layout.height, 80);
    EXPECT_EQ(PictureRows(layout, room, 1), 30);
    EXPECT_EQ(PictureRows(layout, room, 3), 80);

    // Divided for the live picture: each screen's rows rounded down too.
    ASSERT_TRUE(LayOut(room, RoomWindows(room), &layout, &error)) << error;
    // Each place and size is divided on its own and rounded down: the lefts 0, 40 and 65 become 0,
    // 13 and 21, and the heights 30, 50 and 20 become 10, 16 and 6.
    const PictureLayout live = Divided(layout, 3);
    EXPECT_EQ(live.width, 31);
    EXPECT_EQ(live.height, 16);
    EXPECT_EQ(live.columnX, (std::vector<int>{0, 13, 21}));
    EXPECT_EQ(live.columnHeight, (std::vector<int>{10, 16, 6}));
}

// The picture itself, band by band through the single process's carrier into
// a PNG in memory, read back: each tile's pixels at its place, read only
// within its window; black below a room's shorter screens and in the flat
// wall's frames. Bands of one row, of a few, and larger than the picture.
TEST(Picture, TheBandsPutEachTileAtItsPlaceAndBlackWhereNoneIs) {
    Grid framed;
    framed.bezelX = 7;
    framed.bezelY = 5;
    // The expected places are written out by hand and not taken from the layout, so a mistake in
    // the layout cannot hide itself. For the framed wall the width is 3 * 20 + 2 * 7 = 74 and the
    // height 2 * 10 + 5 = 25; tiles 1 to 3 are the bottom row and start at 10 + 5 = 15.
    const struct {
        const char *what;
        Grid grid;
        std::vector<WindowSize> windows;
        int width, height;
        std::vector<Placed> tiles;
    } cases[] = {
        {"a room of three screens",
         Room(),
         RoomWindows(Room()),
         95,
         50,
         {{0, 0, 40, 30}, {40, 0, 25, 50}, {65, 0, 30, 20}}},
        {"a room whose tallest screen is the first",
         Room(),
         {{40, 60}, {25, 50}, {30, 20}},
         95,
         60,
         {{0, 0, 40, 60}, {40, 0, 25, 50}, {65, 0, 30, 20}}},
        {"the flat wall with frames",
         framed,
         Same(framed, 20, 10),
         74,
         25,
         {{0, 15, 20, 10},
          {27, 15, 20, 10},
          {54, 15, 20, 10},
          {0, 0, 20, 10},
          {27, 0, 20, 10},
          {54, 0, 20, 10}}},
    };
    for (const auto &c : cases) {
        // The size of the bands must not change the picture. A band of 7 ends in the middle of
        // tiles, and one of 20 ends exactly where the room's third screen does, so the next band
        // has nothing to read from that screen.
        for (const int bandRows : {1, 7, 20, 64}) {
            SCOPED_TRACE(std::string(c.what) + ", bands of " + std::to_string(bandRows));
            PictureLayout layout;
            std::string error;
            ASSERT_TRUE(LayOut(c.grid, c.windows, &layout, &error)) << error;
            ASSERT_EQ(layout.width, c.width);
            ASSERT_EQ(layout.height, c.height);
            const int tiles = TileCount(c.grid);
            std::vector<int> rowsRead(static_cast<std::size_t>(tiles), 0);
            // Plays the part of the windows: fills rgb with count rows of tile n from row from on,
            // packed without padding. It also checks the caller: the range must lie within the
            // window and must not be empty, so a tile is not asked for anything in a band below
            // its end or within a frame.
            const TileRows read = [&](int n, int width, int height, int from, int count, unsigned char *rgb) {
                const WindowSize &w = c.windows[static_cast<std::size_t>(n - 1)];
                EXPECT_EQ(width, w.width) << n;
                EXPECT_EQ(height, w.height) << n;
                EXPECT_GT(count, 0) << n;
                EXPECT_TRUE(from >= 0 && from + count <= w.height) << n << ": " << from << "+" << count;
                // Each request must start where the last one for that tile ended. Together with
                // the check after the bands that the whole height was reached, this proves that no
                // row is skipped or read twice.
                EXPECT_EQ(from, rowsRead[static_cast<std::size_t>(n - 1)]) << n << ": rows in order";
                rowsRead[static_cast<std::size_t>(n - 1)] = from + count;
                for (int y = 0; y < count; ++y) {
                    for (int x = 0; x < width; ++x) {
                        TilePixel(n, x, from + y, rgb + 3 * (static_cast<std::size_t>(y) * width + x));
                    }
                }
            };
            LocalCarrier carrier(tiles);
            PngFile file;
            ASSERT_TRUE(file.OpenMemory(layout.width, layout.height, &error)) << error;
            // This single process holds all the tiles, from 1 to the last, so the bands are
            // complete without another process.
            ASSERT_TRUE(WriteBands(&carrier, c.grid, layout, 1, tiles, bandRows, read, &file, &error))
                << error;
            // The picture's bytes are there only after Finish, so this must come before Bytes.
            ASSERT_TRUE(file.Finish(&error)) << error;
            for (int n = 1; n <= tiles; ++n) {
                EXPECT_EQ(rowsRead[static_cast<std::size_t>(n - 1)],
                          c.windows[static_cast<std::size_t>(n - 1)].height)
                    << "tile " << n << " read whole";
            }

            const std::string bytes = file.Bytes();
            png_image image{};
            // libpng's simplified reader wants a zeroed structure with its version set before
            // reading begins.
            image.version = PNG_IMAGE_VERSION;
            ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
            ASSERT_EQ(image.width, static_cast<unsigned>(c.width));
            ASSERT_EQ(image.height, static_cast<unsigned>(c.height));
            // Beginning the read fills in the format found in the file. The wanted one is
            // therefore set afterwards, but before PNG_IMAGE_SIZE, which works out the buffer from
            // it. The row stride of 0 passed below means rows without padding.
            image.format = PNG_FORMAT_RGB;
            std::vector<unsigned char> picture(PNG_IMAGE_SIZE(image));
            ASSERT_TRUE(png_image_finish_read(&image, nullptr, picture.data(), 0, nullptr));
            int wrong = 0;
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    unsigned char want[3];
                    WantPixel(c.tiles, x, y, want);
                    const unsigned char *got = &picture[3 * (static_cast<std::size_t>(y) * c.width + x)];
                    // All wrong pixels are counted, but only the first three are printed, so that
                    // one shifted tile does not bury the log under thousands of lines.
                    if (std::memcmp(got, want, 3) != 0 && ++wrong <= 3) {
                        ADD_FAILURE() << "(" << x << ", " << y << "): " << int(got[0]) << " " << int(got[1])
                                      << " " << int(got[2]) << ", not " << int(want[0]) << " " << int(want[1])
                                      << " " << int(want[2]);
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// The console's live picture of a room: each screen scaled down at its place,
// black below the shorter ones.
TEST(Picture, ARoomsLivePicture) {
    const Grid room = Room();
    const std::vector<WindowSize> windows = RoomWindows(room);
    PictureLayout layout;
    std::string error;
    ASSERT_TRUE(LayOut(room, windows, &layout, &error)) << error;
    // Fills in a tile as already scaled, with its sides rounded down. The coordinates in the
    // pixels are those of the small picture, so WantPixel can check the result against the scaled
    // places directly.
    const TileScaled scaled = [](int n, WindowSize size, int divisor, std::vector<unsigned char> *rgb) {
        const int w = size.width / divisor, h = size.height / divisor;
        rgb->resize(3 * static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                TilePixel(n, x, y, rgb->data() + 3 * (static_cast<std::size_t>(y) * w + x));
            }
        }
    };
    LocalCarrier carrier(3);
    std::vector<unsigned char> picture;
    // The divisor 2 is given here by hand: at 95 x 50 the room would fit the live picture without
    // scaling.
    GatherLive(&carrier, room, windows, layout, 2, 1, 3, scaled, &picture);
    // 95 x 50 by 2: 47 x 25, the screens 20 x 15 at 0, 12 x 25 at 20, 15 x 10 at 32.
    ASSERT_EQ(picture.size(), 3u * 47 * 25);
    const std::vector<Placed> want = {{0, 0, 20, 15}, {20, 0, 12, 25}, {32, 0, 15, 10}};
    int wrong = 0;
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 47; ++x) {
            unsigned char pixel[3];
            WantPixel(want, x, y, pixel);
            wrong += std::memcmp(&picture[3 * (static_cast<std::size_t>(y) * 47 + x)], pixel, 3) != 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Works in the temporary folder of its base. Counting the folder's entries shows whether a
// half-written or temporary file was left behind.
class PngFileTest : public TemporaryFolderTest {
  protected:
    static const mode_t Mask = 027; // a umask unlike the usual
    void SetUp() override {
        // Set before the base's set-up, so that whatever is created from there on falls under this
        // umask.
        umask(Mask);
        TemporaryFolderTest::SetUp();
    }
};

TEST_F(PngFileTest, RowsWrittenAreReadBackAsTheyWere) {
    const int width = 37, height = 23;
    std::vector<unsigned char> rows(3 * width * height);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The values repeat only after 251 bytes, while a row is 3 * 37 = 111 bytes long, so no
        // two of the 23 rows are alike: a row written twice or in the wrong order would be
        // noticed.
        rows[i] = static_cast<unsigned char>((i * 7919) % 251);
    }
    const std::string path = dir + "/wall.png";
    {
        PngFile file;
        std::string error;
        ASSERT_TRUE(file.Open(path, width, height, &error)) << error;
        EXPECT_EQ(Entries(), 1) << "a temporary file";
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "the name is taken only when complete";
        for (int y = 0; y < height; ++y) {
            ASSERT_TRUE(file.Row(&rows[3 * width * y], &error)) << error;
        }
        // Finish is what makes the picture appear under its name. Until then someone looking for
        // the path finds nothing rather than half a picture.
        ASSERT_TRUE(file.Finish(&error)) << error;
    }
    // Still one entry: the temporary file has become the picture and does not remain beside it.
    EXPECT_EQ(Entries(), 1);
    struct stat about {};
    ASSERT_EQ(stat(path.c_str(), &about), 0);
    // 0666 without the bits of 027 is 0640. A temporary file made with a private mode such as
    // 0600, and left so, would fail here.
    EXPECT_EQ(about.st_mode & 0777, 0666 & ~Mask) << "the mode the umask allows";

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.width, static_cast<unsigned>(width));
    EXPECT_EQ(image.height, static_cast<unsigned>(height));
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> read(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr));
    EXPECT_EQ(read, rows);
}

TEST_F(PngFileTest, APictureInMemoryHasTheFilesBytes) {
    const int width = 61, height = 40;
    std::vector<unsigned char> rows(3 * width * height);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The remainder is taken before the exclusive or. The second part changes every 97 bytes,
        // which breaks up the repetition, and the result still fits in a byte.
        rows[i] = static_cast<unsigned char>((i * 31) % 253 ^ (i / 97));
    }
    const std::string path = dir + "/wall.png";
    std::string error;
    PngFile file, memory;
    ASSERT_TRUE(file.Open(path, width, height, &error)) << error;
    ASSERT_TRUE(memory.OpenMemory(width, height, &error)) << error;
    for (int y = 0; y < height; ++y) {
        // Both receive the same rows in step, so any difference in the bytes can come only from
        // where they are written.
        ASSERT_TRUE(file.Row(&rows[3 * width * y], &error)) << error;
        ASSERT_TRUE(memory.Row(&rows[3 * width * y], &error)) << error;
    }
    EXPECT_EQ(memory.Bytes(), "") << "nothing before it is finished";
    ASSERT_TRUE(file.Finish(&error)) << error;
    ASSERT_TRUE(memory.Finish(&error)) << error;
    EXPECT_EQ(Entries(), 1) << "the file alone: memory leaves nothing on the disk";
    std::ifstream written(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    // A PNG file begins with a signature of 8 bytes. Asking for more makes sure that the
    // comparison below is not between two empty strings.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(memory.Bytes(), bytes);
    EXPECT_EQ(file.Bytes(), "") << "a file's bytes are in the file";

    PngFile wrong;
    // A picture without width is refused on opening. The rfind from position 0 below tests that
    // the message starts with the given words; what follows them is left open.
    EXPECT_FALSE(wrong.OpenMemory(0, height, &error));
    EXPECT_EQ(error.rfind("cannot write the picture in memory: ", 0), 0u) << error;
}

TEST_F(PngFileTest, AFileNotFinishedLeavesNothing) {
    const std::string path = dir + "/wall.png";
    {
        // Goes out of scope after one row of four and without Finish, so its destructor has to
        // remove the temporary file.
        PngFile file;
        std::string error;
        ASSERT_TRUE(file.Open(path, 4, 4, &error)) << error;
        // Four pixels of three bytes, the width given to Open.
        const unsigned char row[12] = {};
        ASSERT_TRUE(file.Row(row, &error));
    }
    EXPECT_EQ(Entries(), 0);
}

TEST_F(PngFileTest, WhatCannotBeWrittenSaysSoAndLeavesNothing) {
    // The FIFO and the folder are made first and count as the two entries that must still be there
    // after each case.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
    // Each message must begin with the path and a reason. An ordinary open of a FIFO for writing
    // waits until a reader comes, so that case also shows that the refusal comes without hanging.
    const struct {
        const char *what;
        std::string path;
        std::string said;
    } cases[] = {
        {"a missing folder", dir + "/missing/wall.png",
         "cannot write " + dir + "/missing/wall.png: No such file"},
        {"a folder", dir + "/folder", "cannot write " + dir + "/folder: it is a folder"},
        {"a FIFO that nothing reads", dir + "/fifo", "cannot write " + dir + "/fifo: nothing reads it"},
        {"a full device, written in place", "/dev/full", "cannot write /dev/full: No space left on device"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PngFile file;
        std::string error;
        std::vector<unsigned char> row(3 * 2000, 200);
        // The failure may come on opening, in a row or only at the end, when buffered bytes reach
        // the device. Each step runs only if the one before it succeeded, so the error checked is
        // that of the first failure.
        bool written = file.Open(c.path, 2000, 2000, &error);
        for (int y = 0; written && y < 2000; ++y) {
            written = file.Row(row.data(), &error);
        }
        written = written && file.Finish(&error);
        EXPECT_FALSE(written);
        EXPECT_EQ(error.rfind(c.said, 0), 0u) << error;
        EXPECT_EQ(Entries(), 2) << "the FIFO and the folder, nothing else";
    }
    struct stat device {};
    // Output to a device goes into it directly. A temporary file renamed over it, or a clean-up
    // that removed the path after the failure, would have replaced or deleted the device.
    ASSERT_EQ(stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode)) << "the device is still a device";
}

} // namespace
