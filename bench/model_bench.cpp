// tilewall_model_bench FILE [toolkit options] [--size WxH] [--passes N] [--rounds N] [--warmup N]
//                      [--detail PIXELS] [--culled-only] [--aspect]:
// the single-process wall showing the model in FILE, its six windows WxH
// (default 250x250; the screen must hold them) as --tile-size WxH makes them
// (the picture the levels of detail are chosen on is the windows'), in the
// square view stretched over the wall (--stretch), or with --aspect in the
// wall's shape, as the wall shows a model unless told. Reports the load time
// (start to the first complete wall, the levels made at --detail PIXELS,
// default 0: none) and the importer's part of it, then, in alternating
// rounds, passes per second and the triangles the six tiles drew per pass,
// as a multiple of the model's, with each tile drawing only the chunks its
// frustum can see (at the levels that --detail chooses) and with the model
// in one chunk that every tile draws whole and in full (a chunk for each
// texture; --culled-only: no such rounds, their figures "-"); the bytes the
// model's arrays and levels hold per triangle (of a cloud: per point),
// resident memory at the end and at its peak, the peak by the end of the
// load, and the importer's peak. One line: "model detail=G triangles=T
// points=P texels=X chunks=C size=WxH load_ms=L import_ms=I
// culled_passes_per_s=A culled_drawn=D culled_triangles=V
// unculled_passes_per_s=B unculled_drawn=E mesh_bytes=Z bytes_per_triangle=Y
// rss_now_mib=N rss_mib=M load_rss_mib=K importer_rss_mib=J floor_mib=F
// spin_deg_per_s=S": T or P is 0, as the model is a cloud of points or not;
// V is D in triangles (points); X is the texels of its images (made once for
// the six windows, which share them, as the wall's do); N is resident memory
// at the end, and F the same once loaded and sized with the renderer's memory
// for what a pass draws at its least; S is the turntable's rate at --spin 20,
// by the clock whatever the pass rate.
#include <GL/freeglut.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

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

// The model's triangles, or a cloud's points: its chunks' (the levels'
// vertices, which follow a cloud's own, are not its points).
std::size_t Elements(const Model &model) {
    std::size_t n = 0;
    for (const Chunk &c : model.chunks) {
        n += c.count;
    }
    return n;
}

struct Measured {
    double passesPerSecond, drawnPerPass; // drawn: triangles (points) of all six tiles / the model's
};

Measured Measure(WallContext *wall, int passes) {
    const Model &model = *wall->models.shown;
    const long drawn = model.trianglesDrawn;
    const Round round = Run(wall, WallPass, passes);
    return {1000.0 / round.msPerPass,
            double(model.trianglesDrawn - drawn) / passes / double(Elements(model))};
}

double MiB(long kib) {
    return kib / 1024.0;
}

// Resident memory now, in KiB, once the heap has given back what is free:
// what the process holds, not what its load left behind.
long ResidentKiB() {
    malloc_trim(0);
    long pages = 0, resident = 0;
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (statm != nullptr) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What the levels of detail hold: their indices and nodes.
std::size_t LevelBytes(const Levels &levels) {
    return levels.shortIndices.capacity() * sizeof(std::uint16_t) +
           levels.longIndices.capacity() * sizeof(std::uint32_t) +
           levels.nodes.capacity() * sizeof(LevelNode) + levels.all.capacity() * sizeof(Level) +
           levels.roots.capacity() * sizeof(std::uint32_t);
}

long PeakKiB(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: tilewall_model_bench FILE [toolkit options] [--size WxH] [--passes N] "
                             "[--rounds N] [--warmup N] [--detail PIXELS] [--culled-only] [--aspect]\n");
        return 2;
    }
    const char *file = argv[1];
    double detail = 0;
    bool culledOnly = false, aspect = false;
    for (int i = 2; i < argc; ++i) {
        const bool valued = i + 1 < argc;
        if (std::strcmp(argv[i], "--culled-only") == 0) {
            culledOnly = true;
        }
        if (std::strcmp(argv[i], "--aspect") == 0) {
            aspect = true;
        }
        if (valued && std::strcmp(argv[i], "--size") == 0) {
            std::sscanf(argv[i + 1], "%dx%d", &Width, &Height);
        }
        if (valued && std::strcmp(argv[i], "--detail") == 0) {
            detail = std::atof(argv[i + 1]);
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
    // (The first pass hands the images to the renderer and frees them.)
    std::size_t texels = 0;
    for (const Texture &t : mesh.textures) {
        texels += std::size_t(t.width) * t.height;
    }
    WallContext wall;
    // The windows as --tile-size makes them: the picture whose pixels the
    // levels' errors are measured in is the one the windows show.
    wall.setup.grid.width = wall.setup.grid.shapeWidth = Width;
    wall.setup.grid.height = wall.setup.grid.shapeHeight = Height;
    wall.setup.grid.aspect = aspect;
    wall.setup.detail = detail;
    wall.models.shown = ModelOf(wall.setup, std::move(mesh), file);
    wall.setup.shareTextures = true; // as the wall shows a model: a texture made once for every window
    StartView(wall.setup, wall.models.shown.get(), &wall.pass, Spin);
    Lengths lengths{};
    if (!OpenCountedWall(&wall, &argc, argv, "tilewall_model_bench", &lengths)) {
        return 1;
    }
    const double loadMs = Ms(start, Clock::now()), importMs = Ms(start, imported);
    const long loadPeak = PeakKiB(RUSAGE_SELF), importerPeak = PeakKiB(RUSAGE_CHILDREN);

    if (!SizeWall(&wall, Width, Height)) {
        std::fprintf(stderr, "tilewall_model_bench: the six windows did not reach %dx%d\n", Width, Height);
        return 1;
    }
    std::printf("renderer: %s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)));

    Model &model = *wall.models.shown;
    const std::size_t elements = Elements(model);
    const std::vector<Chunk> chunks = model.chunks;
    // One chunk that holds everything (of each texture, whose chunks follow
    // each other): every tile draws the whole model.
    std::vector<Chunk> whole;
    for (const Chunk &c : chunks) {
        if (!whole.empty() && whole.back().texture == c.texture) {
            whole.back().count += c.count;
            continue;
        }
        whole.push_back({c.first, c.count, {}, c.texture});
        for (int a = 0; a < 3; ++a) {
            whole.back().box.low[a] = -std::numeric_limits<float>::max();
            whole.back().box.high[a] = std::numeric_limits<float>::max();
        }
    }
    // Resident memory with the renderer's for what a pass draws, which
    // comes and goes with it (and grows ragged over many passes), at its
    // least: loaded and sized, after two passes that draw one triangle (one
    // point) in every tile. What is left is the model's, its textures' and
    // the windows'.
    model.chunks.assign(1, whole.front());
    model.chunks.front().count = 1;
    model.detail = 0;
    WallPass(&wall);
    WallPass(&wall);
    const long leastKiB = ResidentKiB();
    model.chunks = chunks;
    model.detail = detail;

    Run(&wall, WallPass, lengths.warmup);
    std::vector<double> culledRate, culledDrawn, wholeRate, wholeDrawn;
    for (int r = 0; r < lengths.rounds; ++r) {
        model.chunks = chunks;
        model.detail = detail;
        const Measured culled = Measure(&wall, lengths.passes);
        culledRate.push_back(culled.passesPerSecond);
        culledDrawn.push_back(culled.drawnPerPass);
        if (culledOnly) {
            continue;
        }
        model.chunks = whole;
        model.detail = 0;
        const Measured unculled = Measure(&wall, lengths.passes);
        model.detail = detail;
        wholeRate.push_back(unculled.passesPerSecond);
        wholeDrawn.push_back(unculled.drawnPerPass);
    }
    model.chunks = chunks;

    // The turntable, as fast as the passes come: its degrees per second of the steady clock.
    // (After one pass: the first's step would count the time since the last
    // pass of the rounds, which drew every tile whole.)
    WallPass(&wall);
    double turned = 0;
    float last = wall.pass.state.yrot;
    const Clock::time_point spinning = Clock::now();
    for (int i = 0; i < lengths.passes; ++i) {
        WallPass(&wall);
        turned += std::fmod(wall.pass.state.yrot - last + 360.0, 360.0);
        last = wall.pass.state.yrot;
    }
    const double spinRate = turned / (Ms(spinning, Clock::now()) / 1000);

    const long residentKiB = ResidentKiB();

    const Mesh &m = model.mesh;
    std::size_t pixels = 0; // of the images: none, freed once the renderer had them
    for (const Texture &t : m.textures) {
        pixels += t.rgb.capacity();
    }
    const double bytes = double(
        m.positions.capacity() * sizeof(float) + m.normals.capacity() * sizeof(float) + m.colours.capacity() +
        m.texcoords.capacity() * sizeof(float) + m.indices.capacity() * sizeof(std::uint32_t) +
        m.parts.capacity() * sizeof(Part) + m.textures.capacity() * sizeof(Texture) + pixels +
        model.chunks.capacity() * sizeof(Chunk) + LevelBytes(model.levels));
    char wholeRateText[32] = "-", wholeDrawnText[32] = "-";
    if (!culledOnly) {
        std::snprintf(wholeRateText, sizeof wholeRateText, "%.2f", Median(wholeRate));
        std::snprintf(wholeDrawnText, sizeof wholeDrawnText, "%.3f", Median(wholeDrawn));
    }
    std::printf("model detail=%g triangles=%zu points=%zu texels=%zu chunks=%zu size=%dx%d load_ms=%.1f "
                "import_ms=%.1f "
                "culled_passes_per_s=%.2f culled_drawn=%.3f culled_triangles=%.0f unculled_passes_per_s=%s "
                "unculled_drawn=%s "
                "mesh_bytes=%.0f bytes_per_triangle=%.1f rss_now_mib=%.1f rss_mib=%.1f load_rss_mib=%.1f "
                "importer_rss_mib=%.1f floor_mib=%.1f spin_deg_per_s=%.1f\n",
                detail, m.Points() ? 0 : elements, m.Points() ? elements : 0, texels, chunks.size(), Width,
                Height, loadMs, importMs, Median(culledRate), Median(culledDrawn),
                Median(culledDrawn) * elements, wholeRateText, wholeDrawnText, bytes, bytes / elements,
                MiB(residentKiB), MiB(PeakKiB(RUSAGE_SELF)), MiB(loadPeak), MiB(importerPeak), MiB(leastKiB),
                spinRate);
    return 0;
}
