// Keyboard controls of the wall. Both callbacks are registered for every tile
// window, so a key acts the same in whichever window has the focus; they only
// change the view state, which the next refresh pass carries to all six.
//
//   a / s    widen / narrow the field of view by 2 degrees, within 3 to 178
//   x / z    move the observer 0.5 to its right / left
//   Escape   quit (exit status 0)
//   Up       make the window that received it full screen
//   Down     put that window back on its tile: start-up position, 250 x 250
//
// Every character key but Escape prints "Viewing angle %f" on standard output.
#pragma once

#include <X11/Xlib.h>

#include <string>

void keyboard(unsigned char key, int x, int y); // character keys; x, y ignored
void arrow_keys(int key, int x, int y);         // special keys; x, y ignored

const unsigned char Escape = 27;  // the key that ends the wall
void ApplyKey(unsigned char key); // a character key's change to the view state (none for Escape)
void PrintViewAngle();            // the line "Viewing angle %f", flushed at once
void FullScreen();                // the current window full screen, from the screen's corner

// --help and --version: if the command line holds either, prints the usage
// (the synopsis, what the program does, then the keys) or "PROGRAM VERSION"
// on standard output and returns true; the caller then exits 0.
bool HelpOrVersion(int argc, char **argv, const char *program, const char *usage);

// Whether a window manager runs that offers this protocol atom in _NET_SUPPORTED.
bool ManagerSupports(const char *atom);
// Whether the window's atom-list property (such as _NET_WM_STATE) holds the atom.
bool HasAtom(Display *display, Window window, const char *property, const char *atom);
// The display the toolkit will open: its -display argument, else DISPLAY.
const char *ToolkitDisplay(int argc, char **argv);

// Takes "--monitors [NAME1,...,NAME6]" out of the command line and, if it was
// there, picks the tiles' monitors on the display the toolkit will open (see
// layout/monitors.h). Returns false, and why, on a wrong set-up.
bool TakeMonitorsOption(int *argc, char **argv, std::string *error);
void CoverMonitor(int n);   // the current window, tile n's, covers its monitor
bool FullScreenOnMonitor(); // Up on a tile covering its monitor under a manager: done if true
