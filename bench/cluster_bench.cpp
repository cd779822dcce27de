// tilewall_cluster_bench: the six-process wall's pass, timed. Each process is
// the real tile (its start-up, its window, its pass: frame, swap lock, swap,
// keys, step); the benchmark only sizes the window and counts.
//
//   --size WxH   the window's size (default: the tile's own 250x250)
//   --passes N   timed passes (default 300), after --warmup N (default 50)
//   --no-lock    the pass without its exchange of reports: each process draws
//                and swaps on its own (for the swap lock's cost; the program
//                itself always locks)
//   --keys       instead of timing: run until Escape, and report, for every
//                key typed meanwhile, how many passes after the one that read
//                it all six tiles first swapped a frame drawn with it
//
// Rank 0 prints "cluster size=WxH lock=yes|no passes=N passes_per_s=X
// frames_per_pass=F rss_max_mib=A rss_total_mib=B", then where the pass's
// time went (build, finish, wait, swap: see below), or, with
// --keys, "key latency in passes: median M, worst W, of K keys". The rate is
// the slowest tile's: the wall shows a pass only once all six have.
#include <GL/freeglut.h>
#include <dlfcn.h>
#include <mpi.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cluster/cluster.h"
#include "controls/controls.h"
#include "view/view_state.h"

namespace {
long Swaps = 0;

// Where a pass's time goes, summed over the timed passes: from the last swap
// to glFinish (events, the frame's calls), glFinish (the renderer finishing
// the frame), from glFinish to the swap (the exchange: waiting for the other
// tiles), and the swap itself.
bool Timing = false;
double LastSwapEnd = 0, FinishBegin = 0, FinishEnd = 0;
double Build = 0, Finish = 0, Wait = 0, Swap = 0;
} // namespace

// The frame's buffer swap, counted and timed on its way to the toolkit.
extern "C" void glutSwapBuffers() {
    using Real = void (*)();
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
    ++Swaps;
    const double begin = MPI_Wtime();
    real();
    const double end = MPI_Wtime();
    if (Timing && LastSwapEnd > 0) {
        Build += FinishBegin - LastSwapEnd;
        Finish += FinishEnd - FinishBegin;
        Wait += begin - FinishEnd;
        Swap += end - begin;
    }
    LastSwapEnd = end;
}

// The frame's glFinish, timed.
extern "C" void glFinish() {
    using Real = void (*)();
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glFinish"));
    FinishBegin = MPI_Wtime();
    real();
    FinishEnd = MPI_Wtime();
}

namespace {

std::vector<int> KeyPasses; // the pass in which each key (not Escape) was read

void CountKey(unsigned char key, int x, int y) {
    if (key != Escape) {
        KeyPasses.push_back(static_cast<int>(Passes));
    }
    QueueKey(key, x, y);
}

const char *Option(int argc, char **argv, const char *name) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return argv[i + 1];
        }
    }
    return nullptr;
}

bool Flag(int argc, char **argv, const char *name) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return true;
        }
    }
    return false;
}

bool AllTrue(bool mine) {
    int in = mine, out = 0;
    MPI_Allreduce(&in, &out, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
    return out != 0;
}

// Passes until every tile's window has the size asked for (a minute at most).
bool Resize(int width, int height) {
    glutPositionWindow(0, 0);
    glutReshapeWindow(width, height);
    const double limit = MPI_Wtime() + 60;
    while (!AllTrue(glutGet(GLUT_WINDOW_WIDTH) == width && glutGet(GLUT_WINDOW_HEIGHT) == height)) {
        if (Pass(true) || MPI_Wtime() > limit) {
            return false;
        }
    }
    return true;
}

int Latency() {
    glutKeyboardFunc(CountKey);
    std::vector<float> drawn; // the field of view each pass drew
    do {
        drawn.push_back(ViewAngle);
    } while (!Pass(true));

    // Every tile ran the same passes; rank 0 gathers what each drew.
    const int passes = static_cast<int>(drawn.size());
    std::vector<float> all(Rank == 0 ? 6 * passes : 0);
    MPI_Gather(drawn.data(), passes, MPI_FLOAT, all.data(), passes, MPI_FLOAT, 0, MPI_COMM_WORLD);
    int count = static_cast<int>(KeyPasses.size()), counts[6] = {};
    MPI_Gather(&count, 1, MPI_INT, counts, 1, MPI_INT, 0, MPI_COMM_WORLD);
    int offsets[6] = {}, total = 0;
    for (int r = 0; r < 6; ++r) {
        offsets[r] = total;
        total += counts[r];
    }
    std::vector<int> keys(Rank == 0 ? std::max(total, 1) : 0);
    MPI_Gatherv(KeyPasses.data(), count, MPI_INT, keys.data(), counts, offsets, MPI_INT, 0, MPI_COMM_WORLD);
    if (Rank != 0) {
        return 0;
    }
    std::vector<int> latencies;
    for (int k = 0; k < total; ++k) {
        const int read = keys[k];
        int shown = -1;
        for (int s = read + 1; s < passes && shown < 0; ++s) {
            bool everyTile = true;
            for (int r = 0; r < 6; ++r) {
                everyTile = everyTile && all[r * passes + s] != all[r * passes + read];
            }
            if (everyTile) {
                shown = s;
            }
        }
        if (shown >= 0) {
            latencies.push_back(shown - read);
        }
    }
    if (latencies.empty()) {
        std::fprintf(stderr, "tilewall_cluster_bench: no key changed the view (%d keys read)\n", total);
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("key latency in passes: median %d, worst %d, of %zu keys\n", latencies[latencies.size() / 2],
                latencies.back(), latencies.size());
    return 0;
}

int Rate(int width, int height, int passes, int warmup, bool lock) {
    if (!Resize(width, height)) {
        std::fprintf(stderr, "tilewall_cluster_bench: tile %d did not reach %dx%d\n", Rank + 1, width,
                     height);
        return 1;
    }
    for (int i = 0; i < warmup; ++i) {
        Pass(lock);
    }
    MPI_Barrier(MPI_COMM_WORLD);
    const long swaps = Swaps;
    const double start = MPI_Wtime();
    Timing = true;
    for (int i = 0; i < passes; ++i) {
        Pass(lock);
    }
    Timing = false;
    double seconds = MPI_Wtime() - start, slowest = 0;
    double phases[4] = {Build, Finish, Wait, Swap}, sums[4] = {};
    MPI_Reduce(phases, sums, 4, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD);
    MPI_Reduce(&seconds, &slowest, 1, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
    long frames = Swaps - swaps, allFrames = 0;
    MPI_Reduce(&frames, &allFrames, 1, MPI_LONG, MPI_SUM, 0, MPI_COMM_WORLD);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    double mib = usage.ru_maxrss / 1024.0, maxMib = 0, totalMib = 0;
    MPI_Reduce(&mib, &maxMib, 1, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
    MPI_Reduce(&mib, &totalMib, 1, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD);
    if (Rank == 0) {
        const double perPass = double(allFrames) / passes;
        std::printf("cluster size=%dx%d lock=%s passes=%d passes_per_s=%.1f frames_per_pass=%.2f "
                    "rss_max_mib=%.1f rss_total_mib=%.1f\n",
                    width, height, lock ? "yes" : "no", passes, passes / slowest, perPass, maxMib, totalMib);
        const double ms = 1000.0 / (6.0 * (passes - 1));
        std::printf(
            "cluster size=%dx%d lock=%s ms per pass, mean of the tiles: build %.3f finish %.3f wait %.3f "
            "swap %.3f\n",
            width, height, lock ? "yes" : "no", sums[0] * ms, sums[1] * ms, sums[2] * ms, sums[3] * ms);
        if (perPass < 5.99) {
            std::fprintf(
                stderr, "tilewall_cluster_bench: fewer than six frames per pass; the figures mean nothing\n");
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    int width = 250, height = 250;
    if (const char *size = Option(argc, argv, "--size")) {
        std::sscanf(size, "%dx%d", &width, &height);
    }
    const char *passes = Option(argc, argv, "--passes");
    const char *warmup = Option(argc, argv, "--warmup");
    const bool lock = !Flag(argc, argv, "--no-lock");
    const bool keys = Flag(argc, argv, "--keys");

    const int status = StartTile(&argc, &argv);
    if (status != 0) {
        return status;
    }
    const int result = keys ? Latency()
                            : Rate(width, height, passes ? std::max(1, std::atoi(passes)) : 300,
                                   warmup ? std::max(0, std::atoi(warmup)) : 50, lock);
    MPI_Finalize();
    return result;
}
