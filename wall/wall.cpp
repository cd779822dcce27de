// Start-up of the wall and its refresh cycle.
//
// The six windows are requested edge to edge: columns at x = 0, 250, 500, the
// top row (tiles 4-6) at y = 100 and the bottom row (tiles 1-3) one tile lower.
// The idle pass is not paced: it reloads every tile's projection and asks for
// six redraws as often as the toolkit calls it, which keeps the cubes turning.
#include "wall/tiles.h"

#include <GL/glut.h>

#include "camera/camera.h"
#include "scene/scene.h"

namespace {

const int TileSize = 250; // width, height and spacing of the tile windows, pixels
const int TopRowY = 100;  // screen y of the top row, pixels from the top

} // namespace

void OpenWall(int *argc, char **argv) {
    glutInit(argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);

    for (int n = 0; n < 6; ++n) {
        const int column = n % 3;
        const int row = n / 3; // 0 is the bottom row
        char title[] = "VEQ - Janela ?";
        title[sizeof title - 2] = static_cast<char>('1' + n);

        glutInitWindowPosition(TileSize * column, TopRowY + TileSize * (1 - row));
        glutInitWindowSize(TileSize, TileSize);
        *Tiles[n] = glutCreateWindow(title);
    }

    // Only once every identifier is stored, so no callback can meet an unset one.
    for (int *tile : Tiles) {
        glutSetWindow(*tile);
        InitCallbacks();
        init();
    }

    glutIdleFunc(RefreshAll);
}

void InitCallbacks() {
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
}

void init() {
    glShadeModel(GL_SMOOTH);
    glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
    glEnable(GL_DEPTH_TEST);
}

void RefreshAll() {
    for (int *tile : Tiles) {
        glutSetWindow(*tile);
        SetViewFrustum();
        glutPostRedisplay();
    }
}
