// Which monitor each tile covers.
#include "screen/monitors.h"

#include "text/names.h"
#include "tiles/tiles.h"

#include <algorithm>
#include <cstdio>

namespace {

// Maps tiles, numbered from 1, to rectangles on the screen, working only on the values passed in.
// Both ListedMonitors and the nameless path of ChooseMonitors first drop the monitors that span
// others, through Innermost and this test, in which edges may coincide; names given to
// ChooseMonitors are looked up among all monitors instead. The chosen list then feeds TilePlace,
// which falls back to the grid's own places when the list is empty. ShapeFromScreens is separate:
// it takes the picture's shape from screens of one size.
bool Contains(const Monitor &outer, const Monitor &inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

std::string Describe(const std::vector<Monitor> &all) {
    std::string text;
    for (const Monitor &m : all) {
        char line[256];
        // Gives lines such as "low-left 400x400+0+400", size before position; snprintf cuts an
        // entry that would overflow the buffer.
        std::snprintf(line, sizeof line, "\n  %s %dx%d+%d+%d", ShownName(m.name).c_str(), m.width, m.height,
                      m.x, m.y);
        text += line;
    }
    return text.empty() ? " none" : text;
}

// The monitors that contain no other: one defined to span others is left out.
std::vector<Monitor> Innermost(const std::vector<Monitor> &all) {
    std::vector<Monitor> single;
    for (size_t i = 0; i < all.size(); ++i) {
        bool spans = false;
        for (size_t j = 0; j < all.size() && !spans; ++j) {
            // A monitor contains itself, hence j != i. The result keeps the order of the input.
            spans = j != i && Contains(all[i], all[j]);
        }
        if (!spans) {
            single.push_back(all[i]);
        }
    }
    return single;
}

} // namespace

Monitor TilePlace(const Grid &grid, const std::vector<Monitor> &monitors, int n) {
    if (!monitors.empty()) {
        // n counts from 1, and a list that is not empty must hold a monitor for every tile.
        return monitors[n - 1];
    }
    return {"", TileX(grid, n), TileY(grid, n), TileWidth(grid, n), TileHeight(grid, n)};
}

std::vector<Monitor> ListedMonitors(const std::vector<Monitor> &all) {
    std::vector<Monitor> single = Innermost(all);
    std::stable_sort(single.begin(), single.end(), [](const Monitor &a, const Monitor &b) {
        const int lowA = a.y + a.height, lowB = b.y + b.height;
        // Bottom edges are compared exactly, so one pixel of difference outranks x. Monitors equal
        // in both keep their input order, as the sort is stable.
        return lowA != lowB ? lowA > lowB : a.x < b.x;
    });
    return single;
}

bool ChooseMonitors(const std::vector<Monitor> &all, const char *names, int columns, int rows,
                    std::vector<Monitor> *chosen, std::string *error) {
    const size_t tiles = static_cast<size_t>(columns) * rows;
    const std::string count = InWords(columns * rows);
    chosen->clear();
    if (names != nullptr) {
        std::vector<std::string> wanted;
        std::string name;
        for (const char *c = names;; ++c) {
            // The terminator closes a name just as a comma does, so the last one is stored too.
            // Empty names are kept: "a,,b" gives three and "" gives one, and spaces stay part of a
            // name.
            if (*c == ',' || *c == '\0') {
                wanted.push_back(name);
                name.clear();
                if (*c == '\0') {
                    break;
                }
            } else {
                name += *c;
            }
        }
        const std::string monitors = "; the screen's monitors are:" + Describe(all);
        // Checked first, since the loop below indexes wanted by tile.
        if (wanted.size() != tiles) {
            *error = "--monitors takes " + count + " monitor names, one per tile, not " +
                     std::to_string(wanted.size()) + monitors;
            return false;
        }
        for (size_t n = 0; n < tiles; ++n) {
            // Comes before the test for repeats, or two empty names would be reported as one
            // monitor named twice.
            if (wanted[n].empty()) {
                *error =
                    "monitor name " + std::to_string(n + 1) + " of the " + count + " is empty" + monitors;
                return false;
            }
            if (std::count(wanted.begin(), wanted.end(), wanted[n]) > 1) {
                *error = "monitor " + ShownName(wanted[n]) + " is named twice" + monitors;
                return false;
            }
            auto found =
                std::find_if(all.begin(), all.end(), [&](const Monitor &m) { return m.name == wanted[n]; });
            if (found == all.end()) {
                *error = "there is no monitor " + ShownName(wanted[n]) + monitors;
                // chosen still holds the monitors found for earlier tiles; a caller must not use
                // it after false.
                return false;
            }
            chosen->push_back(*found);
        }
        return true;
    }

    std::vector<Monitor> single = Innermost(all);
    // An exact match also keeps the row slices below within the vector.
    if (single.size() != tiles) {
        *error = "the wall needs " + count + " monitors, one per tile, and this screen has " +
                 std::to_string(single.size()) + " that contain no other:" + Describe(single);
        return false;
    }
    // By height on the screen: the lowest `columns` are the first row of
    // tiles, the next ones the row above; each row left to right.
    std::sort(single.begin(), single.end(),
              [](const Monitor &a, const Monitor &b) { return 2 * a.y + a.height > 2 * b.y + b.height; });
    // The sort above compares twice the centre's height, which avoids halves: 400 high at y 400
    // gives 1200, at y 0 gives 400. With three columns, row 0 then sorts positions 0 to 2 by x and
    // row 1 positions 3 to 5, so a row's monitors need not line up exactly.
    for (int row = 0; row < rows; ++row) {
        std::sort(single.begin() + columns * row, single.begin() + columns * (row + 1),
                  [](const Monitor &a, const Monitor &b) { return a.x < b.x; });
    }
    *chosen = single;
    return true;
}

bool ShapeFromScreens(const std::vector<Monitor> &screens, bool shapeAsked, Grid *wall, std::string *error) {
    for (const Monitor &s : screens) {
        if (s.width != screens[0].width || s.height != screens[0].height) {
            // Differing sizes are no error here, and the wall's shape keeps the values it came
            // with.
            if (!shapeAsked) {
                return true;
            }
            *error = "the tiles' screens differ in size (" + std::to_string(screens[0].width) + "x" +
                     std::to_string(screens[0].height) + " and " + std::to_string(s.width) + "x" +
                     std::to_string(s.height) +
                     "): give --tile-size WxH, the size that --bezel and --aspect take the wall's shape from";
            return false;
        }
    }
    // No screens also succeeds and leaves the wall as it was. Otherwise only the shape is set, not
    // the width and height of the windows.
    if (!screens.empty()) {
        wall->shapeWidth = screens[0].width;
        wall->shapeHeight = screens[0].height;
    }
    return true;
}
