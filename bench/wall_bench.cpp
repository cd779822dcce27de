// tilewall_bench: the wall's pass against its floor, side by side.
//
// The wall is the real start-up code and the real pass (wall/pass.h): the
// toolkit's events, every tile's frame, finished, swapped, the step. The
// floor is the least that the same six double-buffered windows can cost: the
// same windows, driven the same way, whose frames only clear and swap (each
// finished before the swaps, as the pass does). Rounds of each alternate, so
// that both see the same machine; medians are reported.
//
// Also reported: the time from start to the first complete wall (every window
// on the screen and drawn once), heap allocations per steady pass (with
// bench/heap_count.cpp's module preloaded, as scripts/bench does), peak
// resident memory, and the same ratio with tile 1 made full screen. The last
// line is "wall/floor pass time: R".
//
// usage: tilewall_bench [toolkit options] [--passes N] [--rounds N] [--warmup N]
#include <GL/freeglut.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/drive.h"
#include "wall/wall.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Comparison {
    Round wall, floor; // medians of the rounds
};

Round MedianRound(const std::vector<Round> &rounds) {
    std::vector<double> ms, frames, mallocs, news;
    for (const Round &r : rounds) {
        ms.push_back(r.msPerPass);
        frames.push_back(r.framesPerPass);
        mallocs.push_back(r.mallocsPerPass);
        news.push_back(r.newsPerPass);
    }
    return {Median(ms), Median(frames), Median(mallocs), Median(news)};
}

Comparison Compare(WallContext *wall, int rounds, int passes, int warmup) {
    Run(wall, FloorPass, warmup);
    Run(wall, WallPass, warmup);

    std::vector<Round> walls, floors;
    for (int r = 0; r < rounds; ++r) {
        floors.push_back(Run(wall, FloorPass, passes));
        walls.push_back(Run(wall, WallPass, passes));
    }
    return {MedianRound(walls), MedianRound(floors)};
}

void Print(const char *what, const Comparison &c) {
    std::printf("%s\n", what);
    std::printf("  %-6s %10s %10s %12s %14s %12s\n", "", "passes/s", "ms/pass", "frames/pass", "mallocs/pass",
                "news/pass");
    for (const auto &[name, r] : {std::pair<const char *, Round>{"floor", c.floor}, {"wall", c.wall}}) {
        std::printf("  %-6s %10.1f %10.3f %12.2f %14.2f %12.2f\n", name, 1000.0 / r.msPerPass, r.msPerPass,
                    r.framesPerPass, r.mallocsPerPass, r.newsPerPass);
    }
    std::printf("  wall/floor pass time: %.3f\n", c.wall.msPerPass / c.floor.msPerPass);
}

bool TileOneFillsTheScreen(const WallContext &wall) {
    glutSetWindow(wall.setup.windows[1]);
    return glutGet(GLUT_WINDOW_WIDTH) == glutGet(GLUT_SCREEN_WIDTH) &&
           glutGet(GLUT_WINDOW_HEIGHT) == glutGet(GLUT_SCREEN_HEIGHT);
}

} // namespace

int main(int argc, char **argv) {
    const Clock::time_point start = Clock::now();
    // The wall is complete once every window is on the screen and a pass has drawn it.
    WallContext wall;
    Lengths lengths{};
    if (!OpenCountedWall(&wall, &argc, argv, "tilewall_bench", &lengths)) {
        return 1;
    }
    const auto [passes, rounds, warmup] = lengths;
    const double firstWallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    std::printf("renderer: %s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
    std::printf("%d alternating rounds of %d passes after %d warm-up passes, medians\n", rounds, passes,
                warmup);
    std::printf("start to first complete wall: %.1f ms\n", firstWallMs);
    if (!HeapCounted()) {
        std::printf("heap allocations not counted: bench/heap_count.cpp's module is not preloaded\n");
    }

    const Comparison tiles = Compare(&wall, rounds, passes, warmup);
    Print("six 250x250 tiles", tiles);

    // With no window manager the toolkit resizes whichever window is current
    // when it next dispatches, so tile 1 must be current then.
    glutSetWindow(wall.setup.windows[1]);
    glutFullScreen();
    glutMainLoopEvent();
    if (!DriveUntil(&wall, TileOneFillsTheScreen)) {
        glutSetWindow(wall.setup.windows[1]);
        std::fprintf(stderr, "tilewall_bench: tile 1 is %dx%d, not full screen, after 60 s\n",
                     glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
        return 1;
    }
    const int screenWidth = glutGet(GLUT_SCREEN_WIDTH), screenHeight = glutGet(GLUT_SCREEN_HEIGHT);
    char what[64];
    std::snprintf(what, sizeof what, "tile 1 full screen (%dx%d)", screenWidth, screenHeight);
    const Comparison full = Compare(&wall, rounds, passes, warmup);
    Print(what, full);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.1f MiB\n", usage.ru_maxrss / 1024.0);

    if (tiles.wall.framesPerPass < 5.5 || tiles.floor.framesPerPass < 5.5) {
        std::fprintf(stderr, "tilewall_bench: fewer than six frames per pass; the figures mean nothing\n");
        return 1;
    }
    std::printf("wall/floor pass time: %.3f\n", tiles.wall.msPerPass / tiles.floor.msPerPass);
    return 0;
}
