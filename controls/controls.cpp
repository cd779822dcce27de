// Special-key callback: Up and Down place the window that received the key on
// the X screen (screen/screen.h); other special keys do nothing.
#include "controls/controls.h"

#include <GL/glut.h>

#include "screen/screen.h"
#include "tiles/tiles.h"

void arrow_keys(int key, int x, int y) {
    (void)x;
    (void)y;
    switch (key) {
    case GLUT_KEY_UP:
        FullScreen();
        break;
    case GLUT_KEY_DOWN:
        if (const int n = TileOf(glutGetWindow())) {
            ReturnToTile(n);
        }
        break;
    default:
        break;
    }
}
