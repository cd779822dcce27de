// The wall on the monitors of one X screen: finding them (RandR 1.5), and
// making a tile's window cover its monitor.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>

#include "controls/controls.h"
#include "layout/monitors.h"
#include "layout/tiles.h"

namespace {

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

// The index the window manager knows the monitor by (a Xinerama screen), or -1.
long ManagerIndex(Display *display, const Monitor &m) {
    int count = 0;
    XineramaScreenInfo *screens = XineramaQueryScreens(display, &count);
    long index = -1;
    for (int i = 0; i < count && index < 0; ++i) {
        if (screens[i].x_org == m.x && screens[i].y_org == m.y && screens[i].width == m.width &&
            screens[i].height == m.height) {
            index = i;
        }
    }
    if (screens != nullptr) {
        XFree(screens);
    }
    return index;
}

bool Managed(Display *display, Window window) {
    const Atom state = XInternAtom(display, "WM_STATE", True);
    if (state == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const bool found = XGetWindowProperty(display, window, state, 0, 1, False, AnyPropertyType, &type,
                                          &format, &count, &after, &data) == Success &&
                       type != None;
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

} // namespace

bool TakeMonitorsOption(int *argc, char **argv, std::string *error) {
    bool wanted = false;
    const char *names = nullptr;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp(argv[i], "--monitors") == 0) {
            wanted = true;
            if (i + 1 < *argc && argv[i + 1][0] != '-') {
                names = argv[++i];
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    if (!wanted) {
        return true;
    }
    const char *name = ToolkitDisplay(*argc, argv);
    Display *display = XOpenDisplay(name);
    if (display == nullptr) {
        *error = std::string("cannot open X display \"") + (name != nullptr ? name : "") +
                 "\" to find its monitors";
        return false;
    }
    const bool chosen = ChooseMonitors(ListMonitors(display), names, TileMonitors, error);
    XCloseDisplay(display);
    CoverMonitors = chosen;
    return chosen;
}

namespace {

// Asks the window manager to add the full-screen state to the window (never to
// toggle it, as the toolkit does).
void RequestFullScreen(Display *display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // add
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
    event.xclient.data.l[3] = 1; // a normal application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
}

bool ManagerHoldsFullScreen(Display *display, Window window) {
    return HasAtom(display, window, "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN");
}

int Tries[6]; // requests sent for each tile since it last covered its monitor

// With no window manager the window already stands on its monitor, placed and
// sized there when it opened (or is put back there). A manager that can make
// a window full screen across given monitors is asked for the tile's monitor
// alone; another is asked for full screen where the window stands, on its
// monitor. A manager may drop a request about a window it has only just
// taken on, so the request is repeated until the manager holds the window
// full screen (a few seconds at most).
void CoverLater(int n) {
    glutSetWindow(*Tiles[n - 1]);
    Display *display = glXGetCurrentDisplay();
    const Window window = glXGetCurrentDrawable();
    if (ManagerHoldsFullScreen(display, window) || Tries[n - 1] >= 100) {
        return;
    }
    ++Tries[n - 1];
    if (Managed(display, window)) {
        const long index = ManagerIndex(display, TilePlace(n));
        if (index >= 0 && ManagerSupports("_NET_WM_FULLSCREEN_MONITORS")) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom(display, "_NET_WM_FULLSCREEN_MONITORS", False);
            event.xclient.format = 32;
            for (int i = 0; i < 4; ++i) {
                event.xclient.data.l[i] = index; // top, bottom, left, right
            }
            event.xclient.data.l[4] = 1; // a normal application
            XSendEvent(display, DefaultRootWindow(display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &event);
        }
        RequestFullScreen(display, window);
    }
    glutTimerFunc(50, CoverLater, n);
}

} // namespace

void CoverMonitor(int n) {
    glutSetWindow(*Tiles[n - 1]);
    if (!ManagerSupports("_NET_WM_STATE_FULLSCREEN")) {
        const Monitor m = TilePlace(n);
        glutPositionWindow(m.x, m.y);
        glutReshapeWindow(m.width, m.height);
        return;
    }
    Tries[n - 1] = 0;
    CoverLater(n);
}

bool FullScreenOnMonitor() {
    if (!CoverMonitors || !ManagerSupports("_NET_WM_STATE_FULLSCREEN")) {
        return false;
    }
    // The window is, or is about to be, in the manager's full-screen state,
    // which the toolkit does not know of: its request would toggle it off.
    RequestFullScreen(glXGetCurrentDisplay(), glXGetCurrentDrawable());
    return true;
}
