// Character keys on the view state and on standard output, without a window.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "controls/keys.h"
#include "view/view_state.h"

namespace {

// Presses the keys in order through the real callback; returns what it printed.
std::vector<std::string> Press(const std::string &keys) {
    testing::internal::CaptureStdout();
    for (unsigned char key : keys) {
        keyboard(key, 0, 0);
    }
    std::istringstream out(testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string Line(float angle) {
    char text[64];
    std::snprintf(text, sizeof text, "Viewing angle %f", angle);
    return text;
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

TEST(Keyboard, TableOfKeySequences) {
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.what);
        ViewAngle = c.angle;
        ObsX = c.obsX;
        const std::vector<std::string> lines = Press(c.keys);
        EXPECT_EQ(ViewAngle, c.wantAngle);
        EXPECT_EQ(ObsX, c.wantObsX);
        // One line per key, the last with the angle after the last key.
        ASSERT_EQ(lines.size(), c.keys.size());
        EXPECT_EQ(lines.back(), Line(c.wantAngle));
    }
}

TEST(Keyboard, EveryLineReportsTheAngleAfterItsKey) {
    ViewAngle = 3;
    ObsX = 0;
    const std::vector<std::string> lines = Press(std::string(88, 'a') + "xz");
    ASSERT_EQ(lines.size(), 90u);
    for (int n = 0; n < 87; ++n) {
        EXPECT_EQ(lines[n], Line(5.0f + 2 * n)); // odd after the lower limit
    }
    EXPECT_EQ(lines[87], "Viewing angle 178.000000");
    EXPECT_EQ(lines[88], lines[87]); // x and z report the unchanged angle
    EXPECT_EQ(lines[89], lines[87]);
}

TEST(Keyboard, ThousandsOfPressesStayExact) {
    ViewAngle = 90;
    ObsX = 0;
    std::string keys;
    for (int n = 0; n < 2000; ++n) {
        keys += "aaasxxxz";
    }
    const std::vector<std::string> lines = Press(keys);
    EXPECT_EQ(lines.size(), keys.size());
    // Each group climbs 4 degrees until "aaa" holds at 178, then "s" gives 176.
    EXPECT_EQ(lines[lines.size() - 6], "Viewing angle 178.000000"); // the last "a"
    EXPECT_EQ(ViewAngle, 176.0f);
    EXPECT_EQ(ObsX, 2000.0f);
}

TEST(KeyboardDeathTest, EscapeEndsWithStatusZeroAndPrintsNothing) {
    ViewAngle = 90;
    // The child's standard output goes to stderr, which the matcher sees.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            keyboard('a', 0, 0);
            keyboard(27, 0, 0);
            keyboard('a', 0, 0);
        },
        testing::ExitedWithCode(0), "^Viewing angle 92.000000\n$");
}

} // namespace
