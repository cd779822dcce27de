// Reading the tiles back, and the wall's pictures.
#include "wall/pictures.h"

#include <GL/freeglut.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "text/names.h"
#include "picture/gather.h"
#include "picture/png_file.h"
#include "screen/contexts.h"

// Reads tiles' back buffers and turns them into the full picture, as a PNG on disk or in memory,
// or into the scaled live one. Every process measures its own windows, shares the sizes and lays
// out the wall from them; the band writer or the live gatherer then calls back for the pixels of
// the process's own tiles. Only the process that speaks for the wall opens, finishes and reports a
// PNG. The carrier calls are shared steps, so every process has to reach them in the same order,
// also when something failed.
void ReadRows(int window, int width, int height, int from, int count, unsigned char *rgb) {
    UseWindow(window);
    glReadBuffer(GL_BACK);
    // Rows of RGB triples are packed without padding: at the default alignment of 4, a window 5
    // pixels wide would take 16 bytes a row instead of 15 and run past rgb.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The renderer counts rows from the bottom.
    glReadPixels(0, height - from - count, width, count, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    const std::size_t row = 3 * static_cast<std::size_t>(width);
    std::vector<unsigned char> swap(row);
    // Swaps rows from both ends inward to put the top one first: of 5 rows, 0 and 4, then 1 and 3,
    // while 2 stays.
    for (int a = 0, b = count - 1; a < b; ++a, --b) {
        std::memcpy(swap.data(), rgb + a * row, row);
        std::memcpy(rgb + a * row, rgb + b * row, row);
        std::memcpy(rgb + b * row, swap.data(), row);
    }
}

WindowSize SizeOf(int window) {
    // glutGet answers for the current window, so this one is made current first.
    UseWindow(window);
    return {glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT)};
}

std::vector<WindowSize> WindowSizes(const WallSetup &setup, Carrier *carrier) {
    std::vector<WindowSize> mine;
    for (int n = setup.first; n <= setup.last; ++n) {
        mine.push_back(SizeOf(setup.windows[n]));
    }
    return EveryWindowSize(carrier, mine, TileCount(setup.grid));
}

void SavePicture(WallContext *wall, Carrier *carrier, PictureFor to) {
    const WallSetup &setup = wall->setup;
    const bool ending = to == PictureFor::Snapshot, console = to == PictureFor::Console;
    const bool writes = SpeaksForWall(setup);
    const std::vector<WindowSize> sizes = WindowSizes(setup, carrier);
    PictureLayout layout;
    std::string error;
    bool fine = LayOut(setup.grid, sizes, &layout, &error);
    if (!fine) {
        error = "cannot save the wall's picture: " + error;
    }
    // The console's picture is made in memory, and handed to its desk.
    const std::string path = !writes || console ? std::string()
                             : ending           ? std::string(setup.snapshotFile)
                                                : PictureName(std::time(nullptr));
    PngFile file;
    int open = fine && (!writes || (console ? file.OpenMemory(layout.width, layout.height, &error)
                                            : file.Open(path, layout.width, layout.height, &error)));
    // Only the writing process knows whether its file opened. Without its answer the others would
    // enter WriteBands while it goes straight on.
    carrier->FromFirstValue(&open);
    if (open) {
        const TileRows read = [&setup](int n, int width, int height, int from, int count, unsigned char *rgb) {
            ReadRows(setup.windows[n], width, height, from, count, rgb);
        };
        const bool written = WriteBands(carrier, setup.grid, layout, setup.first, setup.last, setup.bandRows,
                                        read, writes ? &file : nullptr, &error);
        fine = !writes || (written && file.Finish(&error));
    } else {
        fine = false;
    }
    if (writes && console) {
        if (wall->desk != nullptr) {
            wall->desk->PictureTaken(fine, fine ? file.Bytes() : std::string(), error);
        }
    } else if (writes) {
        if (fine) {
            std::fprintf(stderr, "%s: the wall's picture is in %s\n", setup.program, ShownName(path).c_str());
        } else {
            std::fprintf(stderr, "%s: %s\n", setup.program, error.c_str());
        }
    }
    // A process that does not write counts itself fine and takes the writer's result here, so a
    // failed snapshot sets status 1 in every process.
    int saved = fine;
    carrier->FromFirstValue(&saved);
    if (ending && !saved) {
        wall->status = 1;
    }
}

void ReadScaled(int window, WindowSize size, int divisor, std::vector<unsigned char> *scaled) {
    static std::vector<unsigned char> whole; // kept: a live picture is taken six times a second
    whole.resize(3 * static_cast<std::size_t>(size.width) * size.height);
    ReadRows(window, size.width, size.height, 0, size.height, whole.data());
    ScaleDown(whole.data(), size.width, size.height, divisor, scaled);
}

void TakeLive(WallContext *wall, Carrier *carrier) {
    const WallSetup &setup = wall->setup;
    // Sizes are exchanged before the desk is looked at, since processes without a desk take part
    // too.
    const std::vector<WindowSize> sizes = WindowSizes(setup, carrier);
    PictureLayout layout;
    std::string error;
    if (!LayOut(setup.grid, sizes, &layout, &error)) {
        // (A window being resized: the next one will do, and those waiting
        // hear so now rather than at the end of their wait.)
        if (wall->desk != nullptr) {
            wall->desk->GiveLive(0, 0, {});
        }
        return;
    }
    const int divisor = LiveDivisor(layout);
    std::vector<unsigned char> picture;
    GatherLive(carrier, setup.grid, sizes, layout, divisor, setup.first, setup.last,
               [&setup](int n, WindowSize size, int by, std::vector<unsigned char> *rgb) {
                   ReadScaled(setup.windows[n], size, by, rgb);
               },
               &picture);
    if (wall->desk != nullptr) {
        const PictureLayout live = Divided(layout, divisor);
        wall->desk->GiveLive(live.width, live.height, std::move(picture));
    }
}

std::string PictureName(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    // For a four-digit year the stamp takes 24 characters (9 + 8 + 1 + 6) and a closing zero,
    // which fits in 32.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "tilewall-%Y%m%d-%H%M%S", &local);
    std::string name = std::string(stamp) + ".png";
    for (int k = 2; access(name.c_str(), F_OK) == 0; ++k) {
        name = std::string(stamp) + "-" + std::to_string(k) + ".png";
    }
    return name;
}
