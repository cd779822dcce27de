// tilewall: one perspective view of two lit, turning cubes, split over six
// windows in three columns and two rows.
#include <GL/glut.h>

#include "wall/wall.h"

int main(int argc, char **argv) {
    OpenWall(&argc, argv);
    glutMainLoop();
    return 0;
}
