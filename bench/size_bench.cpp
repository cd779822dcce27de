// tilewall_size_bench: the wall alone with its six windows made WxH and laid
// edge to edge (the screen must hold them), for the comparison with six
// processes (bench/cluster.sh). Prints one line:
// "single size=WxH passes_per_s=X frames_per_pass=F rss_mib=M".
//
// usage: tilewall_size_bench [toolkit options] --size WxH [--passes N] [--rounds N] [--warmup N]
#include <GL/freeglut.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/drive.h"
#include "wall/wall.h"

namespace {

int Width = 0, Height = 0;

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0) {
            std::sscanf(argv[i + 1], "%dx%d", &Width, &Height);
        }
    }
    if (Width <= 0 || Height <= 0) {
        std::fprintf(stderr,
                     "usage: tilewall_size_bench [toolkit options] --size WxH [--passes N] [--rounds N] "
                     "[--warmup N]\n");
        return 2;
    }
    WallContext wall;
    Lengths lengths{};
    if (!OpenCountedWall(&wall, &argc, argv, "tilewall_size_bench", &lengths)) {
        return 1;
    }
    const auto [passes, rounds, warmup] = lengths;

    if (!SizeWall(&wall, Width, Height)) {
        std::fprintf(stderr, "tilewall_size_bench: the six windows did not reach %dx%d\n", Width, Height);
        return 1;
    }
    std::printf("renderer: %s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
    Run(&wall, WallPass, warmup);
    std::vector<double> ms, frames;
    for (int r = 0; r < rounds; ++r) {
        const Round round = Run(&wall, WallPass, passes);
        ms.push_back(round.msPerPass);
        frames.push_back(round.framesPerPass);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("single size=%dx%d passes_per_s=%.1f frames_per_pass=%.2f rss_mib=%.1f\n", Width, Height,
                1000.0 / Median(ms), Median(frames), usage.ru_maxrss / 1024.0);
    if (Median(frames) < 5.5) {
        std::fprintf(stderr,
                     "tilewall_size_bench: fewer than six frames per pass; the figures mean nothing\n");
        return 1;
    }
    return 0;
}
