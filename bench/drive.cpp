// Driving the real single-process wall for the benchmarks, and counting what it draws.
#include "bench/drive.h"

#include <GL/freeglut.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scene/scene.h"
#include "tiles/tiles.h"
#include "wall/wall.h"

namespace {

using Clock = std::chrono::steady_clock;

// The value of "NAME N" on the command line, at least 1; fallback without it.
int CountOption(int argc, char **argv, const char *name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return std::max(1, std::atoi(argv[i + 1]));
        }
    }
    return fallback;
}

const int MaxWindows = 64;
long Frames[MaxWindows]; // frames drawn, by window identifier

void Count() {
    const int window = glutGetWindow();
    if (window > 0 && window < MaxWindows) {
        ++Frames[window];
    }
}

void CountedDisplay() {
    Count();
    display();
}

// The counters of the preloaded module, or null without it.
using HeapCounts = void (*)(long *mallocs, long *news);
HeapCounts Counts() {
    static const HeapCounts counts =
        reinterpret_cast<HeapCounts>(dlsym(RTLD_DEFAULT, "tilewall_heap_counts"));
    return counts;
}

} // namespace

void UseWall() {
    for (int n = 1; n <= TileCount(); ++n) {
        glutSetWindow(TileWindow(n));
        InitCallbacks();
        glutDisplayFunc(CountedDisplay);
    }
}

long FramesDrawn() {
    long n = 0;
    for (int tile = 1; tile <= TileCount(); ++tile) {
        n += Frames[TileWindow(tile)];
    }
    return n;
}

bool EveryTileDrew() {
    for (int n = 1; n <= TileCount(); ++n) {
        if (Frames[TileWindow(n)] == 0) {
            return false;
        }
    }
    return true;
}

void FloorDisplay() {
    Count();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glutSwapBuffers();
}

bool HeapCounted() {
    return Counts() != nullptr;
}

Round Run(void (*idle)(), int passes) {
    long mallocs = 0, news = 0, mallocsAfter = 0, newsAfter = 0;
    if (HeapCounted()) {
        Counts()(&mallocs, &news);
    }
    const long frames = FramesDrawn();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < passes; ++i) {
        idle();
        glutMainLoopEvent();
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (HeapCounted()) {
        Counts()(&mallocsAfter, &newsAfter);
    }
    return {ms / passes, double(FramesDrawn() - frames) / passes, double(mallocsAfter - mallocs) / passes,
            double(newsAfter - news) / passes};
}

bool DriveUntil(bool (*done)()) {
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (Clock::now() > limit) {
            return false;
        }
        RefreshAll();
        glutMainLoopEvent();
    }
    return true;
}

namespace {
int WantedWidth = 0, WantedHeight = 0;

bool EveryTileSized() {
    for (int n = 1; n <= TileCount(); ++n) {
        glutSetWindow(TileWindow(n));
        if (glutGet(GLUT_WINDOW_WIDTH) != WantedWidth || glutGet(GLUT_WINDOW_HEIGHT) != WantedHeight) {
            return false;
        }
    }
    return true;
}
} // namespace

bool SizeWall(int width, int height) {
    WantedWidth = width;
    WantedHeight = height;
    for (int n = 1; n <= TileCount(); ++n) {
        glutSetWindow(TileWindow(n));
        glutPositionWindow(width * TileColumn(n), height * (Wall.rows - 1 - TileRow(n)));
        glutReshapeWindow(width, height);
    }
    return DriveUntil(EveryTileSized);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool OpenCountedWall(int *argc, char **argv, const char *program, Lengths *lengths) {
    OpenWall(argc, argv);
    UseWall();
    *lengths = {CountOption(*argc, argv, "--passes", 300), CountOption(*argc, argv, "--rounds", 7),
                CountOption(*argc, argv, "--warmup", 50)};
    if (!DriveUntil(EveryTileDrew)) {
        std::fprintf(stderr, "%s: the six windows drew nothing within 60 s\n", program);
        return false;
    }
    return true;
}
