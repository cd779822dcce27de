// tilewall: one perspective view of two lit, turning cubes, split over six
// windows in three columns and two rows.
#include <GL/glut.h>

#include <cstdio>
#include <string>

#include "options/options.h"
#include "screen/screen.h"
#include "wall/wall.h"

namespace {

const char About[] = "Shows two lit, turning cubes on a display wall of six windows, three columns\n"
                     "by two rows, each its own tile of one perspective view. With --monitors\n"
                     "tile n covers monitor n of the X screen: the named ones, or the six that contain\n"
                     "no other, the lower row of three first, left to right.\n";

} // namespace

int main(int argc, char **argv) {
    Options options;
    std::string error;
    if (!ReadOptions(SingleWall, &argc, argv, &options, &error)) {
        std::fprintf(stderr, "tilewall: %s\n", error.c_str());
        return 2;
    }
    if (options.version) {
        std::fputs(Version("tilewall").c_str(), stdout);
        return 0;
    }
    if (options.help) {
        std::fputs(Help(SingleWall, "tilewall", "tilewall", About).c_str(), stdout);
        return 0;
    }
    if (options.monitors && !FindMonitors(DisplayName(argc, argv), options.monitorNames, &error)) {
        std::fprintf(stderr, "tilewall: %s\n", error.c_str());
        return 2;
    }
    OpenWall(&argc, argv);
    glutMainLoop();
    return 0;
}
