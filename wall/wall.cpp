// Start-up of the wall and its refresh cycle.
//
// The windows are requested edge to edge: on the default wall columns at
// x = 0, 250, 500, the top row (tiles 4-6) at y = 100 and the bottom row
// (tiles 1-3) one tile lower. The idle pass is not paced: it reloads every
// tile's projection and asks for every redraw as often as the toolkit calls
// it, which keeps the cubes turning.
#include "wall/wall.h"

#include <GL/glut.h>

#include "camera/camera.h"
#include "controls/controls.h"
#include "scene/scene.h"
#include "screen/monitors.h"
#include "screen/screen.h"
#include "tiles/tiles.h"

void OpenWall(int *argc, char **argv) {
    glutInit(argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);

    for (int n = 1; n <= TileCount(); ++n) {
        const Monitor place = TilePlace(n);
        glutInitWindowPosition(place.x, place.y);
        glutInitWindowSize(place.width, place.height);
        TileWindow(n) = glutCreateWindow(TileTitle(n).c_str());
    }

    // Only once every identifier is stored, so no callback can meet an unset one.
    for (int n = 1; n <= TileCount(); ++n) {
        glutSetWindow(TileWindow(n));
        InitCallbacks();
        init();
        if (CoverMonitors) {
            CoverMonitor(n);
        }
    }

    glutIdleFunc(RefreshAll);
}

void InitCallbacks() {
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);
    glutSpecialFunc(arrow_keys);
}

void RefreshAll() {
    for (int n = 1; n <= TileCount(); ++n) {
        glutSetWindow(TileWindow(n));
        SetViewFrustum();
        glutPostRedisplay();
    }
}
