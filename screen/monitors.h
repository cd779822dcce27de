// The monitors of one X screen, when the wall covers them (--monitors): tile
// n's window covers TileMonitors[n - 1] instead of its start-up place.
#pragma once

#include <string>
#include <vector>

struct Monitor {
    std::string name;
    int x, y, width, height; // on the screen, y downward
};

extern bool CoverMonitors;      // set once at start-up, before any window opens
extern Monitor TileMonitors[6]; // tile order; meaningful only with CoverMonitors

// Where tile n (1 to 6) opens and where Down puts it back: its monitor, or
// its start-up place and size.
Monitor TilePlace(int n);

// Picks six of the screen's monitors in tile order. With names (six, by
// commas), those monitors in that order. Without, the monitors that contain
// no other monitor, which must be six: the lower row of three, left to right,
// then the upper row. Pure; on a wrong set-up returns false and says why.
bool ChooseMonitors(const std::vector<Monitor> &all, const char *names, Monitor chosen[6],
                    std::string *error);
