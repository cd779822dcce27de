// tilewall: one perspective view of two lit, turning cubes, split over six
// windows in three columns and two rows.
#include <GL/glut.h>

#include "controls/controls.h"
#include "wall/wall.h"

int main(int argc, char **argv) {
    if (HelpOrVersion(argc, argv, "tilewall",
                      "usage: tilewall [toolkit options, such as -display NAME]\n"
                      "       tilewall --help | --version\n"
                      "\n"
                      "Shows two lit, turning cubes on a display wall of six windows, three columns\n"
                      "by two rows, each its own tile of one perspective view.\n")) {
        return 0;
    }
    OpenWall(&argc, argv);
    glutMainLoop();
    return 0;
}
