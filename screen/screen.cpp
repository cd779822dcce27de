// The wall's windows on the X screen: full screen, back onto the tile, and the
// screen's monitors (RandR 1.5) with a tile's window covering its own.
#include "screen/screen.h"

#include <GL/freeglut.h> // GLUT_FULL_SCREEN
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "screen/manager.h"
#include "screen/monitors.h"
#include "tiles/tiles.h"

namespace {

void (*Lost)() = nullptr;

int OnIOError(Display *) {
    Lost();
    return 0;
}

std::vector<Monitor> ListMonitors(Display *display) {
    std::vector<Monitor> all;
    int count = 0;
    XRRMonitorInfo *monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    for (int i = 0; i < count; ++i) {
        char *name = XGetAtomName(display, monitors[i].name);
        all.push_back({name != nullptr ? name : "", monitors[i].x, monitors[i].y, monitors[i].width,
                       monitors[i].height});
        XFree(name);
    }
    if (monitors != nullptr) {
        XRRFreeMonitors(monitors);
    }
    return all;
}

// Up on a tile that covers its monitor under a manager: the window is, or is
// about to be, in the manager's full-screen state, which the toolkit does not
// know of; its own request would toggle it off. Returns whether it was that case.
bool FullScreenOnMonitor() {
    if (!CoverMonitors || !ManagerSupports("_NET_WM_STATE_FULLSCREEN")) {
        return false;
    }
    RequestFullScreen(glXGetCurrentDisplay(), glXGetCurrentDrawable());
    return true;
}

// Moves and resizes tile n's window onto its start-up place and size. While
// the window is still full screen this waits for the toolkit to leave it:
// with no window manager, leaving restores the size the window had when it
// entered full screen, which would override the tile's size requested
// together with it.
void PlaceOnTile(int n) {
    glutSetWindow(TileWindow(n));
    if (glutGet(GLUT_FULL_SCREEN)) {
        glutTimerFunc(1, PlaceOnTile, n);
        return;
    }
    if (CoverMonitors) {
        CoverMonitor(n);
        return;
    }
    glutPositionWindow(TileX(n), TileY(n));
    glutReshapeWindow(Wall.width, Wall.height);
}

int Tries[MaxTiles]; // requests sent for each tile since it last covered its monitor

// With no window manager the window already stands on its monitor, placed and
// sized there when it opened (or is put back there). A manager that can make
// a window full screen across given monitors is asked for the tile's monitor
// alone; another is asked for full screen where the window stands, on its
// monitor. A manager may drop a request about a window it has only just
// taken on, so the request is repeated until the manager holds the window
// full screen (a few seconds at most).
void CoverLater(int n) {
    glutSetWindow(TileWindow(n));
    Display *display = glXGetCurrentDisplay();
    const Window window = glXGetCurrentDrawable();
    if (HasAtom(display, window, "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN") || Tries[n - 1] >= 100) {
        return;
    }
    ++Tries[n - 1];
    if (Managed(display, window)) {
        const long index = ManagerIndex(display, TilePlace(n));
        if (index >= 0 && ManagerSupports("_NET_WM_FULLSCREEN_MONITORS")) {
            RequestFullScreenMonitor(display, window, index);
        }
        RequestFullScreen(display, window);
    }
    glutTimerFunc(50, CoverLater, n);
}

} // namespace

const char *DisplayName(int argc, char **argv) {
    const char *name = std::getenv("DISPLAY");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-display") == 0) {
            name = argv[i + 1];
            break;
        }
    }
    return name != nullptr && *name != '\0' ? name : nullptr;
}

bool CanOpenDisplay(const char *name) {
    if (name == nullptr) {
        return false;
    }
    Display *display = XOpenDisplay(name);
    if (display == nullptr) {
        return false;
    }
    XCloseDisplay(display);
    return true;
}

bool ScreenSize(const char *name, int *width, int *height) {
    Display *display = name != nullptr ? XOpenDisplay(name) : nullptr;
    if (display == nullptr) {
        return false;
    }
    *width = DisplayWidth(display, DefaultScreen(display));
    *height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
    return true;
}

void WhenDisplayLost(void (*lost)()) {
    Lost = lost;
    XSetIOErrorHandler(OnIOError);
}

MonitorsFound FindMonitors(const char *name, const char *names, std::string *error) {
    Display *display = XOpenDisplay(name);
    if (display == nullptr) {
        *error = std::string("cannot open X display \"") + (name != nullptr ? name : "") +
                 "\" to find its monitors";
        return MonitorsFound::NoDisplay;
    }
    const bool chosen =
        ChooseMonitors(ListMonitors(display), names, Wall.columns, Wall.rows, &TileMonitors, error);
    XCloseDisplay(display);
    CoverMonitors = chosen;
    return chosen ? MonitorsFound::Chosen : MonitorsFound::WrongSetUp;
}

// The toolkit asks the window manager for the full-screen state. With
// no manager that offers it, the toolkit instead resizes the window to the
// screen but moves it by minus its start-up position, so tile 1 would end up
// at (0, -350); the move requested here runs right after that resize and puts
// the window in the screen's corner, on top of the other windows. The toolkit
// still records the window as full screen, so Down-arrow brings it back as
// usual; Down leaves the stacking as it is.
void FullScreen() {
    if (FullScreenOnMonitor()) {
        return;
    }
    const bool already = glutGet(GLUT_FULL_SCREEN);
    glutFullScreen();
    if (!ManagerSupports("_NET_WM_STATE_FULLSCREEN")) {
        if (!already) {
            glutPositionWindow(0, 0);
        }
        // Nothing else raises it: the tiles opened after it would cover it.
        glutPopWindow();
    }
}

void ReturnToTile(int n) {
    if (glutGet(GLUT_FULL_SCREEN)) {
        glutLeaveFullScreen();
    }
    PlaceOnTile(n);
}

void CoverMonitor(int n) {
    glutSetWindow(TileWindow(n));
    if (!ManagerSupports("_NET_WM_STATE_FULLSCREEN")) {
        const Monitor m = TilePlace(n);
        glutPositionWindow(m.x, m.y);
        glutReshapeWindow(m.width, m.height);
        return;
    }
    Tries[n - 1] = 0;
    CoverLater(n);
}
