// The wall's windows on the X screen: full screen, back onto the tile, and the
// screen's monitors (RandR 1.5) with a tile's window covering its own.
#include "screen/screen.h"

#include <GL/freeglut.h> // GLUT_FULL_SCREEN
#include <GL/glx.h>
#include <X11/XKBlib.h>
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

// Where each window goes back to, by its toolkit identifier, and how many
// requests to cover its monitor were sent since it last covered it; kept
// for the timers below, which the toolkit hands nothing but an int.
struct Placing {
    Monitor place;
    bool cover = false; // the place is a monitor to cover
    int tries = 0;
};
const int MaxWindows = MaxTiles + 64;
Placing Places[MaxWindows];

Placing *PlacingOf(int window) {
    return window > 0 && window < MaxWindows ? &Places[window] : nullptr;
}

// Notes where the window goes back to, and makes it current; null for an
// identifier out of range.
Placing *Remember(int window, const Monitor &place, bool cover) {
    Placing *placing = PlacingOf(window);
    if (placing != nullptr) {
        placing->place = place;
        placing->cover = cover;
        glutSetWindow(window);
    }
    return placing;
}

// Up on a tile that covers its monitor under a manager: the window is, or is
// about to be, in the manager's full-screen state, which the toolkit does not
// know of; its own request would toggle it off. Returns whether it was that case.
bool FullScreenOnMonitor(bool covering) {
    if (!covering || !ManagerSupports("_NET_WM_STATE_FULLSCREEN")) {
        return false;
    }
    RequestFullScreen(glXGetCurrentDisplay(), glXGetCurrentDrawable());
    return true;
}

void CoverLater(int window);

// Moves and resizes the window onto its place and size. While the window is
// still full screen this waits for the toolkit to leave it: with no window
// manager, leaving restores the size the window had when it entered full
// screen, which would override the tile's size requested together with it.
void PlaceOnTile(int window) {
    const Placing *placing = PlacingOf(window);
    if (placing == nullptr) {
        return;
    }
    glutSetWindow(window);
    if (glutGet(GLUT_FULL_SCREEN)) {
        glutTimerFunc(1, PlaceOnTile, window);
        return;
    }
    if (placing->cover) {
        CoverMonitor(window, placing->place);
        return;
    }
    glutPositionWindow(placing->place.x, placing->place.y);
    glutReshapeWindow(placing->place.width, placing->place.height);
}

// With no window manager the window already stands on its monitor, placed and
// sized there when it opened (or is put back there). A manager that can make
// a window full screen across given monitors is asked for the tile's monitor
// alone; another is asked for full screen where the window stands, on its
// monitor. A manager may drop a request about a window it has only just
// taken on, so the request is repeated until the manager holds the window
// full screen (a few seconds at most).
void CoverLater(int id) {
    Placing *placing = PlacingOf(id);
    glutSetWindow(id);
    Display *display = glXGetCurrentDisplay();
    const Window window = glXGetCurrentDrawable();
    if (HasAtom(display, window, "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN") || placing->tries >= 100) {
        return;
    }
    ++placing->tries;
    if (Managed(display, window)) {
        const long index = ManagerIndex(display, placing->place);
        if (index >= 0 && ManagerSupports("_NET_WM_FULLSCREEN_MONITORS")) {
            RequestFullScreenMonitor(display, window, index);
        }
        RequestFullScreen(display, window);
    }
    glutTimerFunc(50, CoverLater, id);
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

bool DisplayMonitors(const char *name, std::vector<Monitor> *listed, std::string *error) {
    Display *display = XOpenDisplay(name);
    if (display == nullptr) {
        *error = std::string("cannot open X display \"") + (name != nullptr ? name : "") +
                 "\" to find its monitors";
        return false;
    }
    *listed = ListedMonitors(ListMonitors(display));
    XCloseDisplay(display);
    return true;
}

MonitorsFound FindMonitors(const char *name, const char *names, const Grid &grid,
                           std::vector<Monitor> *chosen, std::string *error) {
    Display *display = XOpenDisplay(name);
    if (display == nullptr) {
        *error = std::string("cannot open X display \"") + (name != nullptr ? name : "") +
                 "\" to find its monitors";
        return MonitorsFound::NoDisplay;
    }
    const bool right = ChooseMonitors(ListMonitors(display), names, grid.columns, grid.rows, chosen, error);
    XCloseDisplay(display);
    if (!right) {
        chosen->clear();
    }
    return right ? MonitorsFound::Chosen : MonitorsFound::WrongSetUp;
}

// The toolkit asks the window manager for the full-screen state. With
// no manager that offers it, the toolkit instead resizes the window to the
// screen but moves it by minus its start-up position, so tile 1 would end up
// at (0, -350); the move requested here runs right after that resize and puts
// the window in the screen's corner, on top of the other windows. The toolkit
// still records the window as full screen, so Down-arrow brings it back as
// usual; Down leaves the stacking as it is.
void HeldKeysRepeatWithoutReleases() {
    if (Display *display = glXGetCurrentDisplay()) {
        Bool supported = False;
        XkbSetDetectableAutoRepeat(display, True, &supported);
    }
}

void FullScreen(bool covering) {
    if (FullScreenOnMonitor(covering)) {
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

void ReturnToTile(int window, const Monitor &place, bool cover) {
    if (Remember(window, place, cover) == nullptr) {
        return;
    }
    if (glutGet(GLUT_FULL_SCREEN)) {
        glutLeaveFullScreen();
    }
    PlaceOnTile(window);
}

void CoverMonitor(int window, const Monitor &monitor) {
    Placing *placing = Remember(window, monitor, true);
    if (placing == nullptr) {
        return;
    }
    if (!ManagerSupports("_NET_WM_STATE_FULLSCREEN")) {
        glutPositionWindow(monitor.x, monitor.y);
        glutReshapeWindow(monitor.width, monitor.height);
        return;
    }
    placing->tries = 0;
    CoverLater(window);
}
