// The window manager's protocol (EWMH): its atoms and requests, on the toolkit's connection.
#include "screen/manager.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xinerama.h>

namespace {

// Sends the message to the root window, with the two substructure masks by which a window manager
// receives such requests; the window it is about travels inside the event. Nothing comes back, so
// a caller learns the outcome by reading the window's properties, as with HasAtom.
void SendToManager(Display *display, Window window, const char *message, const long data[5]) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i) {
        event.xclient.data.l[i] = data[i];
    }
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

} // namespace

bool HasAtom(Display *display, Window window, const char *property, const char *name) {
    // With True the atom is looked up but not created. A name nobody has interned gives None, and
    // then no property can hold it, so the answer is false without reading the window.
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
    // Reads at most 4096 atoms from the start of the property. If the property is missing or is
    // not a list of atoms, the call still succeeds but count is 0, and the loop finds nothing.
    if (XGetWindowProperty(display, window, list, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        // Xlib hands back 32-bit items as an array of long, also where long has 64 bits, which is
        // why the data can be read as Atom.
        const Atom *atoms = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < count && !found; ++i) {
            found = atoms[i] == wanted;
        }
        XFree(data);
    }
    return found;
}

bool ManagerSupports(const char *name) {
    Display *display = glXGetCurrentDisplay();
    return display != nullptr && HasAtom(display, DefaultRootWindow(display), "_NET_SUPPORTED", name);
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
    // Any type is accepted, because only the property's presence matters: type stays None when the
    // window does not have it.
    const bool found = XGetWindowProperty(display, window, state, 0, 1, False, AnyPropertyType, &type,
                                          &format, &count, &after, &data) == Success &&
                       type != None;
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

// Position and size must both match exactly. Of several screens with the same rectangle the first
// one's index is returned.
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

void RequestFullScreen(Display *display, Window window) {
    const long add = 1, normalApplication = 1;
    // The 0 in third place says that no second state changes along with full screen.
    const long data[5] = {add, static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False)), 0,
                          normalApplication, 0};
    SendToManager(display, window, "_NET_WM_STATE", data);
    // Pushes the request out now, together with anything still buffered on this connection, such
    // as a RequestFullScreenMonitor made just before, which does not flush by itself.
    XFlush(display);
}

void RequestFullScreenMonitor(Display *display, Window window, long index) {
    const long normalApplication = 1;
    const long data[5] = {index, index, index, index, normalApplication}; // top, bottom, left, right
    SendToManager(display, window, "_NET_WM_FULLSCREEN_MONITORS", data);
}
