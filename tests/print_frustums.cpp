// print_frustums ANGLE...: the six tiles' glFrustum calls at each field of
// view, tile 1 to 6, one line each, written as apitrace dumps them.
#include <cstdio>
#include <cstdlib>

#include "camera/frustum.h"

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        for (const Frustum &f : TileFrustums(std::strtof(argv[i], nullptr))) {
            std::printf("glFrustum(left = %.16g, right = %.16g, bottom = %.16g, top = %.16g, "
                        "zNear = %.16g, zFar = %.16g)\n",
                        f.left, f.right, f.bottom, f.top, f.zNear, f.zFar);
        }
    }
}
