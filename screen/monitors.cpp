// Which monitor each tile covers.
#include "screen/monitors.h"

#include "tiles/tiles.h"

#include <algorithm>
#include <cstdio>

bool CoverMonitors = false;
Monitor TileMonitors[6];

namespace {

bool Contains(const Monitor &outer, const Monitor &inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

std::string Describe(const std::vector<Monitor> &all) {
    std::string text;
    for (const Monitor &m : all) {
        char line[256];
        std::snprintf(line, sizeof line, "\n  %s %dx%d+%d+%d", m.name.c_str(), m.width, m.height, m.x, m.y);
        text += line;
    }
    return text.empty() ? " none" : text;
}

} // namespace

Monitor TilePlace(int n) {
    if (CoverMonitors) {
        return TileMonitors[n - 1];
    }
    return {"", TileX(n), TileY(n), TileSize, TileSize};
}

bool ChooseMonitors(const std::vector<Monitor> &all, const char *names, Monitor chosen[6],
                    std::string *error) {
    if (names != nullptr) {
        std::vector<std::string> wanted;
        std::string name;
        for (const char *c = names;; ++c) {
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
        if (wanted.size() != 6) {
            *error = "--monitors takes six monitor names, one per tile, not " +
                     std::to_string(wanted.size()) + monitors;
            return false;
        }
        for (int n = 0; n < 6; ++n) {
            if (wanted[n].empty()) {
                *error = "monitor name " + std::to_string(n + 1) + " of the six is empty" + monitors;
                return false;
            }
            if (std::count(wanted.begin(), wanted.end(), wanted[n]) > 1) {
                *error = "monitor " + wanted[n] + " is named twice" + monitors;
                return false;
            }
            auto found =
                std::find_if(all.begin(), all.end(), [&](const Monitor &m) { return m.name == wanted[n]; });
            if (found == all.end()) {
                *error = "there is no monitor " + wanted[n] + monitors;
                return false;
            }
            chosen[n] = *found;
        }
        return true;
    }

    // A monitor defined to span others is left out.
    std::vector<Monitor> single;
    for (size_t i = 0; i < all.size(); ++i) {
        bool spans = false;
        for (size_t j = 0; j < all.size() && !spans; ++j) {
            spans = j != i && Contains(all[i], all[j]);
        }
        if (!spans) {
            single.push_back(all[i]);
        }
    }
    if (single.size() != 6) {
        *error = "the wall needs six monitors, one per tile, and this screen has " +
                 std::to_string(single.size()) + " that contain no other:" + Describe(single);
        return false;
    }
    // By height on the screen: the lower three are tiles 1 to 3, the upper
    // three tiles 4 to 6; each row left to right.
    std::sort(single.begin(), single.end(),
              [](const Monitor &a, const Monitor &b) { return 2 * a.y + a.height > 2 * b.y + b.height; });
    for (int row = 0; row < 2; ++row) {
        std::sort(single.begin() + 3 * row, single.begin() + 3 * row + 3,
                  [](const Monitor &a, const Monitor &b) { return a.x < b.x; });
    }
    std::copy(single.begin(), single.end(), chosen);
    return true;
}
