// Special keys: Up and Down place the window that received the key on the X
// screen (screen/screen.h); other special keys do nothing.
#include "controls/controls.h"

#include <GL/glut.h>

#include "screen/screen.h"

void SpecialKey(int key, int window, const Monitor &place, bool covering) {
    switch (key) {
    case GLUT_KEY_UP:
        glutSetWindow(window);
        FullScreen(covering);
        break;
    case GLUT_KEY_DOWN:
        ReturnToTile(window, place, covering);
        break;
    default:
        break;
    }
}
