// The reports that the processes of a wall exchange every pass: the events
// of one pass in tile order, the events that do not fit carried over to the
// next passes, and the digests that prove every tile drew one state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cluster/reports.h"
#include "pass/step.h"

namespace {

TileReport Report(const char *keys, std::uint64_t digest = 7) {
    Events pending;
    for (const char *k = keys; *k != '\0'; ++k) {
        pending.push_back({EventKind::Key, static_cast<unsigned char>(*k)});
    }
    return TakeReport(&pending, digest);
}

std::string KeysOf(const Events &events) {
    std::string keys;
    for (const Event &e : events) {
        keys += e.kind == EventKind::Key ? static_cast<char>(e.key) : '#';
    }
    return keys;
}

TEST(Reports, ThePassHasEveryTilesEventsInTileOrder) {
    const struct {
        const char *what;
        const char *keys[6]; // each tile's keys this pass
        const char *want;
    } cases[] = {
        {"no keys", {"", "", "", "", "", ""}, ""},
        {"tile order, not arrival", {"", "aax", "", "", "", "s"}, "aaxs"},
        {"every tile", {"a", "b", "c", "d", "e", "f"}, "abcdef"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TileReport reports[6];
        for (int t = 0; t < 6; ++t) {
            reports[t] = Report(c.keys[t]);
        }
        Events events;
        JoinReports(reports, 6, &events);
        EXPECT_EQ(KeysOf(events), c.want);
    }
}

// A burst of keys larger than one report carries: none is lost, none is
// doubled, and they keep their order over the passes that follow.
TEST(Reports, EventsBeyondOneReportWaitForTheNextPasses) {
    for (const int burst : {1, MaxPassEvents, MaxPassEvents + 1, 300, 1000}) {
        SCOPED_TRACE(testing::Message() << burst << " keys in one pass");
        Events pending;
        std::string typed;
        for (int k = 0; k < burst; ++k) {
            const unsigned char key = "asxz"[k % 4];
            pending.push_back({EventKind::Key, key});
            typed += static_cast<char>(key);
        }
        pending.push_back({EventKind::Closed, 0});
        std::string received;
        int passes = 0;
        bool closed = false;
        while (!pending.empty() && passes < 1000) {
            const TileReport report = TakeReport(&pending, 1);
            EXPECT_LE(report.count, MaxPassEvents);
            Events events;
            JoinReports(&report, 1, &events);
            closed = Ends(events);
            received += KeysOf(events);
            ++passes;
        }
        EXPECT_EQ(received, typed + "#");
        EXPECT_TRUE(closed) << "the closing comes last, after every key";
        EXPECT_EQ(passes, (burst + 1 + MaxPassEvents - 1) / MaxPassEvents);
    }
}

TEST(Reports, ACountOutOfRangeReadsNoMoreThanTheReportHolds) {
    TileReport reports[2] = {Report("ab"), Report("c")};
    reports[0].count = 1000;
    reports[1].count = -5;
    Events events;
    JoinReports(reports, 2, &events);
    EXPECT_EQ(events.size(), static_cast<size_t>(MaxPassEvents));
}

TEST(Reports, DigestsThatDifferFromTileOnesAreNamedWithTheirHosts) {
    const std::vector<std::string> hosts = {"h1", "h2", "h3", "h4", "h5", "h6"};
    TileReport reports[6];
    for (TileReport &r : reports) {
        r = Report("", 0x1234);
    }
    EXPECT_EQ(DifferentStates(reports, 6, hosts), "");

    reports[2].digest = 0x99;
    EXPECT_EQ(DifferentStates(reports, 6, hosts),
              "tile 3 (host h3) drew another state than tile 1 (host h1), whose digest is 0000000000001234");
    reports[5].digest = 0x1235;
    EXPECT_EQ(DifferentStates(reports, 6, hosts), "tiles 3 (host h3), 6 (host h6) drew another state than tile 1 "
                                                  "(host h1), whose digest is 0000000000001234");
    // Tile 1 itself the odd one: every other is named.
    for (TileReport &r : reports) {
        r.digest = 5;
    }
    reports[0].digest = 6;
    EXPECT_NE(DifferentStates(reports, 6, {}).find("tiles 2, 3, 4, 5, 6 drew another state"), std::string::npos);
}

} // namespace
