// The window manager's side of the X screen (EWMH): what it offers and holds,
// and requests to it. Used only inside screen/; the rest of the wall sees no
// Xlib type (screen/screen.h).
#pragma once

#include <X11/Xlib.h>

#include "screen/monitors.h"

// Whether a window manager runs that offers this protocol atom in
// _NET_SUPPORTED; asked on the connection of the current rendering context.
bool ManagerSupports(const char *atom);
// Whether the window's atom-list property (such as _NET_WM_STATE) holds the atom.
bool HasAtom(Display *display, Window window, const char *property, const char *atom);
// Whether a window manager has taken the window on (it carries WM_STATE).
bool Managed(Display *display, Window window);
// The index the window manager knows the monitor by (a Xinerama screen), or -1.
long ManagerIndex(Display *display, const Monitor &m);

// Asks the manager to add the full-screen state to the window (never to toggle
// it, as the toolkit does).
void RequestFullScreen(Display *display, Window window);
// Asks the manager to make the window full screen across the one monitor it
// knows by this index (_NET_WM_FULLSCREEN_MONITORS).
void RequestFullScreenMonitor(Display *display, Window window, long index);
