// Reading the tiles back and writing the wall's picture.
#include "wall/snapshot.h"

#include <GL/freeglut.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "text/names.h"
#include "picture/layout.h"
#include "picture/png_file.h"
#include "screen/contexts.h"

// Makes the wall's pictures in a single process that holds every tile's window, with no carrier.
// SaveWallPicture measures the windows, lays them out and builds the PNG band by band, reading
// from each window only the rows that the band needs; SavePicture chooses between file and console
// desk and reports the result. TakeLive instead reads each window whole, scales it down and places
// it in one small picture for the desk. Both paths read back buffers, so they belong after drawing
// and before the buffer swap.
void ReadRows(int window, int width, int height, int from, int count, unsigned char *rgb) {
    UseWindow(window);
    glReadBuffer(GL_BACK);
    // The default alignment of 4 would pad rows: 1366 pixels are 4098 bytes, stored as 4100, and
    // the row arithmetic below would no longer fit.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The renderer counts rows from the bottom.
    glReadPixels(0, height - from - count, width, count, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    const std::size_t row = 3 * static_cast<std::size_t>(width);
    std::vector<unsigned char> swap(row);
    // The rows came bottom first; exchanging the outer pairs turns them over in place. With one
    // row or none the loop does not run.
    for (int a = 0, b = count - 1; a < b; ++a, --b) {
        std::memcpy(swap.data(), rgb + a * row, row);
        std::memcpy(rgb + a * row, rgb + b * row, row);
        std::memcpy(rgb + b * row, swap.data(), row);
    }
}

WindowSize SizeOf(int window) {
    UseWindow(window);
    return {glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT)};
}

namespace {

// The single process's windows' sizes, in tile order.
std::vector<WindowSize> WindowSizes(const WallContext &wall) {
    std::vector<WindowSize> sizes;
    // Tiles count from 1 and the vector from 0, so tile n's size is at n - 1.
    for (int n = 1; n <= TileCount(wall.grid); ++n) {
        sizes.push_back(SizeOf(wall.windows[n]));
    }
    return sizes;
}

} // namespace

// Returns false with the reason in error. With inMemory given, path is not used, and inMemory is
// filled only on success.
bool SaveWallPicture(WallContext *wall, const std::string &path, std::string *error, std::string *inMemory) {
    const Grid &grid = wall->grid;
    const std::vector<WindowSize> sizes = WindowSizes(*wall);
    PictureLayout layout;
    if (!LayOut(grid, sizes, &layout, error)) {
        *error = "cannot save the wall's picture: " + *error;
        return false;
    }
    PngFile file;
    if (!(inMemory != nullptr ? file.OpenMemory(layout.width, layout.height, error)
                              : file.Open(path, layout.width, layout.height, error))) {
        return false;
    }
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(layout.width);
    // One strip of full wall width, reused for each band: at 3840 pixels and 64 rows it takes
    // 737280 bytes, however high the wall is. No band may have more than bandRows rows.
    std::vector<unsigned char> band(rowBytes * wall->bandRows), tile;
    for (int y = 0; y < layout.height;) {
        const Band b = BandAt(layout, y, wall->bandRows);
        const int r = b.r, inTile = b.inTile, rows = b.rows;
        const bool frame = b.frame;
        // Blackens what the last band left, so that frames between tiles come out black.
        std::fill(band.begin(), band.begin() + rows * rowBytes, 0);
        if (!frame) {
            // The layout's rows and the tiles' numbers run in opposite directions. With 3 rows of
            // 2 columns, r = 0 gives gridRow 2 and tiles 5 and 6, and r = 2 gives tiles 1 and 2.
            const int gridRow = grid.rows - 1 - r;
            for (int c = 0; c < grid.columns; ++c) {
                const int n = gridRow * grid.columns + c + 1;
                const int width = layout.columnWidth[c];
                tile.resize(3 * static_cast<std::size_t>(width) * rows);
                ReadRows(wall->windows[n], width, layout.rowHeight[r], inTile, rows, tile.data());
                for (int k = 0; k < rows; ++k) {
                    // Copied row by row, as the band's rows are wider than the tile's. For a
                    // layout 3000 wide and a column at x = 1000, row 2 goes to byte 2 * 9000 +
                    // 3000 = 21000.
                    std::memcpy(&band[k * rowBytes + 3 * static_cast<std::size_t>(layout.columnX[c])],
                                &tile[3 * static_cast<std::size_t>(width) * k],
                                3 * static_cast<std::size_t>(width));
                }
            }
        }
        for (int k = 0; k < rows; ++k) {
            if (!file.Row(&band[k * rowBytes], error)) {
                return false;
            }
        }
        // The loop advances only here, by the rows just written, so a band must have at least one.
        y += rows;
    }
    if (!file.Finish(error)) {
        return false;
    }
    // The bytes are taken only after Finish has completed the PNG.
    if (inMemory != nullptr) {
        *inMemory = file.Bytes();
    }
    return true;
}

void SavePicture(WallContext *wall, PictureFor to) {
    std::string error;
    if (to == PictureFor::Console) {
        if (wall->desk != nullptr) {
            std::string png;
            const bool taken = SaveWallPicture(wall, "", &error, &png);
            wall->desk->PictureTaken(taken, std::move(png), error);
        }
        return;
    }
    const bool ending = to == PictureFor::Snapshot;
    const std::string path = ending ? wall->snapshotFile : PictureName(std::time(nullptr));
    if (SaveWallPicture(wall, path, &error)) {
        std::fprintf(stderr, "tilewall: the wall's picture is in %s\n", ShownName(path).c_str());
    } else {
        std::fprintf(stderr, "tilewall: %s\n", error.c_str());
        // A failed snapshot changes the exit status; a failed picture under PictureName is only
        // reported, and the wall goes on.
        if (ending) {
            wall->status = 1;
        }
    }
}

void ReadScaled(int window, WindowSize size, int divisor, std::vector<unsigned char> *scaled) {
    static std::vector<unsigned char> whole; // kept: a live picture is taken six times a second
    whole.resize(3 * static_cast<std::size_t>(size.width) * size.height);
    ReadRows(window, size.width, size.height, 0, size.height, whole.data());
    ScaleDown(whole.data(), size.width, size.height, divisor, scaled);
}

void TakeLive(WallContext *wall) {
    // With no desk to receive the picture, the costly reading back is skipped.
    if (wall->desk == nullptr) {
        return;
    }
    const Grid &grid = wall->grid;
    const std::vector<WindowSize> sizes = WindowSizes(*wall);
    PictureLayout layout;
    std::string error;
    if (!LayOut(grid, sizes, &layout, &error)) {
        // (A window being resized: the next one will do, and those waiting
        // hear so now rather than at the end of their wait.)
        wall->desk->GiveLive(0, 0, {});
        return;
    }
    const int divisor = LiveDivisor(layout);
    const PictureLayout live = Divided(layout, divisor);
    std::vector<unsigned char> picture(3 * static_cast<std::size_t>(live.width) * live.height), tile;
    for (int n = 1; n <= TileCount(grid); ++n) {
        const WindowSize size = sizes[n - 1]; // (each size asked of the X server once)
        ReadScaled(wall->windows[n], size, divisor, &tile);
        // The size given must match what ReadScaled produced, remainder dropped: 1000 pixels by 3
        // make 333.
        Place(tile, size.width / divisor, size.height / divisor, PictureLeft(live, grid, n),
              PictureTop(live, grid, n), live.width, &picture);
    }
    wall->desk->GiveLive(live.width, live.height, std::move(picture));
}

std::string PictureName(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "tilewall-%Y%m%d-%H%M%S", &local);
    std::string name = std::string(stamp) + ".png";
    // The first picture of a second gets the bare stamp, the next one "-2", then "-3".
    for (int k = 2; access(name.c_str(), F_OK) == 0; ++k) {
        name = std::string(stamp) + "-" + std::to_string(k) + ".png";
    }
    return name;
}
