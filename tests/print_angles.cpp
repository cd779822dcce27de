// print_angles N: the cube angles of the first N animation steps from the
// start, one line each ("x y z"), as the frame log writes them.
#include <cstdio>
#include <cstdlib>

#include "scene/animation.h"
#include "view/view_state.h"

int main(int argc, char **argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    ViewState state;
    for (long k = 0; k < count; ++k) {
        std::printf("%.9g %.9g %.9g\n", static_cast<double>(state.xrot), static_cast<double>(state.yrot),
                    static_cast<double>(state.zrot));
        state = Animate(state);
    }
}
