// The wall's windows on the X screen: which display the toolkit opens, full
// screen with and without a window manager, back onto the tile, and covering
// the screen's monitors (RandR 1.5; the choice itself is screen/monitors.h).
// All of it acts on the toolkit's current window and its connection.
#pragma once

#include <string>

// The display the toolkit will open: its -display argument, else DISPLAY;
// null when that is not set or empty.
const char *DisplayName(int argc, char **argv);
// Whether that display can be opened now (a connection of its own, closed again).
bool CanOpenDisplay(const char *name);
// The size of the display's default screen in pixels; false if it cannot be opened.
bool ScreenSize(const char *name, int *width, int *height);
// After the toolkit has opened its display: lost() runs if the connection breaks.
void WhenDisplayLost(void (*lost)());

// Picks the tiles' monitors on the display (names: one per tile by commas, or
// null for all by position) and has every tile cover its own from then on
// (CoverMonitors). Otherwise says why: the display cannot be opened, or the
// set-up is wrong.
enum class MonitorsFound { Chosen, NoDisplay, WrongSetUp };
MonitorsFound FindMonitors(const char *display, const char *names, std::string *error);

void FullScreen();        // Up: the current window full screen, from the screen's corner
void ReturnToTile(int n); // Down: the current window, tile n's, back on its place and size
void CoverMonitor(int n); // tile n's window covers its monitor
