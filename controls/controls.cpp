// Special keys: Up and Down place the window that received the key on the X
// screen (screen/screen.h); Home, End, PageUp and PageDown are events of the
// pass; other special keys do nothing.
#include "controls/controls.h"

#include <GL/glut.h>

#include "screen/screen.h"

bool SpecialEvent(int key, Event *event) {
    switch (key) {
    case GLUT_KEY_HOME:
        *event = Plain(EventKind::Reset);
        return true;
    case GLUT_KEY_END:
        *event = Plain(EventKind::Pause);
        return true;
    case GLUT_KEY_PAGE_UP:
    case GLUT_KEY_PAGE_DOWN:
        *event = Plain(EventKind::Closer);
        event->notches = key == GLUT_KEY_PAGE_UP ? 1 : -1;
        return true;
    default:
        return false;
    }
}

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
