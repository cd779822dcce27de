// The console without the network: what a request's values become, what is
// refused, the names of the models' folder, the token, and the desk between
// the server and the pass.
#include <assimp/Importer.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "console/desk.h"
#include "console/requests.h"
#include "pass/step.h"
#include "tiles/tiles.h"
#include "view/view_json.h"

namespace {

// Checks how bodies sent to the console turn into events and names, how the wall's state is
// written back as JSON, which model files beneath a folder are listed and may be loaded, and how a
// desk hands requests to a pass. The parsers return false with an error text on refusal and append
// to the caller's lists on success, so several tests seed a list with one key event to catch
// partial results. Where the effect counts, the events go through Step and the resulting ViewState
// is compared. The folder tests build real trees under /tmp. The desk tests play both sides in one
// thread: requests are queued, TakeEvents hands them to a pass, and Published, PictureTaken or
// GiveLive runs the waiting callbacks.
Setting CubesSetting() {
    Setting setting;
    setting.grid = Grid{};
    return setting;
}

// A row pairs a body with the kinds it must yield, in order. One field may give several events: a
// turn or pan is a Grab followed by the movement, a position is two Sets and an orientation four.
// So a position with a distance makes 2 + 1 = 3 Sets, and a reset comes ahead of the angle that is
// to hold after it.
TEST(ConsoleView, ValuesBecomeTheEventsOfThePass) {
    struct Case {
        const char *body;
        std::vector<EventKind> kinds;
    } cases[] = {
        {R"({"angle": 60})", {EventKind::Set}},
        {R"({"angle": 60.0, "observer": -2.5})", {EventKind::Set, EventKind::Set}},
        {R"({"turn": [10, -4]})", {EventKind::Grab, EventKind::Turn}},
        {R"({"pan": [0.5, 3]})", {EventKind::Grab, EventKind::Pan}},
        {R"({"closer": -50})", {EventKind::Closer}},
        {R"({"paused": true})", {EventKind::Set}},
        {R"({"reset": true, "angle": 20})", {EventKind::Reset, EventKind::Set}},
        {R"({"position": [1, 2], "distance": 7})", {EventKind::Set, EventKind::Set, EventKind::Set}},
        {R"({"orientation": [0, 0, 1, 0]})",
         {EventKind::Set, EventKind::Set, EventKind::Set, EventKind::Set}},
        {R"({"background": "#102030"})", {EventKind::Set}},
        {R"({"paused": false, "background": "black"})", {EventKind::Set, EventKind::Set}},
    };
    for (const Case &c : cases) {
        Events events;
        std::string error;
        // The two numbers are the picture's width and height in pixels; a drag needs them to find
        // its starting point. The assertion is fatal because the kinds of a refused body would say
        // nothing.
        ASSERT_TRUE(ViewEvents(c.body, 750, 500, &events, &error)) << c.body << ": " << error;
        std::vector<EventKind> kinds;
        for (const Event &e : events) {
            kinds.push_back(e.kind);
        }
        EXPECT_EQ(kinds, c.kinds) << c.body;
    }
    // A drag from the picture's centre, as far as asked.
    Events events;
    std::string error;
    ASSERT_TRUE(ViewEvents(R"({"turn": [10, -4]})", 750, 500, &events, &error));
    // Half of 750 x 500 is (375, 250), where the Grab and the Turn begin. Adding the asked [10,
    // -4] gives the end, (385, 246).
    EXPECT_EQ(events[1].from[0], 375.0f);
    EXPECT_EQ(events[1].from[1], 250.0f);
    EXPECT_EQ(events[1].to[0], 385.0f);
    EXPECT_EQ(events[1].to[1], 246.0f);
}

// The bodies cover text that is no single JSON object, an object without fields, wrong types,
// wrong element counts, values out of range and unknown names. Some are near misses of valid ones:
// 1056816 is 0x102030, yet as a number it is refused where the string "#102030" is taken, and [1,
// 1, 0, 0] has four numbers but not length 1.
TEST(ConsoleView, AnythingElseIsRefusedAndChangesNothing) {
    const char *bodies[] = {
        "",
        "[]",
        "{}",
        "{\"angle\": NaN}",
        R"({"angle": 1e308})",
        R"({"angle": 2.5})",
        R"({"angle": "90"})",
        R"({"angle": true})",
        R"({"angle": 2})",
        R"({"angle": 179})",
        R"({"angle": 60, "observer": 0.3})",
        R"({"observer": 1000.5})",
        R"({"turn": [1]})",
        R"({"turn": [1, 2, 3]})",
        R"({"turn": ["a", 1]})",
        R"({"pan": {"x": 1}})",
        R"({"pan": [1e6, 0]})",
        R"({"closer": 51})",
        R"({"closer": 1.5})",
        R"({"paused": "yes"})",
        R"({"reset": false})",
        R"({"orientation": [1, 1, 0, 0]})",
        R"({"orientation": [1, 0, 0]})",
        R"({"position": [0, 1000001]})",
        R"({"distance": 0})",
        R"({"distance": -3})",
        R"({"angle": 60, "zoom": 2})",
        R"({"angle": 60} trailing)",
        R"({"background": "gray"})",
        R"({"background": "#12345"})",
        R"({"background": "1234567"})",
        R"({"background": 1056816})",
        R"({"background": ["10", "20", "30"]})",
        R"({"angle": 60, "background": "nope"})",
    };
    for (const char *body : bodies) {
        // The list starts with one event, so both a leftover and a wrongly cleared list show as a
        // size other than 1. The body with angle 60 and observer 0.3 needs this: its first value
        // is good alone, and a parser that appended as it read would leave two events.
        Events events = {KeyEvent('a')};
        std::string error;
        EXPECT_FALSE(ViewEvents(body, 750, 500, &events, &error)) << body;
        EXPECT_FALSE(error.empty()) << body;
        EXPECT_EQ(events.size(), 1u) << body << ": nothing is half done";
    }
}

// POST /api/view's "go": a slot, alone; POST /api/views: a slot and maybe a
// name. Every wrong body refused whole, with the field it names.
TEST(ConsoleViews, GoAndKeepTakeASlotAndANameAlone) {
    // A null name and an empty one are different requests: without the field no SlotName is made,
    // while "" makes one that carries an empty name. The 3.0 row shows that a slot may be written
    // as a decimal if its value is whole.
    struct Good {
        const char *body;
        int slot;
        const char *name; // null: none given, the slot keeps its own
    } keeps[] = {
        {R"({"slot": 1})", 1, nullptr},
        {R"({"slot": 8, "name": "front"})", 8, "front"},
        {R"({"name": "", "slot": 3.0})", 3, ""},
        {R"({"slot": 2, "name": "Vorder\u00e4nsicht \u2014 \ud83d\ude00"})", 2, "Vorder\xc3\xa4nsicht \xe2\x80\x94 \xf0\x9f\x98\x80"},
        {"{\"slot\": 4, \"name\": \"back\\\\side \\\"A\\\"\"}", 4, "back\\side \"A\""},
    };
    for (const Good &c : keeps) {
        // The key event already in the list must survive, so the parsed Keep is the second
        // element, events[1], with the slot in its key member.
        Events events = {KeyEvent('a')};
        std::vector<SlotName> names;
        std::string error;
        ASSERT_TRUE(KeepEvents(c.body, &events, &names, &error)) << c.body << ": " << error;
        ASSERT_EQ(events.size(), 2u) << c.body;
        EXPECT_EQ(events[1].kind, EventKind::Keep);
        EXPECT_EQ(events[1].key, c.slot) << c.body;
        // An absent name must leave the list empty rather than add a blank entry, or keeping a
        // view again would wipe the name that its slot already has.
        if (c.name == nullptr) {
            EXPECT_TRUE(names.empty()) << c.body;
        } else {
            ASSERT_EQ(names.size(), 1u) << c.body;
            EXPECT_EQ(names[0].slot, c.slot);
            EXPECT_EQ(names[0].name, c.name);
        }
    }
    // A name of 200 bytes, in two-byte letters: kept; one byte more: refused.
    std::string longest;
    // The limit counts bytes, not letters: these 100 letters already fill it, and the single "x"
    // added in the second call makes 201 bytes.
    for (int k = 0; k < 100; ++k) {
        longest += "\xc3\xa9";
    }
    Events events;
    std::vector<SlotName> names;
    std::string error;
    EXPECT_TRUE(KeepEvents(R"({"slot": 5, "name": ")" + longest + "\"}", &events, &names, &error)) << error;
    EXPECT_FALSE(KeepEvents(R"({"slot": 5, "name": ")" + longest + "x\"}", &events, &names, &error));

    // The field is the text that the error must begin with. Bodies that fail as JSON, malformed
    // UTF-8 and lone surrogates among them, are blamed on the body as a whole; a well-formed body
    // is blamed on the field at fault. Control characters in a name are refused even when written
    // as escapes: newline, tab, NUL, DEL, ESC and U+009B.
    const struct {
        const char *body, *field;
    } badKeeps[] = {
        {"", "the body"},
        {"[1]", "the body"},
        {R"({"slot": 1} x)", "the body"},
        {"{}", "slot: "},
        {R"({"name": "front"})", "slot: "},
        {R"({"slot": 0})", "slot: "},
        {R"({"slot": 9})", "slot: "},
        {R"({"slot": -1})", "slot: "},
        {R"({"slot": 1.5})", "slot: "},
        {R"({"slot": "1"})", "slot: "},
        {R"({"slot": true})", "slot: "},
        {R"({"slot": null})", "slot: "},
        {R"({"slot": [1]})", "slot: "},
        {R"({"slot": 1e300})", "slot: "},
        {R"({"slot": 1, "name": 5})", "name: "},
        {R"({"slot": 1, "name": null})", "name: "},
        {R"({"slot": 1, "name": ["front"]})", "name: "},
        {R"({"slot": 1, "name": "a\nb"})", "name: "},
        {R"({"slot": 1, "name": "tab\there"})", "name: "},
        {R"({"slot": 1, "name": "nul\u0000"})", "name: "},
        {R"({"slot": 1, "name": "del\u007f"})", "name: "},
        {R"({"slot": 1, "name": "csi\u009b2J"})", "name: "},
        {R"({"slot": 1, "name": "esc\u001b[2J"})", "name: "},
        {"{\"slot\": 1, \"name\": \"\xff\xfe\"}", "the body"},   // no UTF-8
        {"{\"slot\": 1, \"name\": \"\xc0\xaf\"}", "the body"},   // an overlong form
        {R"({"slot": 1, "name": "\ud800"})", "the body"},         // a lone surrogate
        {R"({"slot": 1, "view": {"angle": 60}})", "no field \"view\""},
        {R"({"slot": 1, "name": "front", "go": 1})", "no field \"go\""},
    };
    for (const auto &c : badKeeps) {
        Events kept = {KeyEvent('a')};
        std::vector<SlotName> named;
        std::string why;
        EXPECT_FALSE(KeepEvents(c.body, &kept, &named, &why)) << c.body;
        // With 0 as its position, rfind tries a match at the start of the text alone, so this is a
        // test for a prefix; the wording after it stays free.
        EXPECT_EQ(why.rfind(c.field, 0), 0u) << c.body << ": " << why;
        EXPECT_EQ(kept.size(), 1u) << c.body << ": nothing is half done";
        EXPECT_TRUE(named.empty()) << c.body;
    }

    // Both ends of the slots' range, to catch a bound that is off by one; 0 and 9 are refused
    // below.
    for (int slot : {1, 8}) {
        Events go;
        ASSERT_TRUE(ViewEvents("{\"go\": " + std::to_string(slot) + "}", 750, 500, &go, &error)) << error;
        ASSERT_EQ(go.size(), 1u);
        EXPECT_EQ(go[0].kind, EventKind::Go);
        EXPECT_EQ(go[0].key, slot);
    }
    // A go must be the body's one field. The pair with angle stands in both orders, since a parser
    // reading field by field could notice the clash in one order and miss it in the other.
    const char *badGoes[] = {
        R"({"go": 0})",         R"({"go": 9})",          R"({"go": 2.5})",
        R"({"go": "1"})",       R"({"go": null})",       R"({"go": true})",
        R"({"go": [1]})",       R"({"go": 1, "angle": 60})", R"({"angle": 60, "go": 1})",
        R"({"go": 1, "reset": true})", R"({"go": 1, "zoom": 2})",
    };
    for (const char *body : badGoes) {
        Events go = {KeyEvent('a')};
        std::string why;
        EXPECT_FALSE(ViewEvents(body, 750, 500, &go, &why)) << body;
        // An unknown field is reported ahead of the rule that go stands alone: the body with go
        // and zoom must name zoom, while go beside reset must name go.
        const bool unknown = std::string(body).find("zoom") != std::string::npos;
        EXPECT_EQ(why.rfind(unknown ? "no field \"zoom\"" : "go: ", 0), 0u) << body << ": " << why;
        EXPECT_EQ(go.size(), 1u) << body << ": nothing is half done";
    }
}

// GET /api/views: the slots that hold a view, in order, with their names and
// every field of the view; the state says where a move and the tour stand.
TEST(ConsoleViews, TheListHoldsTheKeptSlotsAndTheStateTheMoveAndTour) {
    // A fresh WallNow keeps no slot, and the list must then be an empty array, not a missing
    // field.
    WallNow now;
    EXPECT_EQ(ViewsJson(now), R"({"views":[]})");
    // Bit k of the mask stands for slot k + 1: bits 0, 2 and 7 are set here, so slots 1, 3 and 8
    // hold views. The mask decides what is listed, not the names: slot 2 has a name below but no
    // bit, and must not appear.
    now.state.kept = 0b10000101;
    now.state.slots[0].angle = 60;
    now.state.slots[2].observer = 1.25;
    now.state.slots[2].background = 0x102030;
    now.state.slots[7].distance = 0.1;
    now.names[0] = "front";
    now.names[1] = "not kept"; // (a name left of a slot that holds no view)
    now.names[7] = "\xc3\xa9t\xc3\xa9";
    const nlohmann::json list = nlohmann::json::parse(ViewsJson(now));
    ASSERT_EQ(list["views"].size(), 3u) << list;
    const struct {
        int slot;
        const char *name;
    } wanted[] = {{1, "front"}, {3, ""}, {8, "\xc3\xa9t\xc3\xa9"}};
    for (std::size_t k = 0; k < 3; ++k) {
        const nlohmann::json &v = list["views"][k];
        EXPECT_EQ(v["slot"], wanted[k].slot) << v;
        EXPECT_EQ(v["name"], wanted[k].name) << v;
        // Slots count from 1 in the JSON and from 0 in the array, hence the minus one. The false
        // asks for a flat wall's view, matching now.room, which is not yet set.
        EXPECT_EQ(v["view"], ViewJson(now.state.slots[wanted[k].slot - 1], false)) << v;
    }
    EXPECT_EQ(list["views"][0]["view"]["angle"], 60.0);
    EXPECT_EQ(list["views"][1]["view"]["observer"], 1.25);
    EXPECT_EQ(list["views"][1]["view"]["background"], "#102030");
    EXPECT_FALSE(list["views"][0]["view"].contains("head")) << "the flat wall has no head";
    // The same slots are written again with the room flag on; that flag alone adds the head to a
    // view.
    now.room = true;
    EXPECT_TRUE(nlohmann::json::parse(ViewsJson(now))["views"][0]["view"].contains("head")) << "a room's";

    // Without a tour the state says none; with one, where it stands.
    now.state.time = 12.5;
    nlohmann::json state = nlohmann::json::parse(StateJson(now));
    EXPECT_FALSE(state.contains("tour")) << state;
    EXPECT_EQ(state["moving"], false);
    now.tour = true;
    now.state.move.active = true;
    // The values are whether the tour plays, its origin on the clock, and the place where it is
    // held. While it plays, the place is worked out from the clock: 12.5 - 2.5 = 10.0, and the
    // third value goes unused.
    now.state.tour = {true, 2.5, 0};
    state = nlohmann::json::parse(StateJson(now));
    EXPECT_EQ(state["moving"], true);
    EXPECT_EQ(state["tour"], (nlohmann::json{{"playing", true}, {"at", 10.0}})) << "the clock less its origin";
    // Paused, the third value is reported as it stands: 4.25, although the clock less the origin
    // would still give 10.0.
    now.state.tour = {false, 2.5, 4.25};
    EXPECT_EQ(nlohmann::json::parse(StateJson(now))["tour"], (nlohmann::json{{"playing", false}, {"at", 4.25}}));
}

// A view read from the state and sent back is the same view, to the bit.
TEST(ConsoleView, AStateSavedAndSentBackIsRestoredExactly) {
    const Setting setting = CubesSetting();
    ViewState saved;
    // The four components must have length 1, as a body's orientation is refused otherwise: the
    // squares are 0.5, 0.01, 0.49 and 0, which add up to 1. The values of this view are chosen to
    // need many decimal digits, so a number printed too short would come back changed.
    const double half = std::sqrt(0.5);
    saved.orientation[0] = half;
    saved.orientation[1] = 0.1;
    saved.orientation[2] = std::sqrt(0.5 - 0.01);
    saved.orientation[3] = 0;
    saved.panX = 0.123456789012345;
    saved.panY = -1.0 / 3;
    saved.distance = 7.0 + 1e-12;
    WallNow now;
    now.state = saved;
    const std::string json = StateJson(now);

    // What a script does: take the three fields out of the state's JSON.
    auto field = [&](const std::string &name) {
        // Cuts one field out of the text without parsing it, so that the digits go back just as
        // they were written. The 3 skips the two quotes and the colon: for distance the value
        // starts 8 + 3 = 11 characters after the opening quote. An array runs through its closing
        // bracket, another value up to the next comma or brace. This relies on JSON without a
        // space after the colon.
        const std::size_t at = json.find("\"" + name + "\":");
        const std::size_t from = at + name.size() + 3;
        const std::size_t to = json[from] == '[' ? json.find(']', from) + 1 : json.find_first_of(",}", from);
        return "\"" + name + "\":" + json.substr(from, to - from);
    };
    const std::string body =
        "{" + field("orientation") + "," + field("position") + "," + field("distance") + "}";
    Events events;
    std::string error;
    ASSERT_TRUE(ViewEvents(body, 750, 500, &events, &error)) << body << ": " << error;
    // The step starts from a fresh state, so the saved values can only have come through the
    // events.
    const ViewState restored = Step(ViewState{}, events, setting);
    for (int k = 0; k < 4; ++k) {
        // Exact comparison is intended: a tolerance would hide the rounding that this test looks
        // for.
        EXPECT_EQ(restored.orientation[k], saved.orientation[k]) << body;
    }
    EXPECT_EQ(restored.panX, saved.panX);
    EXPECT_EQ(restored.panY, saved.panY);
    EXPECT_EQ(restored.distance, saved.distance);
}

TEST(ConsoleView, TheStepKeepsItsBoundsAndSaysTheAngle) {
    Setting setting = CubesSetting();
    setting.turntable = true; // no animation step in between
    std::string said;
    ViewState s =
        Step(ViewState{}, {SetEvent(Field::ViewAngle, 60), SetEvent(Field::ObsX, -1.5)}, setting, &said);
    EXPECT_EQ(s.ViewAngle, 60.0f);
    EXPECT_EQ(s.ObsX, -1.5f);
    // A Set prints a line as a key does, with the angle after it. The second line comes from the
    // observer's Set, which leaves the angle at 60.
    EXPECT_EQ(said, "Viewing angle 60.000000\nViewing angle 60.000000\n");
    // Whatever comes, the state stays within what keys and wheel reach.
    s = Step(s, {SetEvent(Field::ViewAngle, 1e9), SetEvent(Field::Distance, 0.0), SetEvent(Field::PanX, NAN)},
             setting);
    // Step keeps bounds of its own, apart from the parser's checks: an angle of 1e9 ends at 178, a
    // distance of 0 leaves the view farther than 1, and a pan that is NaN leaves the old 0.
    EXPECT_EQ(s.ViewAngle, 178.0f);
    EXPECT_GT(s.distance, 1.0);
    EXPECT_EQ(s.panX, 0.0);
    // Switches travel as numbers in the same kind of event; 0 turns the animation off.
    s = Step(s, {SetEvent(Field::Turning, 0)}, setting);
    EXPECT_FALSE(s.turning);
}

// A model loaded while the wall runs opens framed where the wall is: its
// angle, observer, clock and animation kept; the rest its start.
TEST(ConsoleView, ANewModelOpensFramedAtTheWallsAngle) {
    // Each value set here differs from the one expected after a reset, so a kept field can be told
    // from one that went back to its start.
    Setting setting = CubesSetting();
    ViewState s;
    s.ViewAngle = 40;
    s.ObsX = 2;
    s.time = 3.5;
    s.panX = 4;
    s.distance = 30;
    s.orientation[0] = 0;
    s.orientation[1] = 1;
    setting.turntable = true;
    setting.radius = 2;
    setting.start.distance = 99; // (what Home goes back to: the start's angle's framing)
    const ViewState framed = Step(s, {Plain(EventKind::Model)}, setting);
    EXPECT_EQ(framed.ViewAngle, 40.0f);
    EXPECT_EQ(framed.ObsX, 2.0f);
    EXPECT_EQ(framed.time, 3.5);
    // Pan and orientation return to the start, so the pan of 4 is gone and the orientation's first
    // component is 1 again.
    EXPECT_EQ(framed.panX, 0.0);
    EXPECT_EQ(framed.orientation[0], 1.0);
    // The distance must be worked out anew: neither the 30 of the old view nor the 99 planted in
    // the start may come through.
    EXPECT_NE(framed.distance, 30.0);
    EXPECT_NE(framed.distance, 99.0) << "framed at the wall's angle, not the start's";
}

// The background is part of the state every tile draws: set by the console,
// kept through Home and a new model, in the state's JSON and its digest.
TEST(ConsoleView, TheBackgroundIsPartOfTheState) {
    Setting setting = CubesSetting();
    setting.turntable = true;
    Events events;
    std::string error;
    ASSERT_TRUE(ViewEvents(R"({"background": "#102030"})", 750, 500, &events, &error)) << error;
    ViewState s = Step(ViewState{}, events, setting);
    // The six hex digits of the text become one number, red in the highest byte, which the JSON
    // turns back into the same text.
    EXPECT_EQ(s.background, 0x102030u);
    WallNow now;
    now.state = s;
    EXPECT_NE(StateJson(now).find(R"("background":"#102030")"), std::string::npos) << StateJson(now);
    // A fresh state has a white background, and the field is written even when nobody has set it.
    now.state = ViewState{};
    EXPECT_NE(StateJson(now).find(R"("background":"#ffffff")"), std::string::npos) << StateJson(now);

    // Changes the blue channel by 1, the least difference two colours can have; comparison and
    // digest must both notice it.
    ViewState other = s;
    other.background = 0x102031;
    EXPECT_NE(other, s);
    EXPECT_NE(Digest(other), Digest(s)) << "processes that cleared to other colours do not agree";

    // Moves the view off its start, so Reset and Model have something to change while the colour
    // stays.
    s.distance = 30;
    EXPECT_EQ(Step(s, {Plain(EventKind::Reset)}, setting).background, 0x102030u) << "Home";
    EXPECT_EQ(Step(s, {Plain(EventKind::Model)}, setting).background, 0x102030u) << "a new model";
    // Whatever comes, only a colour is taken.
    for (const double wrong : {-1.0, 16777216.0, 0.5, double(NAN)}) {
        // A wrong number leaves the old colour instead of being clamped. The four values are one
        // below the range, one above it (16777216 is 0xffffff + 1), one that is not whole, and
        // NaN.
        EXPECT_EQ(Step(s, {SetEvent(Field::Background, wrong)}, setting).background, 0x102030u) << wrong;
    }
    // Zero is a colour, black, and must not be taken for "none given".
    EXPECT_EQ(Step(s, {SetEvent(Field::Background, 0)}, setting).background, 0u);
}

// POST /api/model's "up": one of the six axes, or the wall's when none is given.
TEST(ConsoleModels, TheUpOfALoad) {
    // The axis of a refused row is not compared; it just fills the table. Letters must match in
    // case, so "Z" is refused, and an empty or null "up" is an error, not the same as leaving it
    // out.
    const struct {
        const char *body;
        bool ok;
        Up up;
    } cases[] = {
        {R"({"name": "m.ply"})", true, Up::MinusX},
        {R"({"name": "m.ply", "up": "z"})", true, Up::Z},
        {R"({"up": "-z", "name": "m.ply"})", true, Up::MinusZ},
        {R"({"name": "m.ply", "up": "y"})", true, Up::Y},
        {R"({"name": "m.ply", "up": "-y"})", true, Up::MinusY},
        {R"({"name": "m.ply", "up": "x"})", true, Up::X},
        {R"({"name": "m.ply", "up": "Z"})", false, Up::Y},
        {R"({"name": "m.ply", "up": ""})", false, Up::Y},
        {R"({"name": "m.ply", "up": 2})", false, Up::Y},
        {R"({"name": "m.ply", "up": null})", false, Up::Y},
    };
    for (const auto &c : cases) {
        // Starts from an axis other than the wall's MinusX, so the first row proves that the
        // default was written and not merely left in place.
        Up up = Up::Y;
        std::string error;
        EXPECT_EQ(ModelUp(c.body, Up::MinusX, &up, &error), c.ok) << c.body;
        if (c.ok) {
            EXPECT_EQ(up, c.up) << c.body;
        } else {
            EXPECT_NE(error.find("up: "), std::string::npos) << error;
        }
    }
}

// The models' folder: a tree with images, materials, links out and in,
// folders deeper than the list goes, pipes and hidden files. What is listed,
// by path, and what loads.
TEST(ConsoleModels, TheFilesBeneathTheFolderThatTheLibraryReads) {
    // mkdtemp replaces the six X in place with a unique ending, so this must be a writable array
    // and not a pointer to a literal.
    char made[] = "/tmp/console-models.XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string dir = made;
    // The stream is a temporary, so the file is closed and its 4 bytes are written by the end of
    // the statement.
    auto file = [&](const std::string &path) { std::ofstream(dir + "/" + path) << "ply\n"; };
    // A fatal assertion inside a lambda leaves the lambda, not the test, and needs one that
    // returns void.
    auto folder = [&](const std::string &path) { ASSERT_EQ(mkdir((dir + "/" + path).c_str(), 0700), 0); };
    auto link = [&](const char *to, const std::string &path) {
        ASSERT_EQ(symlink(to, (dir + "/" + path).c_str()), 0);
    };
    // Parents come before their children, as mkdir makes a single level at a time.
    for (const char *f : {"a", "a/b", "a/b/c", "a/b/c/d", "a/b/c/d/e", "truck", ".git", "in-link-dir"}) {
        folder(f);
    }
    for (const char *f :
         {"good.ply", "with space.obj", ".hidden.ply", "image.png", "truck.mtl", "README", "Upper.GLTF",
          "scene.mesh.xml", "a.ply", "a-b.ply", "a/x.ply", "a/b/c/d/four.stl", "a/b/c/d/e/five.stl",
          "truck/truck.gltf", "truck/truck.bin", "truck/paint.jpg", ".git/x.ply", "in-link-dir/y.obj"}) {
        file(f);
    }
    // A relative target is resolved from the folder that holds the link, not from the working
    // directory: "../good.ply" in truck is the good.ply at the top.
    link("/etc/passwd", "out.ply");
    link((dir + "/good.ply").c_str(), "in.ply"); // an absolute link into the folder
    link("truck.gltf", "truck/latest.gltf");     // in its own folder
    link("../good.ply", "truck/up.ply");         // into another folder of the tree
    link("in-link-dir", "folder-link");          // to a folder inside
    link("/usr/share", "share");                 // to a folder outside
    link("missing.ply", "dangling.ply");
    ASSERT_EQ(mkfifo((dir + "/truck/pipe.ply").c_str(), 0600), 0);

    std::vector<std::string> listed;
    const ModelList list = ModelsIn(dir);
    for (const ModelFile &f : list.files) {
        listed.push_back(f.name);
    }
    // Byte order puts capitals first, and '-' (0x2d) before '.' (0x2e) before '/' (0x2f): hence
    // a-b.ply, a.ply, a/b/c/d/four.stl, and in-link-dir/y.obj ahead of in.ply.
    EXPECT_EQ(listed,
              (std::vector<std::string>{"Upper.GLTF", "a-b.ply", "a.ply", "a/b/c/d/four.stl", "a/x.ply",
                                        "good.ply", "in-link-dir/y.obj", "in.ply", "scene.mesh.xml",
                                        "truck/latest.gltf", "truck/truck.gltf", "with space.obj"}))
        << "models only, by their paths' bytes, four folders deep at most, hidden ones and links that "
           "leave their folder left out, no folder seen through a link";
    // Leaving out five.stl for its depth does not count as a cut list.
    EXPECT_FALSE(list.cut);
    EXPECT_EQ(list.files.front().bytes, 4u);

    // Needs a name of its own: the table keeps just the pointer from c_str(), which a temporary
    // string would leave dangling.
    const std::string absolute = dir + "/good.ply";
    // Loading is judged apart from listing. A hidden file, an image and a path through a linked
    // folder are accepted though the list omits them, while paths with "." or ".." parts, doubled
    // or trailing slashes and absolute names are refused even where they would lead to a file
    // inside.
    struct Case {
        const char *name;
        bool ok;
    } cases[] = {
        {"good.ply", true},
        {"with space.obj", true},
        {"truck/truck.gltf", true},
        {"truck/latest.gltf", true},
        {"a/b/c/d/four.stl", true},
        {"in.ply", true},
        {".hidden.ply", true},         // (not listed, but the user's to name)
        {"image.png", true},           // (the importer's to refuse)
        {"folder-link/y.obj", true},   // a link to a folder inside: still beneath the folder
        {"a/b/c/d/e/five.stl", false}, // deeper than the list goes
        {"truck/up.ply", false},       // its files would be looked for in truck/
        {"truck/pipe.ply", false},
        {"out.ply", false},
        {"share/doc", false},
        {"dangling.ply", false},
        {"truck", false},
        {"folder-link", false},
        {"truck/../good.ply", false},
        {"../good.ply", false},
        {"./good.ply", false},
        {"truck//truck.gltf", false},
        {"truck/", false},
        {"/etc/passwd", false},
        {absolute.c_str(), false},
        {".", false},
        {"..", false},
        {"", false},
        {"missing.ply", false},
    };
    for (const Case &c : cases) {
        std::string path, name, error;
        // The name goes into the JSON without escaping, so names in the table must hold no quote
        // or backslash.
        const std::string body = "{\"name\": \"" + std::string(c.name) + "\"}";
        EXPECT_EQ(ModelInFolder(dir, body, &path, &name, &error), c.ok) << body << ": " << error;
        if (c.ok) {
            // The path is the folder and the name as asked, with links left unresolved:
            // truck/latest.gltf stays that and does not become truck/truck.gltf.
            EXPECT_EQ(path, dir + "/" + c.name);
            EXPECT_EQ(name, c.name);
        }
    }
    // The last body ends its name with an escaped NUL. A C function would stop there and find
    // good.ply, so the whole string has to be checked before it is used as a path.
    for (const char *body : {R"({"name": 3})", R"({"name": "good.ply", "also": 1})", R"(["good.ply"])",
                             "{\"name\": \"good.ply\\u0000\"}"}) {
        std::string path, name, error;
        EXPECT_FALSE(ModelInFolder(dir, body, &path, &name, &error)) << body;
    }
    // "up" beside the name, and nothing else.
    {
        std::string path, name, error;
        EXPECT_TRUE(ModelInFolder(dir, R"({"name": "good.ply", "up": "z"})", &path, &name, &error)) << error;
        for (const char *body : {R"({"name": "good.ply", "up": "z", "also": 1})", R"({"up": "z"})"}) {
            EXPECT_FALSE(ModelInFolder(dir, body, &path, &name, &error)) << body;
        }
    }
    // rm deletes the links themselves and not their targets, so the files and folders outside that
    // the tree points to stay as they are.
    ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

// 10,001 models: the first 10,000 of the paths' order, and the list cut.
TEST(ConsoleModels, TheListIsCutAtTenThousand) {
    char made[] = "/tmp/console-many.XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string dir = made;
    ASSERT_EQ(mkdir((dir + "/many").c_str(), 0700), 0);
    // The loop includes 10000, which makes 10,001 files. Padding to five digits makes the order of
    // bytes that of the numbers, so 10000.ply is the one past the limit.
    for (int k = 0; k <= 10000; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "/many/%05d.ply", k);
        std::ofstream(dir + name) << "ply\n";
    }
    const ModelList list = ModelsIn(dir);
    ASSERT_EQ(list.files.size(), MostModels);
    EXPECT_TRUE(list.cut);
    EXPECT_EQ(list.files.front().name, "many/00000.ply");
    EXPECT_EQ(list.files.back().name, "many/09999.ply");
    // With one file fewer the rest fit exactly, and 10000.ply moves into the last place. A check
    // that reported a cut on reaching the limit, instead of passing it, would fail here.
    unlink((dir + "/many/00000.ply").c_str());
    const ModelList whole = ModelsIn(dir);
    EXPECT_EQ(whole.files.size(), MostModels);
    EXPECT_FALSE(whole.cut) << "10,000 exactly: not cut";
    EXPECT_EQ(whole.files.back().name, "many/10000.ply");
    // The flag is already up when the call starts; the listing must give up and mark itself
    // incomplete, so that a partial list is not taken for the whole.
    std::atomic<bool> stop{true};
    EXPECT_TRUE(ModelsIn(dir, &stop).cut) << "stopped: cut";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

// The extensions the list takes are those the library reads, as it says
// itself (the wall does not link it, so it keeps a list of its own).
TEST(ConsoleModels, TheExtensionsAreTheLibrarys) {
    Assimp::Importer importer;
    std::string all;
    importer.GetExtensionList(all);
    std::vector<std::string> library;
    // Splits a list such as "*.a;*.b". At the last pattern find returns npos, which min turns into
    // the length: the ends are 3 and 7, and the next start, 8, is past the text and stops the
    // loop. An empty list never enters it.
    for (std::size_t from = 0; from < all.size();) {
        const std::size_t end = std::min(all.find(';', from), all.size());
        std::string pattern = all.substr(from, end - from);
        EXPECT_EQ(pattern.rfind("*.", 0), 0u) << pattern;
        library.push_back(pattern.substr(2));
        from = end + 1;
    }
    std::vector<std::string> ours = ModelExtensions();
    // Both are sorted because the order of the extensions does not matter, while a missing, extra
    // or repeated one does.
    std::sort(library.begin(), library.end());
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, library);
    // Case is ignored, and an extension may have two parts, as in mesh.xml.
    for (const char *name : {"a.ply", "A.PLY", "b.Gltf", "c.mesh.xml", "d.x"}) {
        EXPECT_TRUE(ModelExtension(name)) << name;
    }
    // The name's ending decides, so a.ply.png is an image, and something must stand before the
    // dot: ".ply" alone is no model.
    for (const char *name : {"a.png", "a.mtl", "a.bin", "ply", ".ply", "a.ply.png", "a."}) {
        EXPECT_FALSE(ModelExtension(name)) << name;
    }
}

TEST(ConsoleToken, RandomAndComparedWhole) {
    const std::string a = NewToken(), b = NewToken();
    // A hex digit holds 4 bits, so 64 of them make 256.
    EXPECT_EQ(a.size(), 64u) << "256 bits";
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
    EXPECT_TRUE(SameToken(a, a));
    // Differs from the token in its last character alone, which a comparison that ended early
    // would let pass. The list below adds a token one character short and one too long, so the
    // lengths must agree too.
    std::string last = a;
    last.back() = last.back() == '0' ? '1' : '0';
    for (const std::string &wrong : {last, a.substr(0, 63), a + "0", std::string(), b}) {
        EXPECT_FALSE(SameToken(wrong, a)) << wrong;
    }
    EXPECT_FALSE(SameToken("", "")) << "no token lets nobody in";
}

TEST(ConsoleDesk, RequestsGoIntoOnePassAndAreAnsweredAfterItsStep) {
    Desk desk;
    long answered = 0;
    for (int k = 0; k < 5; ++k) {
        // Seven events each: three such requests fit a pass, the fourth waits.
        desk.Queue(Events(7, SetEvent(Field::ObsX, k)), [&answered](const WallNow &) { ++answered; });
    }
    Events pending = {KeyEvent('a')};
    desk.TakeEvents(&pending, 0);
    // A request is taken whole or left: three make 21 events, and a fourth would make 28, over the
    // pass's 24. With the key already pending that gives 22.
    ASSERT_EQ(pending.size(), 22u);
    EXPECT_EQ(pending.front().kind, EventKind::Set) << "ahead of the windows' events";
    EXPECT_EQ(pending.back().kind, EventKind::Key);
    EXPECT_EQ(answered, 0) << "not before the pass has stepped";
    desk.Published(WallNow{});
    // Published answers the requests whose events were taken, not those still waiting in the
    // queue.
    EXPECT_EQ(answered, 3);
    pending.clear();
    desk.TakeEvents(&pending, 0);
    // The two requests left over, 2 x 7 events.
    EXPECT_EQ(pending.size(), 14u);
    desk.Published(WallNow{});
    EXPECT_EQ(answered, 5);
}

// A request's names go with its events into the pass that takes them; one
// that waits for the next pass keeps its names till then.
TEST(ConsoleDesk, NamesGoWithTheirRequestsEvents) {
    Desk desk;
    // A Keep as the parser builds it, with the slot's number in key.
    auto keep = [](int slot) {
        Event e{EventKind::Keep};
        e.key = static_cast<unsigned char>(slot);
        return e;
    };
    desk.Queue({keep(1)}, nullptr, {{1, "front"}});
    desk.Queue(Events(22, SetEvent(Field::ObsX, 1)), nullptr);
    desk.Queue({keep(2), keep(3)}, nullptr, {{2, "side"}, {3, "top"}}); // over the pass's 24: the next pass's
    desk.Queue({keep(4)}, nullptr); // no name: the slot keeps its own
    Events pending;
    // An entry already in the list shows that TakeEvents appends names and does not replace the
    // list.
    std::vector<SlotName> names = {{7, "there before"}};
    desk.TakeEvents(&pending, 0, &names);
    // The first two requests give 1 + 22 = 23 events; the third would make 25 and waits. The
    // fourth has one event and would fit as the 24th, yet it waits as well: requests do not
    // overtake each other, or a later one could act before an earlier one.
    ASSERT_EQ(pending.size(), 23u);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].name, "there before");
    EXPECT_EQ(names[1].slot, 1);
    EXPECT_EQ(names[1].name, "front");
    desk.Published(WallNow{});
    pending.clear();
    names.clear();
    desk.TakeEvents(&pending, 0, &names);
    // The two waiting requests go together, slots 2 and 3 and then 4, in the order they were
    // queued.
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0].key, 2);
    EXPECT_EQ(pending[2].key, 4);
    // Slot 4's request brought no name and adds no entry, so there are fewer names than Keep
    // events.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].slot, 2);
    EXPECT_EQ(names[0].name, "side");
    EXPECT_EQ(names[1].slot, 3);
    EXPECT_EQ(names[1].name, "top");
}

TEST(ConsoleDesk, PicturesAndLivePicturesAreTakenWhenAsked) {
    Desk desk;
    Events pending;
    desk.TakeEvents(&pending, 100);
    EXPECT_TRUE(pending.empty()) << "nothing asked: no picture taken";

    const struct {
        bool taken;
        const char *png, *error, *told;
    } pictures[] = {
        {false, "", "cannot write it", "cannot write it"},
        {true, "\x89PNG bytes", "", "png \x89PNG bytes"},
    };
    for (const auto &p : pictures) {
        std::string told = "none";
        // The callback receives either the picture or, with a null pointer, the reason there is
        // none; that is why it tests the pointer before reading it.
        desk.AskPicture([&told](std::shared_ptr<const std::string> png, const std::string &why) {
            told = png ? "png " + *png : why;
        });
        pending.clear();
        desk.TakeEvents(&pending, 100);
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending[0].kind, EventKind::Picture);
        // The event says whom the picture is for, so that the pass can hand it back to the
        // console.
        EXPECT_EQ(pending[0].picture, PictureFor::Console);
        desk.PictureTaken(p.taken, p.png, p.error);
        // PictureTaken has run the callback by the time it returns, so told, captured by
        // reference, is still alive and already set.
        EXPECT_EQ(told, p.told);
    }

    long seen = -1, later = -1;
    // The number is the last frame the asker has seen, and the answer must be a newer one. Frame 1
    // satisfies the request with 0 but not the one with 1, which goes on waiting for frame 2.
    desk.AskLive(0, [&seen](const LiveFrame &f) { seen = f.number; });
    desk.AskLive(1, [&later](const LiveFrame &f) { later = f.number; });
    EXPECT_EQ(seen, -1) << "no picture yet: it waits";
    // The steady clock's seconds, as the pass passes them.
    auto taken = [&desk](double at) {
        Events events;
        desk.TakeEvents(&events, at);
        return !events.empty() && events.back().kind == EventKind::Live;
    };
    // Later moments are given as offsets from this one, so the test checks the pacing without
    // sleeping.
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    EXPECT_TRUE(taken(now));
    // The frame asked for at now has not been delivered yet; until GiveLive brings it, no other is
    // requested, however much time has passed since.
    EXPECT_FALSE(taken(now + 0.2)) << "one at a time";
    desk.GiveLive(2, 1, std::vector<unsigned char>(6, 7));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(later, -1) << "one newer than frame 1 was asked for";
    // Eight a second means 0.125 seconds between pictures: 0.01 after the last is too early, 0.2
    // is late enough. The second request is still open, so time is all that holds it back.
    EXPECT_FALSE(taken(now + 0.01)) << "at most eight a second";
    EXPECT_TRUE(taken(now + 0.2));
    desk.GiveLive(2, 1, std::vector<unsigned char>(6, 7));
    // The second delivery is numbered 2, newer than the 1 this asker had seen, so the wait ends
    // here.
    EXPECT_EQ(later, 2);
    EXPECT_FALSE(taken(now + 60)) << "nobody asked since: none taken";
}

} // namespace
