// Driving the real single-process wall for the benchmarks, and counting what it draws.
#include "bench/drive.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "carrier/local.h"
#include "tiles/tiles.h"
#include "wall/pass.h"
#include "wall/windows.h"

namespace {

using Clock = std::chrono::steady_clock;

// The value of "NAME N" on the command line, at least 1; fallback without it.
int CountOption(int argc, char **argv, const char *name, int fallback) {
    // The loop stops one short of argc, so a name given last, with no value after it, is ignored.
    // The first match wins, and atoi turns text that is no number into 0, which max lifts:
    // "--passes 0" and "--passes x" both give 1, so Run never divides by zero passes.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return std::max(1, std::atoi(argv[i + 1]));
        }
    }
    return fallback;
}

// Never reset, so warm-up passes and those of DriveUntil count too.
long Frames = 0; // frames the passes drew and swapped

// The counters of the preloaded module, or null without it.
using HeapCounts = void (*)(long *mallocs, long *news);
HeapCounts Counts() {
    // Looked up at the first call only; a null result is kept as well.
    static const HeapCounts counts =
        reinterpret_cast<HeapCounts>(dlsym(RTLD_DEFAULT, "tilewall_heap_counts"));
    return counts;
}

int Tiles(const WallContext &wall) {
    // Both ends are included: first 1 and last 6 make 6 tiles.
    return wall.setup.last - wall.setup.first + 1;
}

// Whether every tile's window is mapped and not inside an unmapped one: what
// a pass draws then reaches the screen.
bool EveryTileOnScreen(const WallContext &wall) {
    for (int n = wall.setup.first; n <= wall.setup.last; ++n) {
        glutSetWindow(wall.setup.windows[n]);
        XWindowAttributes attributes{};
        // glutSetWindow has made the tile's context current, so the current drawable is that
        // tile's window. A failed query counts as not on the screen.
        if (!XGetWindowAttributes(glXGetCurrentDisplay(), glXGetCurrentDrawable(), &attributes) ||
            attributes.map_state != IsViewable) {
            return false;
        }
    }
    return true;
}

} // namespace

int WallPass(WallContext *wall) {
    PassTimes times{};
    LocalCarrier carrier(TileCount(wall->setup.grid));
    if (Pass(wall, &carrier, &times)) {
        // Ends the process with status 0 in the middle of a round, so Run and DriveUntil never
        // have to handle a pass that asked to stop.
        std::exit(0);
    }
    // A pass that draws draws and swaps every tile of the process.
    const int frames = times.drew ? Tiles(*wall) : 0;
    Frames += frames;
    return frames;
}

int FloorPass(WallContext *wall) {
    glutMainLoopEvent();
    for (int n = wall->setup.first; n <= wall->setup.last; ++n) {
        glutSetWindow(wall->setup.windows[n]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    for (int n = wall->setup.first; n <= wall->setup.last; ++n) {
        glutSetWindow(wall->setup.windows[n]);
        // glFinish waits only for the current context's commands, so each window has to be made
        // current again for it.
        glFinish();
    }
    for (int n = wall->setup.first; n <= wall->setup.last; ++n) {
        glutSetWindow(wall->setup.windows[n]);
        glutSwapBuffers();
    }
    Frames += Tiles(*wall);
    return Tiles(*wall);
}

long FramesDrawn() {
    return Frames;
}

bool HeapCounted() {
    return Counts() != nullptr;
}

Round Run(WallContext *wall, BenchPass pass, int passes) {
    long mallocs = 0, news = 0, mallocsAfter = 0, newsAfter = 0;
    if (HeapCounted()) {
        // Read before the clock starts, and again after it stops, so the lookup and the reads stay
        // out of the time. Without the module all four counts stay 0, and so do the differences.
        Counts()(&mallocs, &news);
    }
    long frames = 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < passes; ++i) {
        frames += pass(wall);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (HeapCounted()) {
        Counts()(&mallocsAfter, &newsAfter);
    }
    return {ms / passes, double(frames) / passes, double(mallocsAfter - mallocs) / passes,
            double(newsAfter - news) / passes};
}

bool DriveUntil(WallContext *wall, bool (*done)(const WallContext &wall)) {
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(60);
    // The condition is tested first: if it already holds, no pass runs and the result is true. The
    // limit is looked at only between passes, so one long pass can overrun it.
    while (!done(*wall)) {
        if (Clock::now() > limit) {
            return false;
        }
        WallPass(wall);
    }
    return true;
}

namespace {
// Set by SizeWall before it drives the wall: DriveUntil takes a plain function pointer, which
// cannot carry the size to EveryTileSized.
int WantedWidth = 0, WantedHeight = 0;

bool EveryTileSized(const WallContext &wall) {
    for (int n = wall.setup.first; n <= wall.setup.last; ++n) {
        glutSetWindow(wall.setup.windows[n]);
        if (glutGet(GLUT_WINDOW_WIDTH) != WantedWidth || glutGet(GLUT_WINDOW_HEIGHT) != WantedHeight) {
            return false;
        }
    }
    return true;
}
} // namespace

bool SizeWall(WallContext *wall, int width, int height) {
    WantedWidth = width;
    WantedHeight = height;
    const Grid &grid = wall->setup.grid;
    for (int n = wall->setup.first; n <= wall->setup.last; ++n) {
        glutSetWindow(wall->setup.windows[n]);
        // Screen y grows downwards, so row 0 goes to the bottom: with 2 rows of height 250, row 0
        // lands at y 250 and row 1 at y 0.
        glutPositionWindow(width * TileColumn(grid, n), height * (grid.rows - 1 - TileRow(grid, n)));
        glutReshapeWindow(width, height);
    }
    return DriveUntil(wall, EveryTileSized);
}

// Sorts its own copy. An even count gives the mean of the middle two, so 4, 1, 3, 2 gives 2.5.
// There must be at least one value.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool OpenCountedWall(WallContext *wall, int *argc, char **argv, const char *program, Lengths *lengths) {
    wall->setup.first = 1;
    wall->setup.last = TileCount(wall->setup.grid);
    if (!OpenWall(wall, argc, argv, [] { std::_Exit(1); })) {
        std::fprintf(stderr, "%s: %s\n", program, NoStereoVisual);
        return false;
    }
    *lengths = {CountOption(*argc, argv, "--passes", 300), CountOption(*argc, argv, "--rounds", 7),
                CountOption(*argc, argv, "--warmup", 50)};
    // The first pass that finds every window on the screen completes the wall.
    if (!DriveUntil(wall, EveryTileOnScreen)) {
        std::fprintf(stderr, "%s: the windows were not all on the screen within 60 s\n", program);
        return false;
    }
    // DriveUntil returns without a further pass once the windows are viewable, and earlier passes
    // may have drawn into unmapped ones, so this pass is the one sure to show every tile.
    WallPass(wall);
    return true;
}
