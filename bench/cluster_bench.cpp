// tilewall_cluster_bench: the pass of the wall of one process per tile (six,
// or those of --grid), timed. Each process is
// the real tile (its start-up, its window, its pass: frame, swap lock, swap,
// keys, step); the benchmark only sizes the window and adds up what each pass
// reports of itself (cluster/tile.h).
//
//   --size WxH   the window's size (default: the tile's own 250x250)
//   --passes N   timed passes (default 300), after --warmup N (default 50)
//   --no-lock    the pass without its exchange of reports: each process draws
//                and swaps on its own (for the swap lock's cost; the program
//                itself always locks)
//   --exchange gathered   the reports through MPI's allgather instead of
//                straight to every tile (cluster/tile.h)
//   --no-cull    with --model: the model in one chunk that every tile draws
//                whole (for what culling saves; the program always culls)
//
// Rank 0 prints "cluster size=WxH lock=yes|no passes=N passes_per_s=X
// frames_per_pass=F rss_max_mib=A rss_total_mib=B", then where the pass's
// time went, in ms, mean of the tiles: build (events and the frame's calls),
// finish (glFinish), wait (the exchange: waiting for the other tiles), swap.
// The rate is the slowest tile's: the wall shows a pass only once all have.
// With --model, the first line also has model_drawn=D: the triangles all
// tiles drew per pass, as a multiple of the model's, and model_drawn_busiest=B,
// those of the tile that drew the most; then a line for each tile, "cluster
// tile=N triangles_per_pass=T frame_triangles=F covered_pixels=C pixels=P
// per_covered_vs_wall=R": T its triangles per timed pass, and of one more
// frame drawn after them and read back before any swap, F its triangles, C
// its pixels that are not the white background, P all its pixels, and R its
// triangles per covered pixel over the wall's (all tiles' F over all their
// C; of a tile that covers none, "inf" if it drew triangles, else "-"). The
// model's levels are those of the wall's --detail (the program's default, 1,
// unless given); --no-cull draws the model in full. Give --tile-size WxH with
// --size WxH for the wall's picture, which the levels are chosen on, to be
// the windows'.
#include <GL/freeglut.h>
#include <mpi.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "bench/tile_drive.h"
#include "cluster/tile.h"
#include "wall/windows.h"
#include "model/draw.h"
#include "tiles/tiles.h"
#include "wall/pictures.h"

namespace {

int Rank = 0;

const char *ValueOf(int argc, char **argv, const char *name) {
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

// A box that every frustum meets.
Box Everywhere() {
    Box box;
    for (int a = 0; a < 3; ++a) {
        box.low[a] = -std::numeric_limits<float>::max();
        box.high[a] = std::numeric_limits<float>::max();
    }
    return box;
}

bool AllTrue(bool mine) {
    int in = mine, out = 0;
    MPI_Allreduce(&in, &out, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
    return out != 0;
}

// Passes until every tile's window has the size asked for (a minute at most).
bool Resize(WallContext *wall, int width, int height) {
    glutSetWindow(wall->setup.windows[Rank + 1]);
    glutPositionWindow(0, 0);
    glutReshapeWindow(width, height);
    const double limit = MPI_Wtime() + 60;
    while (!AllTrue(glutGet(GLUT_WINDOW_WIDTH) == width && glutGet(GLUT_WINDOW_HEIGHT) == height)) {
        if (TilePass(wall, true, nullptr) || MPI_Wtime() > limit) {
            return false;
        }
    }
    return true;
}

// Each tile's triangles and covered pixels (module comment), printed by rank 0.
void Coverage(WallContext *wall, long drawnInPasses, int passes) {
    Model &model = *wall->models.shown;
    const int window = wall->setup.windows[Rank + 1];
    const WindowSize size = SizeOf(window);
    const long before = model.trianglesDrawn;
    DrawTile(wall->setup, wall->pass, wall->models.shown.get(), &wall->drawn, Rank + 1);
    glFinish();
    const long frame = model.trianglesDrawn - before;
    std::vector<unsigned char> rgb(3 * static_cast<std::size_t>(size.width) * size.height);
    ReadRows(window, size.width, size.height, 0, size.height, rgb.data());
    long covered = 0;
    for (std::size_t p = 0; p < rgb.size(); p += 3) {
        covered += rgb[p] != 255 || rgb[p + 1] != 255 || rgb[p + 2] != 255;
    }
    const double mine[4] = {double(drawnInPasses) / passes, double(frame), double(covered),
                            double(size.width) * size.height};
    const int tiles = TileCount(wall->setup.grid);
    std::vector<double> all(4 * static_cast<std::size_t>(tiles));
    MPI_Gather(mine, 4, MPI_DOUBLE, all.data(), 4, MPI_DOUBLE, 0, MPI_COMM_WORLD);
    if (Rank != 0) {
        return;
    }
    double frames = 0, pixels = 0;
    for (int t = 0; t < tiles; ++t) {
        frames += all[4 * t + 1];
        pixels += all[4 * t + 2];
    }
    const double wallRate = pixels > 0 ? frames / pixels : 0;
    for (int t = 0; t < tiles; ++t) {
        const double *v = &all[4 * static_cast<std::size_t>(t)];
        char ratio[32] = "-";
        if (v[2] > 0 && wallRate > 0) {
            std::snprintf(ratio, sizeof ratio, "%.3f", v[1] / v[2] / wallRate);
        } else if (v[1] > 0) {
            std::snprintf(ratio, sizeof ratio, "inf"); // triangles drawn, none of them seen
        }
        std::printf("cluster tile=%d triangles_per_pass=%.0f frame_triangles=%.0f covered_pixels=%.0f "
                    "pixels=%.0f per_covered_vs_wall=%s\n",
                    t + 1, v[0], v[1], v[2], v[3], ratio);
    }
}

int Rate(WallContext *wall, int width, int height, int passes, int warmup, bool lock) {
    const Model *model = wall->models.shown.get();
    const int tiles = TileCount(wall->setup.grid);
    if (!Resize(wall, width, height)) {
        std::fprintf(stderr, "tilewall_cluster_bench: tile %d did not reach %dx%d\n", Rank + 1, width,
                     height);
        return 1;
    }
    for (int i = 0; i < warmup; ++i) {
        TilePass(wall, lock, nullptr);
    }
    MPI_Barrier(MPI_COMM_WORLD);
    long frames = 0;
    const long drawnBefore = model != nullptr ? model->trianglesDrawn : 0;
    double phases[4] = {}; // build, finish, wait, swap
    const double start = MPI_Wtime();
    for (int i = 0; i < passes; ++i) {
        PassTimes t{};
        TilePass(wall, lock, &t);
        frames += t.drew;
        phases[0] += t.events + t.frame;
        phases[1] += t.finish;
        phases[2] += t.wait;
        phases[3] += t.swap;
    }
    double seconds = MPI_Wtime() - start, slowest = 0, sums[4] = {};
    MPI_Reduce(phases, sums, 4, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD);
    MPI_Reduce(&seconds, &slowest, 1, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
    long allFrames = 0;
    MPI_Reduce(&frames, &allFrames, 1, MPI_LONG, MPI_SUM, 0, MPI_COMM_WORLD);
    long drawn = model != nullptr ? model->trianglesDrawn - drawnBefore : 0, allDrawn = 0, mostDrawn = 0;
    MPI_Reduce(&drawn, &allDrawn, 1, MPI_LONG, MPI_SUM, 0, MPI_COMM_WORLD);
    MPI_Reduce(&drawn, &mostDrawn, 1, MPI_LONG, MPI_MAX, 0, MPI_COMM_WORLD);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    double mib = usage.ru_maxrss / 1024.0, maxMib = 0, totalMib = 0;
    MPI_Reduce(&mib, &maxMib, 1, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
    MPI_Reduce(&mib, &totalMib, 1, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD);
    const double perPass = double(allFrames) / passes;
    if (Rank == 0) {
        std::printf("cluster size=%dx%d lock=%s exchange=%s tiles=%d passes=%d passes_per_s=%.1f "
                    "frames_per_pass=%.2f rss_max_mib=%.1f rss_total_mib=%.1f",
                    width, height, lock ? "yes" : "no",
                    Exchanging == ReportExchange::Gathered ? "gathered" : "direct", tiles, passes,
                    passes / slowest, perPass, maxMib, totalMib);
        if (model != nullptr) {
            std::printf(" model_drawn=%.3f model_drawn_busiest=%.3f",
                        double(allDrawn) / passes / double(model->mesh.Triangles()),
                        double(mostDrawn) / passes / double(model->mesh.Triangles()));
        }
        std::printf("\n");
    }
    if (model != nullptr) {
        Coverage(wall, drawn, passes);
    }
    if (Rank == 0) {
        const double ms = 1000.0 / (static_cast<double>(tiles) * passes);
        std::printf(
            "cluster size=%dx%d lock=%s ms per pass, mean of the tiles: build %.3f finish %.3f wait %.3f "
            "swap %.3f\n",
            width, height, lock ? "yes" : "no", sums[0] * ms, sums[1] * ms, sums[2] * ms, sums[3] * ms);
        if (perPass < tiles - 0.01) {
            std::fprintf(
                stderr,
                "tilewall_cluster_bench: fewer frames per pass than tiles; the figures mean nothing\n");
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    int width = 250, height = 250;
    if (const char *size = ValueOf(argc, argv, "--size")) {
        std::sscanf(size, "%dx%d", &width, &height);
    }
    const char *passes = ValueOf(argc, argv, "--passes");
    const char *warmup = ValueOf(argc, argv, "--warmup");
    const bool lock = !Flag(argc, argv, "--no-lock");
    const bool cull = !Flag(argc, argv, "--no-cull");
    const char *exchange = ValueOf(argc, argv, "--exchange");
    Exchanging = exchange != nullptr && std::strcmp(exchange, "gathered") == 0 ? ReportExchange::Gathered
                                                                               : ReportExchange::Direct;

    WallContext wall;
    const int status = StartMeasuredTile(&wall, &argc, &argv, &Rank);
    if (status != 0) {
        return status;
    }
    if (wall.models.shown != nullptr && !cull) {
        wall.models.shown->chunks = {{0, wall.models.shown->mesh.Triangles(), Everywhere()}};
        wall.models.shown->detail = 0; // the levels are of the chunks that the one replaces
    }
    const int result = Rate(&wall, width, height, passes ? std::max(1, std::atoi(passes)) : 300,
                            warmup ? std::max(0, std::atoi(warmup)) : 50, lock);
    EndTile(&wall);
    return result;
}
