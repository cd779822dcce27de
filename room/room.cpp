// The room file: read with nlohmann-json, every field checked and named by
// its path when wrong (text/json_file.h), and written back with 17
// significant digits.
#include "room/room.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>

#include "camera/frustum.h"
#include "text/json_file.h"

using nlohmann::json;

namespace {

// Turns a room's JSON text into a Room and back, and converts between rooms and tile grids.
// ReadRoom parses the text and hands it to Reader::File, which goes through the screens, observer,
// near, far and model in turn and stops at the first fault, with the path of the wrong value in
// the message. DefaultModel has to run between the screens and the model, since it derives from
// the screens what the file may then override. RoomText writes the keys that Reader accepts.
// FlatRoom builds a room from a flat wall's viewing frustums, and RoomGrid lays a room's screens
// out as one row of tiles.
const int MaxPlace = 100000; // a window's place on the X screen, either way

// The checks of the parsed room; each says what is wrong and returns false.
class Reader : public JsonReader {
  public:
    using JsonReader::JsonReader;

    // Reads the coordinates straight into out, so a failure at the third leaves the first two
    // changed; ReadRoom throws the whole room away then.
    bool Point(const json &value, const std::string &path, RoomPoint *out) {
        if (value.is_array() && value.size() == 3 && Number(value[0], &(*out)[0]) &&
            Number(value[1], &(*out)[1]) && Number(value[2], &(*out)[2])) {
            return true;
        }
        return Fail(path, "not three numbers");
    }

    // Two of them.
    bool Pair(const json &value, double low, double high, int out[2]) {
        // Sets no message about the pair itself: the callers do, as they know the path and the
        // limits to name.
        return value.is_array() && value.size() == 2 && Whole(value[0], low, high, &out[0]) &&
               Whole(value[1], low, high, &out[1]);
    }

    bool Positive(const json &value, const std::string &path, double *out) {
        if (!Number(value, out)) {
            return Fail(path, "not a number");
        }
        // Written as a negation so that a NaN, which compares false with everything, is refused
        // too.
        if (!(*out > 0)) {
            return Fail(path, "must be more than 0");
        }
        return true;
    }

    bool Screen(const json &s, const std::string &path, RoomScreen *out) {
        if (!s.is_object()) {
            return Fail(path, "not an object");
        }
        if (!Known(s, path, {"bottom_left", "bottom_right", "top_left", "pixels", "place", "monitor"})) {
            return false;
        }
        // Checked before the lookups below, because operator[] on a const json object must not be
        // given a key that is missing. "place" and "monitor" are optional and are tested where
        // they are read.
        for (const char *name : {"bottom_left", "bottom_right", "top_left", "pixels"}) {
            if (!s.contains(name)) {
                return Fail(path + "." + name, "missing");
            }
        }
        if (!Point(s["bottom_left"], path + ".bottom_left", &out->bottomLeft) ||
            !Point(s["bottom_right"], path + ".bottom_right", &out->bottomRight) ||
            !Point(s["top_left"], path + ".top_left", &out->topLeft)) {
            return false;
        }
        int pair[2];
        if (!Pair(s["pixels"], 1, MaxTilePixels, pair)) {
            return Fail(path + ".pixels", "not two whole numbers from 1 to " + std::to_string(MaxTilePixels));
        }
        out->width = pair[0], out->height = pair[1];
        if (s.contains("place")) {
            if (!Pair(s["place"], -MaxPlace, MaxPlace, pair)) {
                return Fail(path + ".place", "not two whole numbers from " + std::to_string(-MaxPlace) + " to " +
                                                 std::to_string(MaxPlace));
            }
            // placed records that the file gave a place, so that 0, 0 can be told from none;
            // RoomText writes the place only if it is set.
            out->placed = true, out->x = pair[0], out->y = pair[1];
        }
        if (s.contains("monitor")) {
            int k = 0;
            if (!Whole(s["monitor"], 1, INT_MAX, &k)) {
                return Fail(path + ".monitor", "not a whole number from 1 up");
            }
            out->monitor = k;
        }
        // Last, as it needs the three corners read above.
        return Rectangle(*out, path);
    }

    // Two edges of lengths that are neither 0 nor too large for a double,
    // at a right angle within 1e-6 of their lengths.
    bool Rectangle(const RoomScreen &s, const std::string &path) {
        double across[3], up[3];
        for (int k = 0; k < 3; ++k) {
            across[k] = s.bottomRight[k] - s.bottomLeft[k];
            up[k] = s.topLeft[k] - s.bottomLeft[k];
        }
        // (hypot is no help past the largest double: it gives NaN for an
        // infinite component.)
        const double a = std::hypot(across[0], across[1], across[2]);
        const double u = std::hypot(up[0], up[1], up[2]);
        // Finite corners can still be too far apart: from -1e308 to 1e308 is 2e308, which
        // overflows to infinity.
        if (!std::isfinite(a) || !std::isfinite(u)) {
            return Fail(path, "too large (an edge is longer than a double holds)");
        }
        if (!(a > 0)) {
            return Fail(path, "no area (bottom_right is bottom_left)");
        }
        if (!(u > 0)) {
            return Fail(path, "no area (top_left is bottom_left)");
        }
        double cosine = 0;
        for (int k = 0; k < 3; ++k) {
            // Each component is divided by its edge's length before multiplying; the plain
            // products of two edges 1e200 long would overflow.
            cosine += across[k] / a * (up[k] / u);
        }
        // With across (2, 0, 0) and up (0.001, 1, 0) the cosine is about 0.001, so the screen is
        // refused with an angle of 89.9427 degrees.
        if (std::fabs(cosine) > 1e-6) {
            // Rounding can take the cosine of parallel edges just past 1, where acos gives NaN,
            // hence the clamp.
            const double degrees = std::acos(std::clamp(cosine, -1.0, 1.0)) * 180 / std::acos(-1.0);
            char angle[32];
            std::snprintf(angle, sizeof angle, "%.6g", degrees);
            return Fail(path, std::string("not a rectangle (its edges meet at ") + angle + " degrees)");
        }
        return true;
    }

    // Both keys are optional; one left out keeps the value that DefaultModel has already put in
    // the room.
    bool Model(const json &m, Room *room) {
        if (!m.is_object()) {
            return Fail("model", "not an object");
        }
        if (!Known(m, "model", {"centre", "size"})) {
            return false;
        }
        return (!m.contains("centre") || Point(m["centre"], "model.centre", &room->modelCentre)) &&
               (!m.contains("size") || Positive(m["size"], "model.size", &room->modelSize));
    }

    bool File(const json &file, Room *room) {
        if (!file.is_object()) {
            return Fail("", "not a JSON object");
        }
        if (!Known(file, "", {"screens", "observer", "near", "far", "model"})) {
            return false;
        }
        const json *list = List(file, "screens", true, static_cast<std::size_t>(MaxTiles));
        if (!list) {
            return false;
        }
        const json &screens = *list;
        for (std::size_t k = 0; k < screens.size(); ++k) {
            room->screens.emplace_back();
            // The index in the path counts from 0, so the first screen's faults are named
            // "screens[0]".
            if (!Screen(screens[k], "screens[" + std::to_string(k) + "]", &room->screens.back())) {
                return false;
            }
        }
        if (file.contains("observer") && !Point(file["observer"], "observer", &room->observer)) {
            return false;
        }
        if (file.contains("near") && !Positive(file["near"], "near", &room->zNear)) {
            return false;
        }
        if (file.contains("far")) {
            if (!Number(file["far"], &room->zFar)) {
                return Fail("far", "not a number");
            }
        }
        // Checked even when the file gives neither: a near given alone must still lie below the
        // default far, and the message then names far.
        if (!(room->zFar > room->zNear)) {
            return Fail("far", "must be more than near (" + ShortestNumber(room->zNear) + ")");
        }
        // Before Model, which overwrites only what the file gives; the other way round these
        // defaults would replace the file's values.
        DefaultModel(room);
        return !file.contains("model") || Model(file["model"], room);
    }
};

std::string PointText(const RoomPoint &p) {
    return "[" + ExactNumber(p[0]) + ", " + ExactNumber(p[1]) + ", " + ExactNumber(p[2]) + "]";
}

} // namespace

// Puts the model at the middle of the box around the screens' corners, with half the box's
// smallest extent above 0 as its size. One upright screen 4 wide and 3 high has extents 4, 3 and
// 0, so the size is 1.5.
void DefaultModel(Room *room) {
    RoomPoint low, high;
    low.fill(INFINITY);
    high.fill(-INFINITY);
    for (const RoomScreen &s : room->screens) {
        for (int k = 0; k < 3; ++k) {
            // The corner that the file leaves out, top right: (4, 0) + (0, 3) - (0, 0) = (4, 3). A
            // tilted screen may reach furthest there.
            const double fourth = s.bottomRight[k] + s.topLeft[k] - s.bottomLeft[k];
            for (double v : {s.bottomLeft[k], s.bottomRight[k], s.topLeft[k], fourth}) {
                low[k] = std::min(low[k], v);
                high[k] = std::max(high[k], v);
            }
        }
    }
    double smallest = INFINITY;
    for (int k = 0; k < 3; ++k) {
        // Halved before adding, so that two large coordinates of the same sign cannot overflow.
        room->modelCentre[k] = low[k] / 2 + high[k] / 2;
        const double extent = high[k] - low[k];
        // A flat arrangement has no depth; counting its 0 would give a model of no size.
        if (extent > 0) {
            smallest = std::min(smallest, extent);
        }
    }
    room->modelSize = std::isfinite(smallest) ? smallest / 2 : 1;
}

bool ReadRoom(const std::string &text, Room *room, std::string *error) {
    json file;
    if (!ParseJsonFile(text, &file, error)) {
        return false;
    }
    // Filled apart from the caller's room, which thus stays as it was when a check fails.
    Room read;
    if (!Reader(error).File(file, &read)) {
        return false;
    }
    *room = read;
    return true;
}

// Writes observer, near, far and model even if the room was read from a file without them, so the
// text does not depend on the defaults. Place and monitor appear only where they are set.
std::string RoomText(const Room &room) {
    std::string text = "{\n  \"screens\": [\n";
    for (std::size_t k = 0; k < room.screens.size(); ++k) {
        const RoomScreen &s = room.screens[k];
        text += "    {\"bottom_left\": " + PointText(s.bottomLeft) + ", \"bottom_right\": " + PointText(s.bottomRight) +
                ", \"top_left\": " + PointText(s.topLeft) + ", \"pixels\": [" + std::to_string(s.width) + ", " +
                std::to_string(s.height) + "]";
        if (s.placed) {
            text += ", \"place\": [" + std::to_string(s.x) + ", " + std::to_string(s.y) + "]";
        }
        if (s.monitor > 0) {
            text += ", \"monitor\": " + std::to_string(s.monitor);
        }
        // JSON allows no comma after the last element.
        text += k + 1 < room.screens.size() ? "},\n" : "}\n";
    }
    text += "  ],\n  \"observer\": " + PointText(room.observer) + ",\n  \"near\": " + ExactNumber(room.zNear) +
            ",\n  \"far\": " + ExactNumber(room.zFar) + ",\n  \"model\": {\"centre\": " + PointText(room.modelCentre) +
            ", \"size\": " + ExactNumber(room.modelSize) + "}\n}\n";
    return text;
}

// Places the tiles' screens in one plane, z = -d, as seen from the origin: the frustum edges serve
// as offsets at distance 1 and are scaled by d. One d for the whole wall keeps the tiles'
// proportions and the gaps between them.
Room FlatRoom(const Grid &grid, float viewAngle, double screenWidth) {
    Room room;
    const Frustum first = TileFrustum(viewAngle, grid, 1);
    // Chosen so that tile 1 comes out screenWidth wide: edges 0.5 apart and a width of 2 give d =
    // 4, and 4 * 0.5 = 2. Without a positive width d is 1.
    const double d = screenWidth > 0 ? screenWidth / (first.right - first.left) : 1;
    for (int n = 1; n <= TileCount(grid); ++n) {
        const Frustum f = TileFrustum(viewAngle, grid, n);
        RoomScreen s;
        s.bottomLeft = {d * f.left, d * f.bottom, -d};
        s.bottomRight = {d * f.right, d * f.bottom, -d};
        s.topLeft = {d * f.left, d * f.top, -d};
        s.width = grid.width, s.height = grid.height;
        s.placed = true, s.x = TileX(grid, n), s.y = TileY(grid, n);
        room.screens.push_back(s);
    }
    room.zNear = first.zNear, room.zFar = first.zFar;
    // The cubes' midpoint: the scene stands where the flat wall shows it,
    // and a model as large as the flat wall frames it there: a sphere whose
    // framing distance is the cubes' 10, its box's diagonal the sphere's.
    room.modelCentre = {0, 0, -10};
    // The sphere's radius is 10 / ratio and the size twice that: a ratio of 2.5 gives a radius of
    // 4 and a size of 8.
    room.modelSize = 2 * 10 / FramingRatio(viewAngle, grid);
    return room;
}

// Screens of 1920x1080 and 1280x1024 give 2 columns, 1 row and both sizes in the file's order, so
// tile n is screens[n - 1].
Grid RoomGrid(const Room &room) {
    Grid grid;
    grid.columns = static_cast<int>(room.screens.size()), grid.rows = 1;
    for (const RoomScreen &s : room.screens) {
        grid.sizes.push_back({s.width, s.height});
    }
    // The single-size fields take the first screen's size, or 0 without screens; the sizes list
    // holds what each window really has.
    grid.width = grid.shapeWidth = room.screens.empty() ? 0 : room.screens[0].width;
    grid.height = grid.shapeHeight = room.screens.empty() ? 0 : room.screens[0].height;
    grid.bezelX = grid.bezelY = 0;
    grid.aspect = false;
    return grid;
}
