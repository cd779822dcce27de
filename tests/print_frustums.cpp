// print_frustums [--grid CxR] [--tile-size WxH] [--bezel BXxBY] [--aspect] ANGLE...:
// every tile's glFrustum call at each field of view, tile 1 first, one line
// each, written as apitrace dumps them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "camera/frustum.h"
#include "options/options.h"

int main(int argc, char **argv) {
    Options options;
    std::string error;
    if (!ReadOptionsAndOwnWords(SingleWall, &argc, argv, &options, &error)) {
        std::fprintf(stderr, "print_frustums: %s\n", error.c_str());
        return 2;
    }
    const Grid &grid = options.grid;
    for (int i = 1; i < argc; ++i) {
        for (int n = 1; n <= grid.columns * grid.rows; ++n) {
            const Frustum f = TileFrustum(std::strtof(argv[i], nullptr), grid, n);
            std::printf("glFrustum(left = %.16g, right = %.16g, bottom = %.16g, top = %.16g, "
                        "zNear = %.16g, zFar = %.16g)\n",
                        f.left, f.right, f.bottom, f.top, f.zNear, f.zFar);
        }
    }
}
