// tilewall_bench: the wall's refresh cycle against its floor, side by side.
//
// The wall is the real start-up code, the real idle pass (RefreshAll) and the
// real frame, driven through the toolkit's event dispatch, one
// glutMainLoopEvent per pass. The floor is the least that the same six
// double-buffered windows can cost: the same windows, driven the same way,
// with a display callback that only clears and swaps and an idle pass that
// only posts the six redraws. Rounds of each alternate, so that both see the
// same machine; medians are reported.
//
// Also reported: the time from start to the first complete wall (every window
// drawn once), heap allocations per steady pass (malloc and operator new are
// counted here), peak resident memory, and the same ratio with tile 1 made
// full screen. The last line is "wall/floor pass time: R".
//
// With --size WxH it times the wall alone instead, its six windows made WxH
// and laid edge to edge (the screen must hold them), and prints one line:
// "single size=WxH passes_per_s=X frames_per_pass=F rss_mib=M".
//
// usage: tilewall_bench [toolkit options] [--passes N] [--rounds N] [--warmup N] [--size WxH]
#include <GL/freeglut.h>
#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "layout/tiles.h"
#include "wall/wall.h"

// --- Counting the heap --------------------------------------------------------
// Every allocation in the process (the toolkit's, Mesa's and its threads'
// included) passes through these; they forward to the C library's own.

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer brings its own allocator: nothing is counted.
const bool CountingHeap = false;
namespace {
std::atomic<long> Mallocs{0}, News{0};
} // namespace
#else
const bool CountingHeap = true;

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace {
std::atomic<long> Mallocs{0}; // malloc, calloc, realloc, memalign: C code, Mesa, X
std::atomic<long> News{0};    // operator new: C++ code
} // namespace

extern "C" void *malloc(size_t n) {
    Mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t size) {
    Mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, size_t n) {
    Mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
extern "C" void *memalign(size_t alignment, size_t n) {
    Mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, n);
}
extern "C" void *aligned_alloc(size_t alignment, size_t n) {
    return memalign(alignment, n);
}
extern "C" int posix_memalign(void **p, size_t alignment, size_t n) {
    *p = memalign(alignment, n);
    return *p ? 0 : ENOMEM;
}
extern "C" void free(void *p) {
    __libc_free(p);
}

void *operator new(size_t n) {
    News.fetch_add(1, std::memory_order_relaxed);
    if (void *p = __libc_malloc(n ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void *operator new[](size_t n) {
    return operator new(n);
}
void operator delete(void *p) noexcept {
    __libc_free(p);
}
void operator delete[](void *p) noexcept {
    __libc_free(p);
}
void operator delete(void *p, size_t) noexcept {
    __libc_free(p);
}
void operator delete[](void *p, size_t) noexcept {
    __libc_free(p);
}
#endif

// --- Counting frames ------------------------------------------------------------
// The frame's own buffer swap, counted per window on its way to the toolkit.

namespace {
const int MaxWindows = 64;
long Swaps[MaxWindows];
} // namespace

extern "C" void glutSwapBuffers() {
    using Swap = void (*)();
    static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
    const int window = glutGetWindow();
    if (window > 0 && window < MaxWindows) {
        ++Swaps[window];
    }
    real();
}

namespace {

using Clock = std::chrono::steady_clock;

void FloorDisplay() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glutSwapBuffers();
}

void FloorIdle() {
    for (int *tile : Tiles) {
        glutSetWindow(*tile);
        glutPostRedisplay();
    }
}

void UseWall() {
    for (int *tile : Tiles) {
        glutSetWindow(*tile);
        InitCallbacks();
    }
}

void UseFloor() {
    for (int *tile : Tiles) {
        glutSetWindow(*tile);
        glutDisplayFunc(FloorDisplay);
    }
}

long AllSwaps() {
    long n = 0;
    for (int *tile : Tiles) {
        n += Swaps[*tile];
    }
    return n;
}

struct Round {
    double msPerPass;
    double swapsPerPass;
    double mallocsPerPass;
    double newsPerPass;
};

// One round: `passes` idle passes, each followed by one dispatch.
Round Run(void (*idle)(), int passes) {
    const long swaps = AllSwaps(), mallocs = Mallocs.load(), news = News.load();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < passes; ++i) {
        idle();
        glutMainLoopEvent();
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return {ms / passes, double(AllSwaps() - swaps) / passes, double(Mallocs.load() - mallocs) / passes,
            double(News.load() - news) / passes};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Comparison {
    Round wall, floor; // medians of the rounds
};

Comparison Compare(int rounds, int passes, int warmup) {
    UseFloor();
    Run(FloorIdle, warmup);
    UseWall();
    Run(RefreshAll, warmup);

    std::vector<Round> walls, floors;
    for (int r = 0; r < rounds; ++r) {
        UseFloor();
        floors.push_back(Run(FloorIdle, passes));
        UseWall();
        walls.push_back(Run(RefreshAll, passes));
    }
    auto median = [](const std::vector<Round> &rs) {
        std::vector<double> ms, swaps, mallocs, news;
        for (const Round &r : rs) {
            ms.push_back(r.msPerPass);
            swaps.push_back(r.swapsPerPass);
            mallocs.push_back(r.mallocsPerPass);
            news.push_back(r.newsPerPass);
        }
        return Round{Median(ms), Median(swaps), Median(mallocs), Median(news)};
    };
    return {median(walls), median(floors)};
}

void Print(const char *what, const Comparison &c) {
    std::printf("%s\n", what);
    std::printf("  %-6s %10s %10s %12s %14s %12s\n", "", "passes/s", "ms/pass", "frames/pass", "mallocs/pass",
                "news/pass");
    for (const auto &[name, r] : {std::pair<const char *, Round>{"floor", c.floor}, {"wall", c.wall}}) {
        std::printf("  %-6s %10.1f %10.3f %12.2f %14.2f %12.2f\n", name, 1000.0 / r.msPerPass, r.msPerPass,
                    r.swapsPerPass, r.mallocsPerPass, r.newsPerPass);
    }
    std::printf("  wall/floor pass time: %.3f\n", c.wall.msPerPass / c.floor.msPerPass);
}

bool EveryTileDrew() {
    return std::all_of(std::begin(Tiles), std::end(Tiles), [](int *t) { return Swaps[*t] > 0; });
}

bool TileOneFillsTheScreen() {
    glutSetWindow(jan1);
    return glutGet(GLUT_WINDOW_WIDTH) == glutGet(GLUT_SCREEN_WIDTH) &&
           glutGet(GLUT_WINDOW_HEIGHT) == glutGet(GLUT_SCREEN_HEIGHT);
}

// Runs wall passes until done() holds, for at most a minute.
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

int SizeWidth = 0, SizeHeight = 0;

bool EveryTileSized() {
    for (int *tile : Tiles) {
        glutSetWindow(*tile);
        if (glutGet(GLUT_WINDOW_WIDTH) != SizeWidth || glutGet(GLUT_WINDOW_HEIGHT) != SizeHeight) {
            return false;
        }
    }
    return true;
}

// The wall alone with six windows of SizeWidth x SizeHeight.
int WallAtSize(int rounds, int passes, int warmup) {
    for (int n = 1; n <= 6; ++n) {
        glutSetWindow(*Tiles[n - 1]);
        glutPositionWindow(SizeWidth * ((n - 1) % 3), SizeHeight * (1 - (n - 1) / 3));
        glutReshapeWindow(SizeWidth, SizeHeight);
    }
    if (!DriveUntil(EveryTileSized)) {
        std::fprintf(stderr, "tilewall_bench: the six windows did not reach %dx%d\n", SizeWidth, SizeHeight);
        return 1;
    }
    std::printf("renderer: %s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
    Run(RefreshAll, warmup);
    std::vector<double> ms, swaps;
    for (int r = 0; r < rounds; ++r) {
        const Round round = Run(RefreshAll, passes);
        ms.push_back(round.msPerPass);
        swaps.push_back(round.swapsPerPass);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("single size=%dx%d passes_per_s=%.1f frames_per_pass=%.2f rss_mib=%.1f\n", SizeWidth,
                SizeHeight, 1000.0 / Median(ms), Median(swaps), usage.ru_maxrss / 1024.0);
    if (Median(swaps) < 5.5) {
        std::fprintf(stderr, "tilewall_bench: fewer than six frames per pass; the figures mean nothing\n");
        return 1;
    }
    return 0;
}

int Option(int argc, char **argv, const char *name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return std::max(1, std::atoi(argv[i + 1]));
        }
    }
    return fallback;
}

} // namespace

int main(int argc, char **argv) {
    const Clock::time_point start = Clock::now();
    OpenWall(&argc, argv);
    const int passes = Option(argc, argv, "--passes", 300);
    const int rounds = Option(argc, argv, "--rounds", 7);
    const int warmup = Option(argc, argv, "--warmup", 50);

    // The wall is complete once every window has drawn a frame.
    if (!DriveUntil(EveryTileDrew)) {
        std::fprintf(stderr, "tilewall_bench: the six windows drew nothing within 60 s\n");
        return 1;
    }
    const double firstWallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 &&
            std::sscanf(argv[i + 1], "%dx%d", &SizeWidth, &SizeHeight) == 2) {
            return WallAtSize(rounds, passes, warmup);
        }
    }

    std::printf("renderer: %s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
    std::printf("%d alternating rounds of %d passes after %d warm-up passes, medians\n", rounds, passes,
                warmup);
    std::printf("start to first complete wall: %.1f ms\n", firstWallMs);
    if (!CountingHeap) {
        std::printf("heap allocations not counted: built with AddressSanitizer\n");
    }

    const Comparison tiles = Compare(rounds, passes, warmup);
    Print("six 250x250 tiles", tiles);

    // With no window manager the toolkit resizes whichever window is current
    // when it next dispatches, so tile 1 must be current then.
    glutSetWindow(jan1);
    glutFullScreen();
    glutMainLoopEvent();
    if (!DriveUntil(TileOneFillsTheScreen)) {
        glutSetWindow(jan1);
        std::fprintf(stderr, "tilewall_bench: tile 1 is %dx%d, not full screen, after 60 s\n",
                     glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
        return 1;
    }
    const int screenWidth = glutGet(GLUT_SCREEN_WIDTH), screenHeight = glutGet(GLUT_SCREEN_HEIGHT);
    char what[64];
    std::snprintf(what, sizeof what, "tile 1 full screen (%dx%d)", screenWidth, screenHeight);
    const Comparison full = Compare(rounds, passes, warmup);
    Print(what, full);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.1f MiB\n", usage.ru_maxrss / 1024.0);

    if (tiles.wall.swapsPerPass < 5.5 || tiles.floor.swapsPerPass < 5.5) {
        std::fprintf(stderr, "tilewall_bench: fewer than six frames per pass; the figures mean nothing\n");
        return 1;
    }
    std::printf("wall/floor pass time: %.3f\n", tiles.wall.msPerPass / tiles.floor.msPerPass);
    return 0;
}
