// Special keys: Up and Down place the window that received the key on the X
// screen (screen/screen.h); Home, End, PageUp, PageDown, F1 to F9 (with
// Shift or without) are events of the pass; other special keys do nothing.
#include "controls/controls.h"

#include <GL/glut.h>

#include "screen/screen.h"

bool SpecialEvent(int key, bool shift, Event *event) {
    if (key >= GLUT_KEY_F1 && key < GLUT_KEY_F1 + ViewSlots) {
        *event = Plain(shift ? EventKind::Keep : EventKind::Go);
        event->key = static_cast<unsigned char>(key - GLUT_KEY_F1 + 1);
        return true;
    }
    switch (key) {
    case GLUT_KEY_F9:
        *event = Plain(EventKind::Tour);
        event->key = shift ? 1 : 0;
        return true;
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
