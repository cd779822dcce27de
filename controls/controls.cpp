// Character-key and special-key callbacks.
#include "controls/controls.h"

#include <GL/glut.h>
#include <cstdio>
#include <cstdlib>

#include "view/view_state.h"
#include "wall/tiles.h"

namespace {

const float AngleStep = 2.0f;    // degrees per "a" or "s"
const float MaxAngle = 178.0f;   // degrees, reached exactly from 90 by steps of 2
const float MinAngle = 3.0f;     // degrees
const float ObserverStep = 0.5f; // world units per "x" or "z"

const unsigned char Escape = 27;

} // namespace

void keyboard(unsigned char key, int x, int y) {
    (void)x;
    (void)y;
    switch (key) {
    case Escape:
        std::exit(0);
    case 'a':
        ViewAngle += AngleStep;
        if (ViewAngle > MaxAngle) {
            ViewAngle = MaxAngle;
        }
        break;
    case 's':
        ViewAngle -= AngleStep;
        if (ViewAngle < MinAngle) {
            ViewAngle = MinAngle;
        }
        break;
    case 'x':
        ObsX += ObserverStep;
        break;
    case 'z':
        ObsX -= ObserverStep;
        break;
    default:
        break;
    }
    // Flushed at once: whoever reads a pipe or a log sees each line as the key
    // is pressed, and none is lost if the process is killed.
    std::printf("Viewing angle %f\n", ViewAngle);
    std::fflush(stdout);
}

void arrow_keys(int key, int x, int y) {
    (void)x;
    (void)y;
    switch (key) {
    case GLUT_KEY_UP:
        glutFullScreen();
        break;
    case GLUT_KEY_DOWN:
        // The initial size only shapes windows created later, and the wall
        // creates none after start-up. What brings the window back is moving
        // and resizing it onto its own tile, which also ends full screen.
        glutInitWindowSize(700, 500);
        for (int n = 1; n <= 6; ++n) {
            if (glutGetWindow() == *Tiles[n - 1]) {
                glutPositionWindow(TileX(n), TileY(n));
                glutReshapeWindow(TileSize, TileSize);
            }
        }
        break;
    default:
        break;
    }
}
