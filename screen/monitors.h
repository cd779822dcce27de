// The monitors of one X screen, when the wall covers them (--monitors): tile
// n's window covers monitor n - 1 of the chosen ones instead of its start-up
// place. Pure.
#pragma once

#include <string>
#include <vector>

#include "tiles/tiles.h"

struct Monitor {
    std::string name;
    int x, y, width, height; // on the screen, y downward
};

// Where tile n opens and where Down puts it back: its monitor, if the tiles
// cover monitors (one per tile, in tile order), or its start-up place and size.
Monitor TilePlace(const Grid &grid, const std::vector<Monitor> &monitors, int n);

// Picks columns x rows of the screen's monitors in tile order. With names
// (one per tile, by commas), those monitors in that order. Without, the
// monitors that contain no other monitor, which must be one per tile: the
// lowest row of `columns`, left to right, then the row above, and so on. On
// a wrong set-up returns false and says why.
bool ChooseMonitors(const std::vector<Monitor> &all, const char *names, int columns, int rows,
                    std::vector<Monitor> *chosen, std::string *error);

// The monitors that contain no other, in the order that --monitors without
// names gives them to the tiles: the lowest first (by their bottom edges),
// those as low left to right.
std::vector<Monitor> ListedMonitors(const std::vector<Monitor> &all);

// When the tiles fill monitors or screens of these sizes and no tile size was
// given: the size that the picture's shape is made from, if all agree. If they
// differ, the shape is only wrong if asked for (bezels or the wall's aspect):
// then returns false and says to give the tile size.
bool ShapeFromScreens(const std::vector<Monitor> &screens, bool shapeAsked, Grid *wall, std::string *error);
