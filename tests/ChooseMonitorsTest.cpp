// Which monitor each tile covers, from the monitors a screen reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/monitors.h"

namespace {

// A 1200x800 screen: its output's own monitor over all of it, and six
// 400x400 monitors in a grid, listed in no particular order.
const std::vector<Monitor> Screen = {
    {"DUMMY0", 0, 0, 1200, 800},    {"top-right", 800, 0, 400, 400},   {"low-mid", 400, 400, 400, 400},
    {"top-left", 0, 0, 400, 400},   {"low-right", 800, 400, 400, 400}, {"top-mid", 400, 0, 400, 400},
    {"low-left", 0, 400, 400, 400},
};

// Reduces monitors to their names, so that one comparison checks both the choice and its order,
// and a failure prints readable names.
std::vector<std::string> Names(const std::vector<Monitor> &chosen) {
    std::vector<std::string> names;
    for (const Monitor &m : chosen) {
        names.push_back(m.name);
    }
    return names;
}

// DUMMY0 contains the other six and drops out, which leaves exactly the 3x2 that are needed. Twice
// the centre height is 1200 for the low monitors and 400 for the top ones, so the low row comes
// first, and x orders each row.
TEST(ChooseMonitors, ByPositionLowerRowFirstLeavingOutTheSpanningMonitor) {
    std::vector<Monitor> chosen;
    std::string error;
    ASSERT_TRUE(ChooseMonitors(Screen, nullptr, 3, 2, &chosen, &error)) << error;
    EXPECT_EQ(Names(chosen), (std::vector<std::string>{"low-left", "low-mid", "low-right", "top-left",
                                                       "top-mid", "top-right"}));
    // Checks that the rectangle comes along with the name: low-mid is at 400,400. at() throws if
    // the list is too short, where [] would read past its end.
    EXPECT_EQ(chosen.at(1).x, 400);
    EXPECT_EQ(chosen[1].y, 400);
}

// A room's "monitor": k takes them in the order --monitors does, whatever
// the count: the grid's, and a row of unequal heights by their bottom edges.
TEST(ListedMonitors, InTheOrderOfMonitorsLowestFirstWithoutTheSpanningOne) {
    // Bottom edges are 800 for the low monitors and 400 for the top ones; ties go by x.
    EXPECT_EQ(Names(ListedMonitors(Screen)), (std::vector<std::string>{"low-left", "low-mid", "low-right",
                                                                       "top-left", "top-mid", "top-right"}));
    const std::vector<Monitor> uneven = {
        {"tall-right", 1920, 0, 1080, 1920}, {"wide-left", 0, 840, 1920, 1080}, {"above", 0, 0, 1920, 840}};
    // tall-right and wide-left both end at 1920 (0 + 1920 and 840 + 1080), so x puts wide-left
    // first; above ends at 840. Sorting by top edges would put above ahead of tall-right.
    EXPECT_EQ(Names(ListedMonitors(uneven)), (std::vector<std::string>{"wide-left", "tall-right", "above"}));
    EXPECT_TRUE(ListedMonitors({}).empty());
}

// Names override position and the rule about spanning: DUMMY0 is accepted as tile 2, and
// top-right, which is not named, is simply left out.
TEST(ChooseMonitors, ByNamesInTheirOrderAnySpanningOneIncluded) {
    std::vector<Monitor> chosen;
    std::string error;
    ASSERT_TRUE(
        ChooseMonitors(Screen, "top-mid,DUMMY0,low-left,top-left,low-right,low-mid", 3, 2, &chosen, &error));
    EXPECT_EQ(Names(chosen), (std::vector<std::string>{"top-mid", "DUMMY0", "low-left", "top-left",
                                                       "low-right", "low-mid"}));
}

TEST(ChooseMonitors, WrongSetUpsSayWhy) {
    // Drops low-left, the last entry. DUMMY0 still contains the remaining five, so the count in
    // the message is 5 and its list starts with top-right.
    const std::vector<Monitor> five(Screen.begin(), Screen.end() - 1);
    // Each case is tried on a 3x2 grid, and said is a part of the message expected. The cases
    // follow the checks in ChooseMonitors: number of monitors, number of names, unknown, repeated
    // and empty names. The last, five commas, makes six empty names: it passes the count and must
    // be reported as empty, not as repeated.
    const struct {
        const std::vector<Monitor> *monitors;
        const char *names;
        const char *said;
    } cases[] = {
        {&five, nullptr, "this screen has 5 that contain no other:\n  top-right 400x400+800+0"},
        {&Screen, "low-left,low-mid,low-right,top-left,top-mid",
         "six monitor names, one per tile, not 5; the screen's monitors are:\n  DUMMY0"},
        {&Screen, "low-left,low-mid,low-right,top-left,top-mid,top-right,DUMMY0", "not 7"},
        {&Screen, "low-left,low-mid,low-right,top-left,top-mid,nope", "there is no monitor nope"},
        {&Screen, "low-left,low-mid,low-left,top-left,top-mid,top-right",
         "monitor low-left is named twice; the screen's monitors are:\n  DUMMY0 1200x800+0+0"},
        {&Screen, "low-left,,low-right,top-left,top-mid,top-right",
         "monitor name 2 of the six is empty; the screen's monitors are:\n  DUMMY0 1200x800+0+0"},
        {&Screen, ",,,,,", "monitor name 1 of the six is empty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.names != nullptr ? c.names : "(no names)");
        // Fresh for each case, so a message left from the one before cannot satisfy the search
        // below.
        std::vector<Monitor> chosen;
        std::string error;
        EXPECT_FALSE(ChooseMonitors(*c.monitors, c.names, 3, 2, &chosen, &error));
        // Searches for a part only, so the rest of the monitor list need not be spelled out in
        // each case.
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
}

TEST(ChooseMonitors, AnyGridTakesOneMonitorPerTileRowByRowFromTheBottom) {
    std::vector<Monitor> chosen;
    std::string error;
    // Two columns of three rows, listed in no particular order.
    const std::vector<Monitor> tall = {{"c", 0, 400, 300, 200},   {"f", 300, 0, 300, 200},
                                       {"a", 0, 800, 300, 200},   {"d", 300, 400, 300, 200},
                                       {"b", 300, 800, 300, 200}, {"e", 0, 0, 300, 200}};
    // Twice the centre height is 1800 for a and b, 1000 for c and d, 200 for e and f; each pair is
    // then ordered by x, 0 before 300.
    ASSERT_TRUE(ChooseMonitors(tall, nullptr, 2, 3, &chosen, &error)) << error;
    EXPECT_EQ(Names(chosen), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    // With names, the screen may have more monitors than the grid has tiles: two of seven are
    // taken here. The list filled above is reused, which relies on ChooseMonitors clearing it.
    ASSERT_TRUE(ChooseMonitors(Screen, "low-left,top-right", 1, 2, &chosen, &error)) << error;
    EXPECT_EQ(Names(chosen), (std::vector<std::string>{"low-left", "top-right"}));
    // Eight tiles against the six monitors that contain no other; DUMMY0 is not counted to make up
    // the number.
    EXPECT_FALSE(ChooseMonitors(Screen, nullptr, 4, 2, &chosen, &error));
    EXPECT_NE(error.find("the wall needs eight monitors, one per tile, and this screen has 6"),
              std::string::npos)
        << error;
    // The same two names that filled the 1x2 grid are too few for 2x2.
    EXPECT_FALSE(ChooseMonitors(Screen, "low-left,top-right", 2, 2, &chosen, &error));
    EXPECT_NE(error.find("--monitors takes four monitor names, one per tile, not 2"), std::string::npos)
        << error;
}

TEST(ShapeFromScreens, TheScreensSizeWhenAllAgreeAndAskForTheTileSizeWhenNot) {
    const std::vector<Monitor> same = {{"", 0, 0, 1920, 1080}, {"", 1920, 0, 1920, 1080}};
    const std::vector<Monitor> differ = {{"", 0, 0, 1920, 1080}, {"", 1920, 0, 1280, 1024}};
    std::string error;
    Grid wall;
    EXPECT_TRUE(ShapeFromScreens(same, true, &wall, &error));
    EXPECT_EQ(wall.shapeWidth, 1920);
    EXPECT_EQ(wall.shapeHeight, 1080);
    // Only shapeWidth and shapeHeight may change; 250 is the width a new Grid starts with.
    EXPECT_EQ(wall.width, 250) << "the windows' own start-up size stays";

    Grid untouched;
    EXPECT_TRUE(ShapeFromScreens(differ, false, &untouched, &error))
        << "no bezel, no aspect: the shape plays no part";
    // The same screens as in the call before: only the flag that a shape was asked for turns the
    // difference into an error.
    EXPECT_FALSE(ShapeFromScreens(differ, true, &untouched, &error));
    // Compared whole, unlike the messages above: it gives the first screen's size, then the first
    // size that differs from it.
    EXPECT_EQ(error,
              "the tiles' screens differ in size (1920x1080 and 1280x1024): give --tile-size WxH, the size "
              "that --bezel and --aspect take the wall's shape from");
}

} // namespace
