// One pass's reports from the six tiles applied to the view state: the
// same result as the single-process wall given the same keys in tile order.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cluster/reports.h"
#include "view/view_state.h"

namespace {

struct Case {
    const char *what;
    const char *keys[6]; // each tile's keys this pass
    int closedTile;      // 1 to 6, or 0 for none
    bool wantEnd;
    float wantAngle, wantObsX;
    int wantLines;
};

const Case Cases[] = {
    {"no keys", {"", "", "", "", "", ""}, 0, false, 90, 0, 0},
    {"tile order, not arrival", {"", "aax", "", "", "", "s"}, 0, false, 92, 0.5f, 4},
    {"Escape ends the pass where it stands",
     {"a",
      "\x1b"
      "a",
      "aaa", "", "", ""},
     0,
     true,
     92,
     0,
     1},
    {"Escape in tile 6 after keys in tile 1", {"z", "", "", "", "", "x\x1b"}, 0, true, 90, 0, 2},
    {"a closed window ends the wall after the keys", {"a", "", "", "", "a", ""}, 4, true, 94, 0, 2},
    {"keys other than a, s, x, z only print", {"Q", "1", " ", "", "", ""}, 0, false, 90, 0, 3},
};

TEST(Reports, TableOfPasses) {
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.what);
        ViewAngle = 90;
        ObsX = 0;
        TileReport reports[6] = {};
        for (int t = 0; t < 6; ++t) {
            reports[t].count = static_cast<int>(std::strlen(c.keys[t]));
            std::memcpy(reports[t].keys, c.keys[t], reports[t].count);
            reports[t].closed = c.closedTile == t + 1;
        }
        testing::internal::CaptureStdout();
        const bool end = ApplyReports(reports, 6, true);
        std::istringstream out(testing::internal::GetCapturedStdout());
        int lines = 0;
        for (std::string line; std::getline(out, line); ++lines) {
            EXPECT_EQ(line.rfind("Viewing angle ", 0), 0u) << line;
        }
        EXPECT_EQ(end, c.wantEnd);
        EXPECT_EQ(ViewAngle, c.wantAngle);
        EXPECT_EQ(ObsX, c.wantObsX);
        EXPECT_EQ(lines, c.wantLines);
    }
}

TEST(Reports, OnlyThePrintingProcessPrints) {
    ViewAngle = 90;
    TileReport reports[6] = {};
    reports[2].count = 2;
    reports[2].keys[0] = 'a';
    reports[2].keys[1] = 'a';
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ApplyReports(reports, 6, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ViewAngle, 94);
}

} // namespace
