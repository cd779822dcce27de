// The key rule and the pass's step on the view state, without a window: the
// keys' limits, the lines they print, Escape and closed windows, the hold,
// and the animation's step after the keys; the windows' magnifications that
// the levels of detail are chosen at.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "controls/keys.h"
#include "pass/step.h"
#include "view/view_state.h"

namespace {

const Setting Cubes; // the default wall of the cubes

Events Keys(const std::string &keys) {
    Events events;
    for (unsigned char key : keys) {
        events.push_back({EventKind::Key, key});
    }
    return events;
}

std::vector<std::string> Lines(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string Line(float angle) {
    char text[64];
    std::snprintf(text, sizeof text, "Viewing angle %f", angle);
    return text;
}

ViewState At(float angle, float obsX) {
    ViewState s;
    s.ViewAngle = angle;
    s.ObsX = obsX;
    return s;
}

struct Case {
    const char *what;
    float angle, obsX; // before
    std::string keys;
    float wantAngle, wantObsX;
};

const Case Cases[] = {
    {"44 a from 90 reach 178 exactly", 90, 0, std::string(44, 'a'), 178, 0},
    {"the 45th a stays at 178", 90, 0, std::string(45, 'a'), 178, 0},
    {"43 s from 90 give 4", 90, 0, std::string(43, 's'), 4, 0},
    {"the 44th s is raised to 3", 90, 0, std::string(44, 's'), 3, 0},
    {"more s stay at 3", 90, 0, std::string(60, 's'), 3, 0},
    {"87 a from 3 give 177", 3, 0, std::string(87, 'a'), 177, 0},
    {"the 88th a is lowered to 178", 3, 0, std::string(88, 'a'), 178, 0},
    {"20 x move the observer by 10", 90, 0, std::string(20, 'x'), 90, 10},
    {"z moves it back and past 0", 90, 1, "zzz", 90, -0.5f},
    {"capitals, digits, space and Enter change nothing", 40, 1.5f, "ASXZ0123456789 \r\n", 40, 1.5f},
    {"mixed", 90, 0, "aaxsz?x", 92, 0.5f},
};

TEST(Step, TableOfKeySequences) {
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.what);
        std::string said;
        const ViewState next = Step(At(c.angle, c.obsX), Keys(c.keys), Cubes, &said);
        EXPECT_EQ(next.ViewAngle, c.wantAngle);
        EXPECT_EQ(next.ObsX, c.wantObsX);
        // One line per key, the last with the angle after the last key.
        const std::vector<std::string> lines = Lines(said);
        ASSERT_EQ(lines.size(), c.keys.size());
        EXPECT_EQ(lines.back(), Line(c.wantAngle));
        EXPECT_FALSE(Ends(Keys(c.keys)));
        // The keys take effect before the pass's one animation step.
        EXPECT_EQ(next.xrot, 1.0f);
        EXPECT_EQ(next.yrot, 0.6f);
        EXPECT_EQ(next.zrot, 0.4f);
    }
}

TEST(Step, EveryLineReportsTheAngleAfterItsKey) {
    std::string said;
    Step(At(3, 0), Keys(std::string(88, 'a') + "xz"), Cubes, &said);
    const std::vector<std::string> lines = Lines(said);
    ASSERT_EQ(lines.size(), 90u);
    for (int n = 0; n < 87; ++n) {
        EXPECT_EQ(lines[n], Line(5.0f + 2 * n)); // odd after the lower limit
    }
    EXPECT_EQ(lines[87], "Viewing angle 178.000000");
    EXPECT_EQ(lines[88], lines[87]); // x and z report the unchanged angle
    EXPECT_EQ(lines[89], lines[87]);
}

TEST(Step, ThousandsOfPressesOverPassesStayExact) {
    ViewState state;
    std::string said;
    for (int n = 0; n < 2000; ++n) {
        state = Step(state, Keys("aaasxxxz"), Cubes, &said);
    }
    const std::vector<std::string> lines = Lines(said);
    EXPECT_EQ(lines.size(), 2000u * 8);
    // Each group climbs 4 degrees until "aaa" holds at 178, then "s" gives 176.
    EXPECT_EQ(lines[lines.size() - 6], "Viewing angle 178.000000"); // the last "a"
    EXPECT_EQ(state.ViewAngle, 176.0f);
    EXPECT_EQ(state.ObsX, 2000.0f);
}

TEST(Step, WithoutEventsOnlyTheAnimationSteps) {
    ViewState state;
    for (int pass = 0; pass < 3; ++pass) {
        state = Step(state, {}, Cubes);
    }
    EXPECT_EQ(state.ViewAngle, 90.0f);
    EXPECT_EQ(state.ObsX, 0.0f);
    EXPECT_EQ(state.xrot, 3.0f);
    EXPECT_EQ(state.yrot, 0.6f + 0.6f + 0.6f);
    EXPECT_EQ(state.zrot, 0.4f + 0.4f + 0.4f);
    // The angles wrap below a full turn.
    state.xrot = 359.5f;
    EXPECT_EQ(Step(state, {}, Cubes).xrot, 0.5f);
}

TEST(Step, EscapeAndClosedWindowsEndTheWall) {
    const struct {
        const char *what;
        Events events;
        bool ends;
        int lines;     // printed before the end
        float angle;   // after the step
    } cases[] = {
        {"Escape ends the pass where it stands", Keys("a\x1b" "a"), true, 1, 92},
        {"Escape alone prints nothing", Keys("\x1b"), true, 0, 90},
        {"a closed window ends the wall after the keys",
         {{EventKind::Key, 'a'}, {EventKind::Closed, 0}, {EventKind::Key, 'a'}}, true, 2, 94},
        {"keys other than a, s, x, z only print", Keys("Q1 "), false, 3, 90},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string said;
        const ViewState next = Step(ViewState{}, c.events, Cubes, &said);
        EXPECT_EQ(Ends(c.events), c.ends);
        EXPECT_EQ(Lines(said).size(), static_cast<size_t>(c.lines));
        EXPECT_EQ(next.ViewAngle, c.angle);
    }
}

TEST(Step, HoldStopsTheAnimationWhereItIs) {
    ViewState state = Step(ViewState{}, {}, Cubes);
    state = Step(state, {{EventKind::Hold, 0}, {EventKind::Key, 'a'}}, Cubes);
    EXPECT_FALSE(state.turning);
    EXPECT_EQ(state.xrot, 1.0f) << "no step in the pass of the hold";
    EXPECT_EQ(state.ViewAngle, 92.0f) << "keys still act";
    const ViewState held = state;
    for (int pass = 0; pass < 5; ++pass) {
        state = Step(state, {}, Cubes);
    }
    EXPECT_EQ(state, held);
}

TEST(Step, IsPureAndItsStatesDigestApart) {
    const Events events = Keys("axs");
    const ViewState a = Step(ViewState{}, events, Cubes), b = Step(ViewState{}, events, Cubes);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Digest(a), Digest(b));
    // Each field, changed by the least step a float has, changes the digest.
    for (float ViewState::*field : {&ViewState::ViewAngle, &ViewState::ObsX, &ViewState::xrot, &ViewState::yrot,
                                    &ViewState::zrot}) {
        ViewState c = a;
        c.*field = std::nextafter(c.*field, 1000.0f);
        EXPECT_NE(c, a);
        EXPECT_NE(Digest(c), Digest(a));
    }
    ViewState held = a;
    held.turning = false;
    EXPECT_NE(Digest(held), Digest(a));
}

// A window's size over its tile's on the wall's picture, the larger ratio.
TEST(Magnification, LargerRatioOfWindowToTileAndNeverBelowOne) {
    Grid monitors; // tiles that fill monitors of 400 x 300
    monitors.shapeWidth = 400;
    monitors.shapeHeight = 300;
    const struct {
        const char *what;
        Grid grid;
        int width, height;
        double want;
    } cases[] = {
        {"a window at its tile", Grid{}, 250, 250, 1},
        {"full screen on 1280x1024", Grid{}, 1280, 1024, 5.12},
        {"taller than wide: the height's ratio", Grid{}, 250, 600, 2.4},
        {"smaller than its tile", Grid{}, 100, 40, 1},
        {"one pixel high, as reshape keeps it", Grid{}, 250, 1, 1},
        {"a monitor's tile twice as wide", monitors, 800, 300, 2},
        {"a monitor's tile at 1280x1024", monitors, 1280, 1024, 1024.0 / 300},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(Magnification(c.width, c.height, c.grid), c.want) << c.what;
    }
}

// Pass by pass, every process applying the same events: the largest of
// every tile's latest, whichever tile said it and in whatever pass.
TEST(Magnify, LargestOfEveryWindowPassByPass) {
    const double nan = std::nan("");
    const struct {
        const char *what;
        Events events;
        double want;
        std::vector<double> byTile;
    } passes[] = {
        {"no window magnified", {}, 1, {1, 1, 1, 1, 1, 1}},
        {"keys alone change nothing", Keys("axs"), 1, {1, 1, 1, 1, 1, 1}},
        {"tile 2 full screen", {WindowEvent(2, 5.12)}, 5.12, {1, 5.12, 1, 1, 1, 1}},
        {"a pass without windows keeps it", {KeyEvent('a')}, 5.12, {1, 5.12, 1, 1, 1, 1}},
        {"tile 6 too, less", {WindowEvent(6, 3)}, 5.12, {1, 5.12, 1, 1, 1, 3}},
        {"tile 2 back: tile 6's is the largest", {WindowEvent(2, 1)}, 3, {1, 1, 1, 1, 1, 3}},
        {"tile 6 back", {WindowEvent(6, 1)}, 1, {1, 1, 1, 1, 1, 1}},
        {"two sizes of tile 4 in one pass: the later", {WindowEvent(4, 8), WindowEvent(4, 1.5)}, 1.5,
         {1, 1, 1, 1.5, 1, 1}},
        {"tiles beyond the grid count for nothing", {WindowEvent(0, 9), WindowEvent(7, 9), WindowEvent(-1, 9)},
         1.5, {1, 1, 1, 1.5, 1, 1}},
        {"no number, or below 1: 1", {WindowEvent(1, nan), WindowEvent(3, 0.25), WindowEvent(4, 1)}, 1,
         {1, 1, 1, 1, 1, 1}},
        {"tile 5 at 2", {WindowEvent(5, 2)}, 2, {1, 1, 1, 1, 2, 1}},
        {"infinity is no size: 1", {WindowEvent(5, INFINITY)}, 1, {1, 1, 1, 1, 1, 1}},
    };
    Magnified magnified;
    ViewState state;
    for (const auto &pass : passes) {
        magnified = Magnify(magnified, pass.events, Cubes.grid);
        EXPECT_EQ(magnified.largest, pass.want) << pass.what;
        EXPECT_EQ(magnified.byTile, pass.byTile) << pass.what;
        // The view's step takes no notice of the windows.
        Events without;
        for (const Event &e : pass.events) {
            if (e.kind != EventKind::Window) {
                without.push_back(e);
            }
        }
        EXPECT_EQ(Step(state, pass.events, Cubes), Step(state, without, Cubes)) << pass.what;
        state = Step(state, pass.events, Cubes);
    }
}

} // namespace
