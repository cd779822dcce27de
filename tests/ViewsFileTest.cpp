// The kept views' file: each fault named by its field's path, the fields
// left out taken from the start, and the text written back to the same bits.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <nlohmann/json.hpp>

#include "view/view_json.h"
#include "view/views_file.h"

namespace {

// A file of one view in slot 1, the view's members given.
std::string OneView(const std::string &members) {
    // The closing text ends the view, its kept view, the list and the file in turn, so members is
    // only what stands between the view's own braces. A fault in it is then named from
    // views[0].view on.
    return R"({"views": [{"slot": 1, "name": "front", "view": {)" + members + "}}]}";
}

// Reads a text that must be refused and gives back the message. The one named view put in the list
// beforehand shows whether a refusal touched it. The expectations don't end the function, so at(0)
// is used: on an emptied list it throws, where [0] would be undefined.
std::string Error(const std::string &text) {
    std::vector<KeptView> views(1);
    views[0].name = "as it was";
    std::string error;
    EXPECT_FALSE(ReadViews(text, SavedView(), &views, &error)) << text.substr(0, 300);
    EXPECT_EQ(views.size(), 1u) << "views refused leave the list as it was";
    EXPECT_EQ(views.at(0).name, "as it was");
    return error;
}

// Reads a text that must be taken. EXPECT is needed because gtest's ASSERT can't be used in a
// function that returns a value; after a failure the list still comes back, so a caller checks its
// size before indexing it.
std::vector<KeptView> Read(const std::string &text, const SavedView &start = SavedView()) {
    std::vector<KeptView> views;
    std::string error;
    EXPECT_TRUE(ReadViews(text, start, &views, &error)) << error << "\n" << text;
    return views;
}

} // namespace

TEST(ViewsFile, EachFaultNamesItsField) {
    // The file, views, views[0], view and head are five levels, and position's first bracket is
    // the sixth. Eleven further [0] reach the 17th, the first past the limit of 16, and that is
    // the path expected below. Thirteen brackets go to level 18, so the message must name the
    // first level too deep, not the deepest.
    std::string deep = R"({"views": [{"slot": 1, "view": {"head": {"position": )" + std::string(13, '[');
    deep += std::string(13, ']') + "}}}]}";
    const struct {
        std::string text, error;
    } cases[] = {
        // The file and its list.
        {"", "not JSON, at byte 1 (line 1, column 1): syntax error while parsing value - unexpected end of input; "
             "expected '[', '{', or a literal"},
        {"[]", "not a JSON object"},
        {"{}", "views: missing"},
        {R"({"views": {}})", "views: not an array"},
        {R"({"views": [], "slots": []})", "slots: unknown field"},
        {R"({"views": [], "views": []})", "views: given twice"},
        {R"({"views": [7]})", "views[0]: not an object"},
        {R"({"views": [1, 2, 3, 4, 5, 6, 7, 8, 9]})", "views: 9, more than 8"},
        {deep, "views[0].view.head.position" + std::string("[0][0][0][0][0][0][0][0][0][0][0]") +
                   ": nested deeper than 16 objects and arrays"},
        // A kept view's slot and name.
        {R"({"views": [{"name": "a", "view": {}}]})", "views[0].slot: missing"},
        {R"({"views": [{"slot": 1}]})", "views[0].view: missing"},
        {R"({"views": [{"slot": 1, "view": {}, "colour": 1}]})", "views[0].colour: unknown field"},
        {R"({"views": [{"slot": 0, "view": {}}]})", "views[0].slot: not a whole number from 1 to 8"},
        {R"({"views": [{"slot": 9, "view": {}}]})", "views[0].slot: not a whole number from 1 to 8"},
        {R"({"views": [{"slot": 1.5, "view": {}}]})", "views[0].slot: not a whole number from 1 to 8"},
        {R"({"views": [{"slot": "1", "view": {}}]})", "views[0].slot: not a whole number from 1 to 8"},
        {R"({"views": [{"slot": 3, "view": {}}, {"slot": 1, "view": {}}, {"slot": 3, "view": {}}]})",
         "views[2].slot: 3 again (views[0] holds it)"},
        {R"({"views": [{"slot": 1, "name": 5, "view": {}}]})", "views[0].name: not a string"},
        {R"({"views": [{"slot": 1, "name": ")" + std::string(201, 'n') + R"(", "view": {}}]})",
         "views[0].name: 201 bytes, more than 200"},
        {R"({"views": [{"slot": 1, "name": "a\nb", "view": {}}]})", "views[0].name: holds a control character"},
        {R"({"views": [{"slot": 1, "name": "a\u007f", "view": {}}]})", "views[0].name: holds a control character"},
        {R"({"views": [{"slot": 1, "name": "\u009b2J", "view": {}}]})", "views[0].name: holds a control character"},
        // The view's fields.
        {R"({"views": [{"slot": 1, "view": [90]}]})", "views[0].view: not an object"},
        {OneView(R"("zoom": 2)"), "views[0].view.zoom: unknown field"},
        {OneView(R"("angle": 1e400)"), "views[0].view.angle: not a finite number (1e400)"},
        {OneView(R"("angle": 90, "angle": 60)"), "views[0].view.angle: given twice"},
        {OneView(R"("head": {"position": [0, 0, 0], "size": 1})"), "views[0].view.head.size: unknown field"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Error(c.text), c.error) << c.text.substr(0, 300);
    }

    // Each field's wrong values, and why.
    const struct {
        // The path below the view; a dot means a member of head.
        std::string field;
        // JSON text pasted in as it stands, so a value that is to be a string brings its own
        // quotes.
        std::vector<std::string> values;
        // One reason serves all the row's values. Orientation needs several rows because the
        // length is part of the message: [1, 1, 0, 0] has length sqrt(2), written 1.414214.
        std::string why;
    } fields[] = {
        {"angle", {"2.9", "178.5", R"("90")"}, "not a number from 3 to 178"},
        {"observer", {"-1000.5", "1001", "[0]"}, "not a number from -1000 to 1000"},
        {"orientation", {"[1, 0, 0]", "[1, 0, 0, null]", "{}"}, "not four numbers [w, x, y, z]"},
        {"orientation", {"[1, 1, 0, 0]"}, "not of unit length (its length is 1.414214)"},
        {"orientation", {"[1.000002, 0, 0, 0]"}, "not of unit length (its length is 1.000002)"},
        {"orientation", {"[0, 0, 0, 0]"}, "not of unit length (its length is 0)"},
        {"position",
         {"[1]", "[1, 2, 3, 4]", "[1000000.5, 0]", "[0, 0, true]", "[0, 0, -1e7]"},
         "not two or three numbers, each within +-1000000"},
        {"distance", {"0", "-2", "1.5e9", R"("10")"}, "not a number more than 0 and at most 1000000000"},
        {"paused", {"1", R"("true")", "null"}, "not true or false"},
        {"background",
         {R"("red")", "16777215", R"("#fffff")", R"("#gggggg")"},
         R"(not a colour ("#rrggbb", "black", "white" or "grey"))"},
        {"head", {"[0, 0, 0]", "true"}, "not an object"},
        {"head", {"{}"}, "neither position nor orientation"},
        {"head.position", {"[0, 1.7]", "[0, 0, 2e6]"}, "not three numbers, each within +-1000000"},
        {"head.orientation", {"[0.5, 0.5, 0.5, 0.6]"}, "not of unit length (its length is 1.053565)"},
        {"rotation", {"[0, 90]", "[0, -1000001, 0]"}, "not three numbers of degrees, each within +-1000000"},
    };
    for (const auto &f : fields) {
        const std::size_t dot = f.field.find('.');
        // Each value gets a file of its own, since a read reports one fault and a second in the
        // same text would go untested.
        for (const std::string &value : f.values) {
            // For head.position and [0, 1.7] this makes "head": {"position": [0, 1.7]}; for angle,
            // which has no dot, "angle": 2.9.
            const std::string member = dot == std::string::npos
                                           ? "\"" + f.field + "\": " + value
                                           : "\"head\": {\"" + f.field.substr(dot + 1) + "\": " + value + "}";
            EXPECT_EQ(Error(OneView(member)), "views[0].view." + f.field + ": " + f.why) << member;
        }
    }
}

TEST(ViewsFile, FieldsLeftOutAreTheStartsAndSlotsComeInOrder) {
    SavedView start;
    // These differ from a default SavedView's values, so a field filled from the defaults instead
    // of from start would show.
    start.angle = 60, start.distance = 7, start.position[2] = -3, start.head[1] = 1.7, start.rotation[1] = 45;
    const std::vector<KeptView> views = Read(R"({"views": [
        {"slot": 6, "name": "side", "view": {"position": [1.5, -2], "background": "grey", "paused": true}},
        {"slot": 2, "view": {"orientation": [1.0000005, 0, 0, 0], "head": {"orientation": [0, 0, 1, 0]}}},
        {"slot": 8, "name": "façade ✓ \"q\"", "view": {"angle": 3, "observer": -1000, "background": "#0A0b0C",
                                                    "distance": 1e9, "rotation": [1, 2, 3]}}]})",
                                             start);
    ASSERT_EQ(views.size(), 3u);
    // The file gives slots 6, 2, 8; the list comes back sorted by slot.
    EXPECT_EQ(views[0].slot, 2);
    EXPECT_EQ(views[1].slot, 6);
    EXPECT_EQ(views[2].slot, 8);

    EXPECT_EQ(views[0].name, "") << "a name left out";
    SavedView two = start;
    // The file's 1.0000005 is 5e-7 off unit length, within the tolerance, and becomes 1. That is
    // start's orientation again, so only the head's turn is set here.
    two.headTurn[0] = 0, two.headTurn[2] = 1; // the head's position is start's
    EXPECT_EQ(views[0].view, two) << "an orientation within 1e-6 of unit length is made unit";

    SavedView six = start;
    six.position[0] = 1.5, six.position[1] = -2; // z is start's
    six.background = 0x808080, six.paused = true;
    EXPECT_EQ(views[1].name, "side");
    EXPECT_EQ(views[1].view, six);

    SavedView eight = start;
    // 3, -1000 and 1e9 are bounds themselves and must be taken. The colour's hex digits may be of
    // either case.
    eight.angle = 3, eight.observer = -1000, eight.background = 0x0a0b0c, eight.distance = 1e9;
    eight.rotation[0] = 1, eight.rotation[1] = 2, eight.rotation[2] = 3;
    EXPECT_EQ(views[2].name, "façade ✓ \"q\"");
    EXPECT_EQ(views[2].view, eight);

    EXPECT_TRUE(Read(R"({"views": []})").empty());
}

TEST(ViewsFile, ItsTextReadsBackBitForBit) {
    // Numbers of every kind a view may hold: -0, subnormal, thirds, the bounds,
    // and a turn of unit length but for rounding, as the wall keeps one.
    SavedView odd;
    odd.angle = 178, odd.observer = -1.0 / 3, odd.distance = 1e-300;
    // The squares add up to 0.99, so each part is divided by about 0.995 and is no short decimal.
    const double q[4] = {0.3, -0.4, 0.5, 0.7};
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int k = 0; k < 4; ++k) {
        odd.orientation[k] = q[k] / norm;
        // Reversed and negated, the head's turn differs from the orientation in every component,
        // so mixing up the two would show.
        odd.headTurn[3 - k] = -q[k] / norm;
    }
    // ldexp(1, -1074) is the smallest double above 0.
    odd.position[0] = -0.0, odd.position[1] = std::ldexp(1.0, -1074), odd.position[2] = 1e6;
    odd.paused = true, odd.background = 0x00ff7f;
    odd.head[0] = DBL_MIN, odd.head[1] = 1.7, odd.head[2] = -1e-300;
    odd.rotation[0] = -1e6, odd.rotation[1] = 123456.789, odd.rotation[2] = -0.0;
    SavedView plain;
    // The next double above 3, which takes all 17 digits to write: rounded to 16 it would read
    // back as 3.
    plain.angle = 3.0000000000000004, plain.distance = 1e9;

    std::vector<KeptView> views(2);
    views[0].slot = 7, views[0].name = "a \"quoted\" \\ name, ünïcode", views[0].view = odd;
    views[1].slot = 1, views[1].view = plain;
    for (bool room : {true, false}) {
        SCOPED_TRACE(room ? "in a room" : "on the flat wall");
        std::vector<KeptView> written = views;
        SavedView start;
        // One start serves every view in the file, so the plain view must also be expected with
        // the odd one's z and head.
        if (!room) {
            // The flat wall writes neither z nor the head: they are start's.
            start.position[2] = odd.position[2];
            std::copy(odd.head, odd.head + 3, start.head);
            std::copy(odd.headTurn, odd.headTurn + 4, start.headTurn);
            written[1].view.position[2] = start.position[2];
            std::copy(odd.head, odd.head + 3, written[1].view.head);
            std::copy(odd.headTurn, odd.headTurn + 4, written[1].view.headTurn);
        }
        const std::string text = ViewsText(written, room);
        SCOPED_TRACE(text);
        const std::vector<KeptView> back = Read(text, start);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[0].slot, 1);
        EXPECT_EQ(back[0].name, "");
        // The views were written as slots 7 and 1 and come back as 1 and 7, so the indices cross.
        EXPECT_EQ(back[0].view, written[1].view);
        EXPECT_EQ(back[1].slot, 7);
        EXPECT_EQ(back[1].name, written[0].name);
        EXPECT_EQ(back[1].view, written[0].view);
        // Swapped back into the order first written, the views must give the same text. This also
        // catches a -0 read as 0, which compares equal as a double but is written differently.
        EXPECT_EQ(ViewsText({back[1], back[0]}, room), text);
    }
}

TEST(ViewsFile, OneMemberALineForAPersonToEdit) {
    KeptView front;
    front.slot = 3, front.name = "front";
    front.view.orientation[0] = std::sqrt(0.5), front.view.orientation[2] = -std::sqrt(0.5);
    // The z of -2 must be missing from the flat wall's text below and present in the room's JSON
    // after it.
    front.view.position[0] = 0.1, front.view.position[2] = -2;
    // Compared whole, so the order of members, the indent, the arrays kept on one line, the .0 on
    // whole numbers and the final newline are all fixed.
    EXPECT_EQ(ViewsText({front}, false), R"({
  "views": [
    {
      "slot": 3,
      "name": "front",
      "view": {
        "angle": 90.0,
        "observer": 0.0,
        "orientation": [0.7071067811865476, 0.0, -0.7071067811865476, 0.0],
        "position": [0.1, 0.0],
        "distance": 10.0,
        "paused": false,
        "background": "#ffffff",
        "rotation": [0.0, 0.0, 0.0]
      }
    }
  ]
}
)");
    const nlohmann::json room = ViewJson(front.view, true);
    EXPECT_EQ(room["position"], nlohmann::json({0.1, 0.0, -2.0}));
    // The JSON library compares numbers by value, so the integers parsed here equal the doubles in
    // the view.
    EXPECT_EQ(room["head"], nlohmann::json::parse(R"({"position": [0, 0, 0], "orientation": [1, 0, 0, 0]})"));
    EXPECT_FALSE(ViewJson(front.view, false).contains("head"));
    EXPECT_EQ(ViewsText({}, true), "{\n  \"views\": []\n}\n");
    EXPECT_TRUE(Read(ViewsText({}, true)).empty());
}
