// tilewall_model_bench FILE [toolkit options] [--size WxH] [--passes N] [--rounds N] [--warmup N]:
// the single-process wall showing the model in FILE. Reports the load time
// (start to the first complete wall) and the importer's part of it, then, in
// alternating rounds with the six windows made WxH (default 250x250; the
// screen must hold them), passes per second and the triangles the six tiles
// drew per pass, as a multiple of the model's, with each tile drawing only the
// chunks its frustum can see and with the model in one chunk that every tile
// draws whole; the bytes the model holds per triangle and peak resident
// memory. One line:
// "model triangles=T size=WxH load_ms=L import_ms=I culled_passes_per_s=A
// culled_drawn=D unculled_passes_per_s=B unculled_drawn=E bytes_per_triangle=Y rss_mib=M
// spin_deg_per_s=S": S is the turntable's rate at --spin 20, by the clock
// whatever the pass rate.
#include <GL/freeglut.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/drive.h"
#include "model/draw.h"
#include "model/import.h"
#include "wall/wall.h"

namespace {

using Clock = std::chrono::steady_clock;

int Width = 250, Height = 250;
const float Spin = 20.0f; // degrees per second, the turntable's default

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Measured {
    double passesPerSecond, drawnPerPass; // drawn: triangles of all six tiles / the model's
};

Measured Measure(WallContext *wall, int passes) {
    const Model &model = *wall->model;
    const long drawn = model.trianglesDrawn;
    const Round round = Run(wall, WallPass, passes);
    return {1000.0 / round.msPerPass,
            double(model.trianglesDrawn - drawn) / passes / double(model.mesh.Triangles())};
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: tilewall_model_bench FILE [toolkit options] [--size WxH] [--passes N] "
                             "[--rounds N] [--warmup N]\n");
        return 2;
    }
    const char *file = argv[1];
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0) {
            std::sscanf(argv[i + 1], "%dx%d", &Width, &Height);
        }
    }
    const Clock::time_point start = Clock::now();
    Mesh mesh;
    std::string error;
    if (!ReadModel(file, &mesh, &error)) {
        std::fprintf(stderr, "tilewall_model_bench: %s\n", error.c_str());
        return 2;
    }
    const Clock::time_point imported = Clock::now();
    WallContext wall;
    wall.model = std::make_unique<Model>(MakeModel(std::move(mesh)));
    StartView(&wall, Spin);
    Lengths lengths{};
    if (!OpenCountedWall(&wall, &argc, argv, "tilewall_model_bench", &lengths)) {
        return 1;
    }
    const double loadMs = Ms(start, Clock::now()), importMs = Ms(start, imported);

    if (!SizeWall(&wall, Width, Height)) {
        std::fprintf(stderr, "tilewall_model_bench: the six windows did not reach %dx%d\n", Width, Height);
        return 1;
    }
    std::printf("renderer: %s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)));

    Model &model = *wall.model;
    const std::size_t triangles = model.mesh.Triangles();
    const std::vector<Chunk> chunks = model.chunks;
    // One chunk that holds everything: every tile draws the whole model.
    std::vector<Chunk> whole = {{0, triangles, {}}};
    for (int a = 0; a < 3; ++a) {
        whole[0].box.low[a] = -std::numeric_limits<float>::max();
        whole[0].box.high[a] = std::numeric_limits<float>::max();
    }
    Run(&wall, WallPass, lengths.warmup);
    std::vector<double> culledRate, culledDrawn, wholeRate, wholeDrawn;
    for (int r = 0; r < lengths.rounds; ++r) {
        model.chunks = chunks;
        const Measured culled = Measure(&wall, lengths.passes);
        model.chunks = whole;
        const Measured unculled = Measure(&wall, lengths.passes);
        culledRate.push_back(culled.passesPerSecond);
        culledDrawn.push_back(culled.drawnPerPass);
        wholeRate.push_back(unculled.passesPerSecond);
        wholeDrawn.push_back(unculled.drawnPerPass);
    }
    model.chunks = chunks;

    // The turntable, as fast as the passes come: its degrees per second of the steady clock.
    double turned = 0;
    float last = wall.state.yrot;
    const Clock::time_point spinning = Clock::now();
    for (int i = 0; i < lengths.passes; ++i) {
        WallPass(&wall);
        turned += std::fmod(wall.state.yrot - last + 360.0, 360.0);
        last = wall.state.yrot;
    }
    const double spinRate = turned / (Ms(spinning, Clock::now()) / 1000);

    const Mesh &m = model.mesh;
    const double bytes = double(
        m.positions.capacity() * sizeof(float) + m.normals.capacity() * sizeof(float) + m.colours.capacity() +
        m.indices.capacity() * sizeof(std::uint32_t) + model.chunks.capacity() * sizeof(Chunk));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("model triangles=%zu size=%dx%d load_ms=%.1f import_ms=%.1f culled_passes_per_s=%.1f "
                "culled_drawn=%.3f unculled_passes_per_s=%.1f unculled_drawn=%.3f bytes_per_triangle=%.1f "
                "rss_mib=%.1f spin_deg_per_s=%.1f\n",
                triangles, Width, Height, loadMs, importMs, Median(culledRate), Median(culledDrawn),
                Median(wholeRate), Median(wholeDrawn), bytes / triangles, usage.ru_maxrss / 1024.0, spinRate);
    return 0;
}
