// tilewall: one perspective view of two lit, turning cubes, split over six
// windows in three columns and two rows.
#include <GL/glut.h>

#include <cstdio>
#include <string>

#include "controls/controls.h"
#include "wall/wall.h"

int main(int argc, char **argv) {
    if (HelpOrVersion(
            argc, argv, "tilewall",
            "usage: tilewall [--monitors [NAME1,...,NAME6]] [toolkit options, such as -display NAME]\n"
            "       tilewall --help | --version\n"
            "\n"
            "Shows two lit, turning cubes on a display wall of six windows, three columns\n"
            "by two rows, each its own tile of one perspective view. With --monitors\n"
            "tile n covers monitor n of the X screen: the named ones, or the six that contain\n"
            "no other, the lower row of three first, left to right.\n")) {
        return 0;
    }
    std::string error;
    if (!TakeMonitorsOption(&argc, argv, &error)) {
        std::fprintf(stderr, "tilewall: %s\n", error.c_str());
        return 2;
    }
    OpenWall(&argc, argv);
    glutMainLoop();
    return 0;
}
