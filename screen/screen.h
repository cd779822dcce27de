// The wall's windows on the X screen: which display the toolkit opens, full
// screen with and without a window manager, back onto the tile, and covering
// the screen's monitors (RandR 1.5; the choice itself is screen/monitors.h).
// All of it acts on the toolkit's current window and its connection.
#pragma once

#include <string>
#include <vector>

#include "screen/monitors.h"

// The display the toolkit will open: its -display argument, else DISPLAY;
// null when that is not set or empty.
const char *DisplayName(int argc, char **argv);
// Whether that display can be opened now (a connection of its own, closed again).
bool CanOpenDisplay(const char *name);
// The size of the display's default screen in pixels; false if it cannot be opened.
bool ScreenSize(const char *name, int *width, int *height);
// After the toolkit has opened its display: lost() runs if the connection breaks.
void WhenDisplayLost(void (*lost)());

// Picks the grid's monitors on the display (names: one per tile by commas, or
// null for all by position), in tile order. Otherwise says why: the display
// cannot be opened, or the set-up is wrong.
// The display's monitors as ListedMonitors gives them; false, and why, if
// the display cannot be opened.
bool DisplayMonitors(const char *display, std::vector<Monitor> *listed, std::string *error);
enum class MonitorsFound { Chosen, NoDisplay, WrongSetUp };
MonitorsFound FindMonitors(const char *display, const char *names, const Grid &grid,
                           std::vector<Monitor> *chosen, std::string *error);

// A key held down repeats as presses alone, without the release X otherwise
// sends before each repeat, so that "pressed again" means a new press (X's
// detectable auto-repeat, for the toolkit's connection). A context must be
// current.
void HeldKeysRepeatWithoutReleases();

// Up: the current window full screen, from the screen's corner; covering
// says whether the tiles cover monitors.
void FullScreen(bool covering);
// Down: the window back on its place and size, or covering that monitor.
void ReturnToTile(int window, const Monitor &place, bool cover);
// The window covers the monitor, and keeps covering it after a Down.
void CoverMonitor(int window, const Monitor &monitor);
