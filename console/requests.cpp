// The console's requests and answers.
#include "console/requests.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "model/import.h"
#include "text/names.h"
#include "view/view_json.h"

using nlohmann::json;

namespace {

// The value if it is a finite number from low to high, into out; false, and
// out untouched, for anything else (the caller says which field was wrong).
bool ReadNumber(const json &value, double low, double high, double *out) {
    if (!value.is_number()) {
        return false;
    }
    const double v = value.get<double>();
    // The finite check is needed besides the range: a NaN compares false with both bounds and
    // would pass them.
    if (!std::isfinite(v) || v < low || v > high) {
        return false;
    }
    *out = v;
    return true;
}

// The same, a whole number.
bool ReadWhole(const json &value, double low, double high, double *out) {
    // Both 3 and 3.0 pass. A fraction within the range is refused after ReadNumber has already
    // stored it, so callers must not use out on false.
    return ReadNumber(value, low, high, out) && std::floor(*out) == *out;
}

// An array of count such numbers.
bool ReadNumbers(const json &value, std::size_t count, double low, double high, double out[]) {
    // The length must match exactly. When a later element fails, the earlier ones are already in
    // out, so here too it counts only on true.
    if (!value.is_array() || value.size() != count) {
        return false;
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (!ReadNumber(value[k], low, high, &out[k])) {
            return false;
        }
    }
    return true;
}

// A unit quaternion [w, x, y, z] (to within 1e-6), as the view's
// orientation and the head's are given.
bool ReadTurn(const json &value, double q[4]) {
    // The length is checked, not corrected: the four numbers go on as given. [1, 0, 0, 0.001] has
    // a length of about 1.0000005 and passes; [1, 0, 0, 0.01], at about 1.00005, is refused.
    return ReadNumbers(value, 4, -1, 1, q) &&
           std::fabs(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) - 1) <= 1e-6;
}

// A drag of (dx, dy) wall pixels from the picture's centre, as the mouse sends one.
void AddDrag(EventKind kind, const double d[2], int width, int height, Events *events) {
    // Each drag brings its own Grab, so a turn and a pan in one request are two separate drags. In
    // a picture of 1920 x 1080, (100, -50) goes from (960, 540) to (1060, 490). Dividing by 2.0
    // keeps the half pixel of an odd size.
    events->push_back(Plain(EventKind::Grab));
    Event drag{kind};
    drag.from[0] = static_cast<float>(width / 2.0);
    drag.from[1] = static_cast<float>(height / 2.0);
    drag.to[0] = static_cast<float>(width / 2.0 + d[0]);
    drag.to[1] = static_cast<float>(height / 2.0 + d[1]);
    events->push_back(drag);
}

// Names and messages come from files and the system: bytes that are no
// UTF-8 are shown as replacement characters.
std::string JsonText(const json &value) {
    // The handler matters: by default dump throws on a string that is not UTF-8. The other
    // arguments give one line without indentation and leave characters beyond ASCII unescaped.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Why a request is refused, said once for the checks that return at once.
bool Refuse(std::string *error, const std::string &why) {
    *error = why;
    return false;
}

} // namespace

// Turns the body of a view request into events, all or nothing: they gather in out, and *events is
// replaced only once every field has passed. Their order is that of the blocks below, not of the
// body: reset first, then the set values, then the drags and notches, so the same fields give the
// same events however the client orders them.
bool ViewEvents(const std::string &body, int pictureWidth, int pictureHeight, Events *events,
                std::string *error) {
    // With false as the last argument a malformed body throws nothing but gives a discarded value,
    // which the next line tests.
    const json view = json::parse(body, nullptr, false);
    if (view.is_discarded() || !view.is_object()) {
        return Refuse(error, "the body is no JSON object");
    }
    if (view.empty()) {
        return Refuse(error, "nothing to change: give angle, observer, turn, pan, closer, paused, reset, "
                             "orientation, position, distance or background, or go alone");
    }
    // A field has to be listed here as well as read below. A misspelt one is thus refused by name
    // instead of being silently ignored.
    static const char *const Known[] = {"reset", "angle",  "observer", "orientation", "position", "distance",
                                        "turn",  "pan",    "closer",   "paused",      "background", "go"};
    for (const auto &item : view.items()) {
        if (std::find_if(std::begin(Known), std::end(Known),
                         [&](const char *k) { return item.key() == k; }) == std::end(Known)) {
            return Refuse(error, "no field \"" + item.key() + "\" in a view");
        }
    }
    double v = 0;
    if (view.contains("go")) {
        if (view.size() != 1) {
            return Refuse(error, "go: alone, without other fields (the move sets them)");
        }
        if (!ReadWhole(view["go"], 1, ViewSlots, &v)) {
            return Refuse(error, "go: a slot, a whole number from 1 to 8");
        }
        // The key carries the slot's number, 1 to 8, not the digit's character.
        Event go{EventKind::Go};
        go.key = static_cast<unsigned char>(v);
        *events = {go};
        return true;
    }
    Events out;
    double pair[2], q[4];
    if (view.contains("reset")) {
        // Only the JSON value true will do: false and 1 are refused, so a client cannot send false
        // and believe that it meant something.
        if (view["reset"] != true) {
            return Refuse(error, "reset: only true");
        }
        out.push_back(Plain(EventKind::Reset));
    }
    if (view.contains("angle")) {
        if (!ReadWhole(view["angle"], 3, 178, &v)) {
            return Refuse(error, "angle: a whole number of degrees from 3 to 178");
        }
        out.push_back(SetEvent(Field::ViewAngle, v));
    }
    if (view.contains("observer")) {
        // Twice the value must be whole: 1.5 gives 3 and passes, 1.3 gives 2.6 and does not.
        if (!ReadNumber(view["observer"], -1000, 1000, &v) || std::floor(2 * v) != 2 * v) {
            return Refuse(error, "observer: a multiple of 0.5 from -1000 to 1000");
        }
        out.push_back(SetEvent(Field::ObsX, v));
    }
    if (view.contains("orientation")) {
        if (!ReadTurn(view["orientation"], q)) {
            return Refuse(error, "orientation: [w, x, y, z], a unit quaternion");
        }
        // Counts on the four orientation fields standing one after another in Field, from
        // OrientationW in the order w, x, y, z. Reordering that enum would mix up the parts
        // without an error here.
        for (int k = 0; k < 4; ++k) {
            out.push_back(SetEvent(static_cast<Field>(static_cast<int>(Field::OrientationW) + k), q[k]));
        }
    }
    if (view.contains("position")) {
        if (!ReadNumbers(view["position"], 2, -MostPan, MostPan, pair)) {
            return Refuse(error, "position: [x, y] in world units, each within +-1000000");
        }
        out.push_back(SetEvent(Field::PanX, pair[0]));
        out.push_back(SetEvent(Field::PanY, pair[1]));
    }
    if (view.contains("distance")) {
        // The range of ReadNumber includes its ends, so 0 has to be ruled out separately.
        if (!ReadNumber(view["distance"], 0, 1000, &v) || v == 0) {
            return Refuse(error, "distance: world units, more than 0 and at most 1000");
        }
        out.push_back(SetEvent(Field::Distance, v));
    }
    for (const char *drag : {"turn", "pan"}) {
        if (view.contains(drag)) {
            if (!ReadNumbers(view[drag], 2, -100000, 100000, pair)) {
                return Refuse(error, std::string(drag) + ": [dx, dy] in wall pixels, each within +-100000");
            }
            // The first letter is enough to tell the two names of this loop apart; a third name
            // would need a real comparison.
            AddDrag(drag[0] == 't' ? EventKind::Turn : EventKind::Pan, pair, pictureWidth, pictureHeight,
                    &out);
        }
    }
    if (view.contains("closer")) {
        if (!ReadWhole(view["closer"], -50, 50, &v)) {
            return Refuse(error, "closer: whole notches from -50 to 50");
        }
        Event closer{EventKind::Closer};
        // The check above left a whole number within +-50, so the cast loses nothing.
        closer.notches = static_cast<std::int32_t>(v);
        out.push_back(closer);
    }
    if (view.contains("paused")) {
        if (!view["paused"].is_boolean()) {
            return Refuse(error, "paused: true or false");
        }
        // The field has the opposite sense: paused true sets Turning to 0.
        out.push_back(SetEvent(Field::Turning, view["paused"].get<bool>() ? 0 : 1));
    }
    if (view.contains("background")) {
        std::uint32_t rgb = 0;
        if (!view["background"].is_string() || !ReadColour(view["background"].get<std::string>(), &rgb)) {
            return Refuse(error, "background: \"RRGGBB\" or \"#RRGGBB\" in hexadecimal, \"black\", \"white\" "
                                 "or \"grey\"");
        }
        out.push_back(SetEvent(Field::Background, rgb));
    }
    *events = std::move(out);
    return true;
}

// Checks a request to keep the view in a slot. Unlike ViewEvents it adds to *events instead of
// replacing it, and it touches neither list until the whole body has passed.
bool KeepEvents(const std::string &body, Events *events, std::vector<SlotName> *names, std::string *error) {
    const json keep = json::parse(body, nullptr, false);
    if (keep.is_discarded() || !keep.is_object()) {
        return Refuse(error, "the body is no JSON object");
    }
    for (const auto &item : keep.items()) {
        if (item.key() != "slot" && item.key() != "name") {
            return Refuse(error, "no field \"" + item.key() + "\" in a view kept: give slot and name");
        }
    }
    double slot = 0;
    if (!keep.contains("slot") || !ReadWhole(keep["slot"], 1, ViewSlots, &slot)) {
        return Refuse(error, "slot: a whole number from 1 to 8");
    }
    std::string name;
    // The limit counts bytes, not characters: 66 characters of three bytes each (198) fit, 67
    // (201) do not.
    if (keep.contains("name")) {
        // (The parser took well-formed UTF-8 alone; ShownName changes only
        // the control characters, those of C0, DEL and C1.)
        if (!keep["name"].is_string() || keep["name"].get_ref<const std::string &>().size() > 200 ||
            ShownName(keep["name"].get<std::string>()) != keep["name"].get<std::string>()) {
            return Refuse(error, "name: a string of at most 200 bytes of UTF-8, without control characters");
        }
        name = keep["name"].get<std::string>();
    }
    Event event{EventKind::Keep};
    event.key = static_cast<unsigned char>(slot);
    events->push_back(event);
    // A name is passed on only if the body has one, so an empty name given differs from none
    // given: the first adds an entry with "", the second adds nothing.
    if (keep.contains("name")) {
        names->push_back({static_cast<int>(slot), name});
    }
    return true;
}

// Reads only the axis. A body that is no JSON object, or has no "up", leaves *up at given and
// returns true; the shape of the whole body is the concern of ModelInFolder, which parses the same
// text.
bool ModelUp(const std::string &body, Up given, Up *up, std::string *error) {
    const json request = json::parse(body, nullptr, false);
    *up = given;
    if (request.is_object() && request.contains("up") &&
        (!request["up"].is_string() || !ReadUp(request["up"].get<std::string>(), up))) {
        return Refuse(error,
                      "up: the model's axis that points up, \"y\", \"-y\", \"z\", \"-z\", \"x\" or \"-x\"");
    }
    return true;
}

// Checks a head's pose and appends its events. Either part may come alone, and a part left out
// gives no event. Nothing is appended unless both parts given are valid, so a good position with a
// bad orientation does not move the head halfway.
bool ObserverEvents(const std::string &body, Events *events, std::string *error) {
    const json pose = json::parse(body, nullptr, false);
    if (pose.is_discarded() || !pose.is_object()) {
        return Refuse(error, "the body is no JSON object");
    }
    if (pose.empty()) {
        return Refuse(error, "nothing to change: give position or orientation");
    }
    for (const auto &item : pose.items()) {
        if (item.key() != "position" && item.key() != "orientation") {
            return Refuse(error, "no field \"" + item.key() + "\" in an observer's pose");
        }
    }
    Events out;
    double p[3], q[4];
    if (pose.contains("position")) {
        if (!ReadNumbers(pose["position"], 3, -MostPan, MostPan, p)) {
            return Refuse(error, "position: [x, y, z] in the room's metres, each within +-1000000");
        }
        // As with Field in ViewEvents, this needs X, Y and Z to be consecutive in PoseValue; the
        // loop further down needs the same of the four values from W.
        for (int k = 0; k < 3; ++k) {
            out.push_back(PoseEvent(static_cast<PoseValue>(static_cast<int>(PoseValue::X) + k), p[k]));
        }
    }
    if (pose.contains("orientation")) {
        if (!ReadTurn(pose["orientation"], q)) {
            return Refuse(error, "orientation: [w, x, y, z], a unit quaternion");
        }
        for (int k = 0; k < 4; ++k) {
            out.push_back(PoseEvent(static_cast<PoseValue>(static_cast<int>(PoseValue::W) + k), q[k]));
        }
    }
    events->insert(events->end(), out.begin(), out.end());
    return true;
}

// The settings use the names that ViewEvents takes, with paused again the opposite of turning and
// position being the pan. A model of "" becomes null, while tour and head are left out altogether
// when the wall has none.
std::string StateJson(const WallNow &now) {
    const ViewState &s = now.state;
    json state = {
        {"angle", s.ViewAngle},
        {"observer", s.ObsX},
        {"paused", !s.turning},
        {"model", now.model.empty() ? json(nullptr) : json(now.model)},
        {"pass", now.pass},
        {"orientation", {s.orientation[0], s.orientation[1], s.orientation[2], s.orientation[3]}},
        {"position", {s.panX, s.panY}},
        {"distance", s.distance},
        {"background", ColourName(s.background)},
        {"picture", {now.pictureWidth, now.pictureHeight}},
    };
    state["moving"] = s.move.active;
    if (now.tour) {
        // While the tour plays, its place is worked out from the clock: time 12.5 with origin 10
        // gives 2.5. When it stands still, the stored place is given.
        state["tour"] = {{"playing", s.tour.playing}, {"at", s.tour.playing ? s.time - s.tour.origin : s.tour.at}};
    }
    if (now.room) {
        state["head"] = {{"position", {s.head[0], s.head[1], s.head[2]}},
                         {"orientation", {s.headTurn[0], s.headTurn[1], s.headTurn[2], s.headTurn[3]}},
                         {"tracker_dropped", now.trackerDropped}};
    }
    return JsonText(state);
}

std::string ViewsJson(const WallNow &now) {
    json list = json::array();
    for (int slot = 1; slot <= ViewSlots; ++slot) {
        // Slot n is bit n - 1 of kept: a value of 5, binary 101, lists slots 1 and 3. Empty slots
        // are skipped, so a client must go by "slot" and not by the place in the list.
        if ((now.state.kept >> (slot - 1) & 1) != 0) {
            list.push_back({{"slot", slot},
                            {"name", now.names[slot - 1]},
                            {"view", ViewJson(now.state.slots[slot - 1], now.room)}});
        }
    }
    return JsonText(json{{"views", list}});
}

// Rates are rounded to one decimal (59.94 becomes 59.9) and lock shares to three (0.12345 becomes
// 0.123). A negative share, which stands for no lock, becomes null, so that it is not taken for a
// share of 0.
std::string TilesJson(const std::vector<TileLine> &tiles) {
    json list = json::array();
    for (const TileLine &tile : tiles) {
        list.push_back({{"tile", tile.tile},
                        {"host", tile.host},
                        {"passes_per_second", std::round(tile.passRate * 10) / 10},
                        {"lock_share",
                         tile.lockShare < 0 ? json(nullptr) : json(std::round(tile.lockShare * 1000) / 1000)},
                        {"error", tile.error.empty() ? json(nullptr) : json(tile.error)}});
    }
    return JsonText(json{{"tiles", list}});
}

// Joins three sources: the files found in the folder, the state of the latest load, and the model
// now shown. Empty strings become null, but warnings is a list even when it is empty.
std::string ModelsJson(const std::string &folder, const ModelList &files, const ModelsNow &models,
                       const std::string &shown) {
    json list = json::array();
    for (const ModelFile &file : files.files) {
        list.push_back({{"name", file.name}, {"bytes", file.bytes}});
    }
    return JsonText(json{{"folder", folder.empty() ? json(nullptr) : json(folder)},
                         {"models", list},
                         {"cut", files.cut},
                         {"shown", shown.empty() ? json(nullptr) : json(shown)},
                         {"loading", models.loading.empty() ? json(nullptr) : json(models.loading)},
                         {"error", models.error.empty() ? json(nullptr) : json(models.error)},
                         {"warnings", models.warnings}});
}

std::string ErrorJson(const std::string &error) {
    return JsonText(json{{"error", error}});
}

std::string LoadingJson(const std::string &name) {
    return JsonText(json{{"loading", name}});
}

// Makes a token of 64 hexadecimal digits from 32 random bytes of the kernel. On failure it returns
// "", which SameToken matches with nothing, so the caller can test for it.
std::string NewToken() {
    unsigned char bytes[32];
    std::size_t got = 0;
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // from what it has. Any other error ends it, rather than leaving part of the array unset.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return "";
        }
        got += static_cast<std::size_t>(n);
    }
    static const char Hex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // The high half comes first: the byte 0xa7 gives "a7".
        token += Hex[b >> 4];
        token += Hex[b & 15];
    }
    return token;
}

bool SameToken(const std::string &given, const std::string &token) {
    // An empty token is refused explicitly, since two empty strings would otherwise count as the
    // same. The equal sizes also keep the loop below within given.
    if (given.size() != token.size() || token.empty()) {
        return false;
    }
    // The differences of all bytes are gathered and judged at the end. Returning at the first one
    // would let the time taken tell how much of the start was right.
    unsigned char differ = 0;
    for (std::size_t k = 0; k < token.size(); ++k) {
        differ |= static_cast<unsigned char>(given[k] ^ token[k]);
    }
    return differ == 0;
}
