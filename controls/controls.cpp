// Character-key and special-key callbacks.
#include "controls/controls.h"

#include <GL/freeglut.h> // GLUT_FULL_SCREEN
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "layout/monitors.h"
#include "layout/tiles.h"
#include "view/view_state.h"

namespace {

const float AngleStep = 2.0f;    // degrees per "a" or "s"
const float MaxAngle = 178.0f;   // degrees, reached exactly from 90 by steps of 2
const float MinAngle = 3.0f;     // degrees
const float ObserverStep = 0.5f; // world units per "x" or "z"

} // namespace

bool HasAtom(Display *display, Window window, const char *property, const char *name) {
    const Atom list = XInternAtom(display, property, True);
    const Atom wanted = XInternAtom(display, name, True);
    if (list == None || wanted == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, list, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        const Atom *atoms = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < count && !found; ++i) {
            found = atoms[i] == wanted;
        }
        XFree(data);
    }
    return found;
}

// Asked on the toolkit's own connection, that of the current rendering context.
bool ManagerSupports(const char *name) {
    Display *display = glXGetCurrentDisplay();
    return display != nullptr && HasAtom(display, DefaultRootWindow(display), "_NET_SUPPORTED", name);
}

const char *ToolkitDisplay(int argc, char **argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-display") == 0) {
            return argv[i + 1];
        }
    }
    return std::getenv("DISPLAY");
}

namespace {

// Moves and resizes tile n's window onto its start-up place and size. While
// the window is still full screen this waits for the toolkit to leave it:
// with no window manager, leaving restores the size the window had when it
// entered full screen, which would override the tile's size requested
// together with it.
void ReturnToTile(int n) {
    glutSetWindow(*Tiles[n - 1]);
    if (glutGet(GLUT_FULL_SCREEN)) {
        glutTimerFunc(1, ReturnToTile, n);
        return;
    }
    if (CoverMonitors) {
        CoverMonitor(n);
        return;
    }
    glutPositionWindow(TileX(n), TileY(n));
    glutReshapeWindow(TileSize, TileSize);
}

} // namespace

// The toolkit asks the window manager for the full-screen state. With
// no manager that offers it, the toolkit instead resizes the window to the
// screen but moves it by minus its start-up position, so tile 1 would end up
// at (0, -350); the move requested here runs right after that resize and puts
// the window in the screen's corner. The toolkit still records the window as
// full screen, so Down-arrow brings it back as usual.
void FullScreen() {
    if (FullScreenOnMonitor()) {
        return;
    }
    const bool already = glutGet(GLUT_FULL_SCREEN);
    glutFullScreen();
    if (!already && !ManagerSupports("_NET_WM_STATE_FULLSCREEN")) {
        glutPositionWindow(0, 0);
    }
}

void ApplyKey(unsigned char key) {
    switch (key) {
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
}

void PrintViewAngle() {
    // Flushed at once: whoever reads a pipe or a log sees each line as the key
    // is pressed, and none is lost if the process is killed.
    std::printf("Viewing angle %f\n", ViewAngle);
    std::fflush(stdout);
}

void keyboard(unsigned char key, int x, int y) {
    (void)x;
    (void)y;
    if (key == Escape) {
        std::exit(0);
    }
    ApplyKey(key);
    PrintViewAngle();
}

void arrow_keys(int key, int x, int y) {
    (void)x;
    (void)y;
    switch (key) {
    case GLUT_KEY_UP:
        FullScreen();
        break;
    case GLUT_KEY_DOWN:
        // The initial size only shapes windows created later, and the wall
        // creates none after start-up. What brings the window back is moving
        // and resizing it onto its own tile.
        glutInitWindowSize(700, 500);
        for (int n = 1; n <= 6; ++n) {
            if (glutGetWindow() == *Tiles[n - 1]) {
                if (glutGet(GLUT_FULL_SCREEN)) {
                    glutLeaveFullScreen();
                }
                ReturnToTile(n);
            }
        }
        break;
    default:
        break;
    }
}

bool HelpOrVersion(int argc, char **argv, const char *program, const char *usage) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", program, TILEWALL_VERSION);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("%s"
                        "\n"
                        "Keys, in any of the wall's windows:\n"
                        "  a       widen the field of view by 2 degrees, up to 178\n"
                        "  s       narrow it by 2 degrees, down to 3\n"
                        "  x       move the observer 0.5 to its right\n"
                        "  z       move the observer 0.5 to its left\n"
                        "  Up      make this window full screen\n"
                        "  Down    put this window back on its tile\n"
                        "  Escape  quit, exit status 0\n"
                        "Every character key but Escape prints \"Viewing angle\" and the field of view.\n",
                        usage);
            return true;
        }
    }
    return false;
}
