// A view as JSON: read with the files' checks (text/json_file.h), so that a
// fault reads as the room's do, "views[0].view.angle: ...".
#include "view/view_json.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "text/json_file.h"
#include "view/view_state.h"

using nlohmann::json;

namespace {

const double MostObserver = 1000;   // as the console's observer, either way
const double MostDistance = 1e9;
const double MostRotation = 1e6;    // degrees, either way
const double UnitSlack = 1e-6;      // how far from 1 a turn's length may be

// A bound as a message shows it: 1000000, not 1e+06.
std::string Shown(double v) {
    // 15 significant digits with sign, point and exponent stay well under 32 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// The checks for a view's fields. The small ones (Within, Numbers, Point, Turn) write their result
// only once the whole value has passed. Head and View go field by field, so they may have written
// some fields when a later one fails; ReadView therefore gives them a copy to fill.
class ViewReader : public JsonReader {
  public:
    using JsonReader::JsonReader;

    // A number from low to high.
    bool Within(const json &value, const std::string &path, double low, double high, double *out) {
        double v = 0;
        // Both bounds are themselves allowed.
        if (!Number(value, &v) || v < low || v > high) {
            return Fail(path, "not a number from " + Shown(low) + " to " + Shown(high));
        }
        *out = v;
        return true;
    }

    // An array of count numbers, each within +-most.
    static bool Numbers(const json &value, std::size_t count, double most, double out[]) {
        if (!value.is_array() || value.size() != count) {
            return false;
        }
        // Room for the longest list asked for, a quaternion, so count must be at most 4. Reading
        // here first keeps out untouched when, say, the third number is bad.
        double read[4];
        for (std::size_t k = 0; k < count; ++k) {
            if (!Number(value[k], &read[k]) || std::fabs(read[k]) > most) {
                return false;
            }
        }
        std::copy(read, read + count, out);
        return true;
    }

    // A point of the room.
    bool Point(const json &value, const std::string &path, double out[3]) {
        return Numbers(value, 3, MostPan, out) || Fail(path, "not three numbers, each within +-" + Shown(MostPan));
    }

    // A unit quaternion [w, x, y, z] to within UnitSlack, made unit.
    bool Turn(const json &value, const std::string &path, double out[4]) {
        double q[4];
        // The numbers have no bound of their own here, because the length check below limits them.
        // Numbers leaves the message to its caller, so each caller can say what it expected.
        if (!Numbers(value, 4, INFINITY, q)) {
            return Fail(path, "not four numbers [w, x, y, z]");
        }
        const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        // The negated test also refuses a length that is NaN.
        if (!(std::fabs(length - 1) <= UnitSlack)) {
            char shown[32];
            std::snprintf(shown, sizeof shown, "%.7g", length);
            return Fail(path, std::string("not of unit length (its length is ") + shown + ")");
        }
        // One that is unit but for rounding (as the wall keeps its turns)
        // is kept to the bit, so that a kept view reads back as it was.
        const double by = std::fabs(length - 1) <= 4 * DBL_EPSILON ? 1 : length;
        // A length of 1.0000005 is within UnitSlack, so the numbers are divided by it. One within
        // 4 * DBL_EPSILON (about 9e-16) of 1 has by = 1, and dividing by 1 changes no bit.
        for (int k = 0; k < 4; ++k) {
            out[k] = q[k] / by;
        }
        return true;
    }

    bool Head(const json &head, const std::string &path, SavedView *view) {
        if (!head.is_object()) {
            return Fail(path, "not an object");
        }
        if (!Known(head, path, {"position", "orientation"})) {
            return false;
        }
        // Unknown names were refused above, so this catches just {}, which would otherwise mark
        // the head as given without setting anything.
        if (head.empty()) {
            return Fail(path, "neither position nor orientation");
        }
        // A member that is absent leaves its part of the view as it was. The orientation is looked
        // at only when the position is absent or good, so the first fault is the one reported.
        return (!head.contains("position") || Point(head["position"], MemberPath(path, "position"), view->head)) &&
               (!head.contains("orientation") ||
                Turn(head["orientation"], MemberPath(path, "orientation"), view->headTurn));
    }

    // Adds the bits of the fields found to *given without clearing it first, so the caller starts
    // it at 0. The first fault ends the reading.
    bool View(const json &object, const std::string &path, SavedView *view, unsigned *given) {
        if (!object.is_object()) {
            return Fail(path, "not an object");
        }
        if (!Known(object, path,
                   {"angle", "observer", "orientation", "position", "distance", "paused", "background", "head",
                    "rotation"})) {
            return false;
        }
        // Tests for the field and marks it as given in one step, before its value is checked. A
        // bad value thus leaves its bit set, which does not matter, as ReadView drops the bits on
        // failure.
        auto has = [&](const char *name, ViewField field) {
            if (!object.contains(name)) {
                return false;
            }
            *given |= field;
            return true;
        };
        auto at = [&](const char *name) { return MemberPath(path, name); };
        // An absent field makes has false, so the check is skipped and the view keeps its value.
        if (has("angle", FieldAngle) && !Within(object["angle"], at("angle"), 3, 178, &view->angle)) {
            return false;
        }
        if (has("observer", FieldObserver) &&
            !Within(object["observer"], at("observer"), -MostObserver, MostObserver, &view->observer)) {
            return false;
        }
        if (has("orientation", FieldOrientation) && !Turn(object["orientation"], at("orientation"), view->orientation)) {
            return false;
        }
        if (has("position", FieldPosition)) {
            // [x, y] on the flat wall leaves z as it was.
            const json &p = object["position"];
            // Two numbers are asked for only when the array has exactly two; anything else, even a
            // value that is no array, is held to three and refused by Numbers. [4, 5] sets x and
            // y, [4, 5, 6] all three.
            if (!Numbers(p, p.is_array() && p.size() == 2 ? 2 : 3, MostPan, view->position)) {
                return Fail(at("position"), "not two or three numbers, each within +-" + Shown(MostPan));
            }
        }
        if (has("distance", FieldDistance)) {
            double d = 0;
            // Zero is refused as well as negatives: Between moves a distance through its
            // logarithm, which needs both ends above 0.
            if (!Number(object["distance"], &d) || !(d > 0) || d > MostDistance) {
                return Fail(at("distance"), "not a number more than 0 and at most " + Shown(MostDistance));
            }
            view->distance = d;
        }
        if (has("paused", FieldPaused)) {
            // The type is checked first because get<bool> throws on a value of another type.
            if (!object["paused"].is_boolean()) {
                return Fail(at("paused"), "not true or false");
            }
            view->paused = object["paused"].get<bool>();
        }
        if (has("background", FieldBackground)) {
            const json &b = object["background"];
            // The order matters: get<std::string> throws on anything but a string. ReadColour
            // writes the background only when it succeeds.
            if (!b.is_string() || !ReadColour(b.get<std::string>(), &view->background)) {
                return Fail(at("background"), "not a colour (\"#rrggbb\", \"black\", \"white\" or \"grey\")");
            }
        }
        if (has("head", FieldHead) && !Head(object["head"], at("head"), view)) {
            return false;
        }
        if (has("rotation", FieldRotation) && !Numbers(object["rotation"], 3, MostRotation, view->rotation)) {
            return Fail(at("rotation"), "not three numbers of degrees, each within +-" + Shown(MostRotation));
        }
        return true;
    }
};

// Starts from an explicit array, since a default json value is null and would stay so for a count
// of 0.
json Array(const double *v, int count) {
    json a = json::array();
    for (int k = 0; k < count; ++k) {
        a.push_back(v[k]);
    }
    return a;
}

} // namespace

// The copy starts from the caller's view, so fields that the object leaves out keep their values.
// Both results are handed over only after the whole object has passed: {"angle": 60, "distance":
// -1} fails at the distance, and the angle of 60 is dropped with the copy. On success *given is
// replaced, not added to.
bool ReadView(const json &object, const std::string &path, SavedView *view, unsigned *given, std::string *error) {
    SavedView read = *view;
    unsigned fields = 0;
    if (!ViewReader(error).View(object, path, &read, &fields)) {
        return false;
    }
    *view = read;
    *given = fields;
    return true;
}

json ViewJson(const SavedView &view, bool room) {
    // nlohmann-json makes an object of a braced list when every element is a pair that begins with
    // a string. An element of another shape would turn the whole into an array.
    json object = {
        {"angle", view.angle},
        {"observer", view.observer},
        {"orientation", Array(view.orientation, 4)},
        {"position", Array(view.position, room ? 3 : 2)},
        {"distance", view.distance},
        {"paused", view.paused},
        {"background", ColourName(view.background)},
        {"rotation", Array(view.rotation, 3)},
    };
    // On the flat wall the pan's z and the head are left out, so reading the object back leaves
    // those two as they are in the view passed to ReadView.
    if (room) {
        object["head"] = {{"position", Array(view.head, 3)}, {"orientation", Array(view.headTurn, 4)}};
    }
    return object;
}
