// The tour: each fault of its file named by its field's path, the fields a
// stop leaves out filled in, its times in whole milliseconds, and the views
// it shows as it plays against values worked out here.
#include <gtest/gtest.h>

#include <cmath>

#include "tour/tour.h"

namespace {

// Slot 2 holds a view; the others none.
struct Kept {
    SavedView slots[8];
    std::uint8_t kept = 0b10;
    Kept() {
        slots[1].angle = 40, slots[1].distance = 25, slots[1].rotation[1] = 90, slots[1].paused = true;
        slots[1].head[1] = 1.2;
    }
};

std::string Error(const std::string &text) {
    const Kept k;
    Tour tour;
    tour.loop = true;
    std::string error;
    EXPECT_FALSE(ReadTour(text, SavedView(), k.slots, k.kept, &tour, &error)) << text.substr(0, 300);
    EXPECT_TRUE(tour.loop && tour.stops.empty()) << "a tour refused is left as it was";
    return error;
}

Tour Read(const std::string &text, const SavedView &start = SavedView()) {
    const Kept k;
    Tour tour;
    std::string error;
    EXPECT_TRUE(ReadTour(text, start, k.slots, k.kept, &tour, &error)) << error << "\n" << text;
    return tour;
}

// A tour of a first stop and the stop given after it.
std::string Second(const std::string &stop) {
    return R"({"stops": [{"view": {}}, )" + stop + "]}";
}

const double Pi = std::acos(-1.0);

// The turn of degrees about y, as [w, x, y, z].
void AboutY(double degrees, double q[4]) {
    const double half = degrees * Pi / 360;
    q[0] = std::cos(half), q[1] = 0, q[2] = std::sin(half), q[3] = 0;
}

} // namespace

TEST(TourFile, EachFaultNamesItsField) {
    std::string many = R"({"stops": [)";
    for (int k = 0; k <= 10000; ++k) {
        many += k ? R"(, {"view": {}})" : R"({"view": {}})";
    }
    many += "]}";
    const struct {
        std::string text, error;
    } cases[] = {
        // The file and its stops.
        {"{\"stops\": [\n  {\"view\": {}},\n]}",
         "not JSON, at byte 29 (line 3, column 1): syntax error while parsing value - unexpected ']'; expected "
         "'[', '{', or a literal"},
        {"[]", "not a JSON object"},
        {"{}", "stops: missing"},
        {R"({"loop": true})", "stops: missing"},
        {R"({"stops": {"view": {}}})", "stops: not an array"},
        {R"({"stops": []})", "stops: none"},
        {many, "stops: 10001, more than 10000"},
        {R"({"stops": [{"view": {}}], "speed": 2})", "speed: unknown field"},
        {R"({"stops": [{"view": {}}], "loop": "yes"})", "loop: not true or false"},
        {R"({"stops": [{"view": {}}], "loop": true, "loop": false})", "loop: given twice"},
        {Second("3"), "stops[1]: not an object"},
        {Second("{}"), "stops[1]: neither a view nor a slot"},
        {Second(R"({"move": 1})"), "stops[1]: neither a view nor a slot"},
        {Second(R"({"view": {}, "slot": 2})"), "stops[1]: both a view and a slot"},
        {Second(R"({"view": {}, "wait": 2})"), "stops[1].wait: unknown field"},
        // Times.
        {Second(R"({"view": {}, "move": 1e400})"), "stops[1].move: not a finite number (1e400)"},
        {Second(R"({"view": {}, "hold": -1e400})"), "stops[1].hold: not a finite number (-1e400)"},
        {Second(R"({"view": {}, "hold": -0.001})"), "stops[1].hold: must not be negative"},
        {Second(R"({"view": {}, "move": -1})"), "stops[1].move: must not be negative"},
        {Second(R"({"view": {}, "hold": "1"})"), "stops[1].hold: not a number"},
        {Second(R"({"view": {}, "move": null})"), "stops[1].move: not a number"},
        {Second(R"({"view": {}, "move": 86400.001})"), "stops[1].move: more than a day (86400 seconds)"},
        {Second(R"({"view": {}, "hold": 1, "hold": 2})"), "stops[1].hold: given twice"},
        // Slots.
        {Second(R"({"slot": 3})"), "stops[1].slot: slot 3 holds no view"},
        {Second(R"({"slot": 1})"), "stops[1].slot: slot 1 holds no view"},
        {Second(R"({"slot": 9})"), "stops[1].slot: not a whole number from 1 to 8"},
        {Second(R"({"slot": 2.5})"), "stops[1].slot: not a whole number from 1 to 8"},
        {Second(R"({"slot": "2"})"), "stops[1].slot: not a whole number from 1 to 8"},
        // A stop's view, checked as a kept view is.
        {Second(R"({"view": 90})"), "stops[1].view: not an object"},
        {Second(R"({"view": {"zoom": 2}})"), "stops[1].view.zoom: unknown field"},
        {Second(R"({"view": {"head": {"position": [0, 0, 0], "pitch": 1}}})"),
         "stops[1].view.head.pitch: unknown field"},
        {Second(R"({"view": {"orientation": [0.5, 0.5, 0.5, 0.5001]}})"),
         "stops[1].view.orientation: not of unit length (its length is 1.00005)"},
        {Second(R"({"view": {"position": [0, 0, 0, 0]}})"),
         "stops[1].view.position: not two or three numbers, each within +-1000000"},
        {Second(R"({"view": {"distance": 1e-400}})"),
         "stops[1].view.distance: not a number more than 0 and at most 1000000000"},
        {Second(R"({"view": {"angle": 1e999}})"), "stops[1].view.angle: not a finite number (1e999)"},
        {R"({"stops": [{"view": {"head": {"orientation": [[[[[[[[[[[[1]]]]]]]]]]]]}}}]})",
         "stops[0].view.head.orientation[0][0][0][0][0][0][0][0][0][0][0]: nested deeper than 16 objects and "
         "arrays"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Error(c.text), c.error) << c.text.substr(0, 300);
    }
}

TEST(TourFile, StopsTakeWhatTheyLeaveOutFromThePreviousOne) {
    SavedView start;
    start.angle = 60, start.distance = 7, start.rotation[1] = 30, start.position[2] = -4;
    const Kept k;
    const Tour tour = Read(R"({"loop": true, "stops": [
        {"view": {"angle": 45}, "hold": 2, "move": 0.0625},
        {"view": {"position": [1, 2], "background": "black"}, "move": 0.0004, "hold": 0.0005},
        {"slot": 2, "move": 0.0015, "hold": 86400},
        {"view": {"distance": 3}, "move": 1.0625}]})",
                           start);
    EXPECT_TRUE(tour.loop);
    ASSERT_EQ(tour.stops.size(), 4u);

    SavedView first = start;
    first.angle = 45;
    SavedView second = first;
    second.position[0] = 1, second.position[1] = 2, second.background = 0; // z is the first's
    SavedView fourth = k.slots[1];
    fourth.distance = 3;
    const struct {
        SavedView view;
        long long move, hold;
    } expected[] = {
        {first, 63, 2000},          // 62.5 ms rounds away from 0
        {second, 0, 1},             // 0.4 ms is none, 0.5 ms one
        {k.slots[1], 2, 86400000},  // a slot's every field, a day's hold
        {fourth, 1063, 0},          // the rest of its fields the slot's
    };
    for (std::size_t n = 0; n < 4; ++n) {
        SCOPED_TRACE("stop " + std::to_string(n));
        EXPECT_EQ(tour.stops[n].view, expected[n].view);
        EXPECT_EQ(tour.stops[n].moveMs, expected[n].move);
        EXPECT_EQ(tour.stops[n].holdMs, expected[n].hold);
    }
    EXPECT_EQ(TourLengthMs(tour, true), 2000 + 1 + 2 + 86400000 + 1063);
    EXPECT_EQ(TourLengthMs(tour, false), 2000 + 1 + 2 + 86400000 + 1063 + 63);
}

TEST(TourFile, TheFieldsItSets) {
    const unsigned usual = AllViewFields & ~(FieldHead | FieldRotation);
    const struct {
        std::string text;
        unsigned fields;
    } cases[] = {
        {R"({"stops": [{"view": {"angle": 30}}, {"view": {"distance": 3}}]})", usual},
        // A kept view holds the animation's angles of its picture, but the
        // head it holds is the tracker's.
        {R"({"stops": [{"view": {}}, {"slot": 2}]})", usual | FieldRotation},
        {R"({"stops": [{"view": {}}, {"view": {"rotation": [0, 90, 0]}}]})", usual | FieldRotation},
        {R"({"stops": [{"view": {"head": {"position": [0, 1.7, 0]}}}]})", usual | FieldHead},
        {R"({"stops": [{"view": {"head": {"orientation": [1, 0, 0, 0]}}}, {"slot": 2}]})", AllViewFields},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const Tour tour = Read(c.text);
        EXPECT_EQ(tour.fields, c.fields);
        EXPECT_FALSE(tour.loop) << "no loop unless asked";
    }
}

// Two stops: held half a second, a move of a second to the second, held
// half a second; on a loop, the move back 0.4 s.
Tour TwoStops(bool loop) {
    return Read(std::string(R"({"loop": )") + (loop ? "true" : "false") + R"(, "stops": [
        {"view": {"angle": 30, "position": [0, 0, 0], "distance": 2, "orientation": [1, 0, 0, 0],
                  "paused": false, "background": "white"}, "hold": 0.5, "move": 0.4},
        {"view": {"angle": 90, "position": [4, -8, 2], "distance": 8,
                  "orientation": [0.70710678118654752, 0, 0.70710678118654752, 0],
                  "paused": true, "background": "black"}, "move": 1, "hold": 0.5}]})");
}

void ExpectView(const SavedView &v, double angle, const double position[3], double distance, double turnDegrees,
                bool paused, std::uint32_t background) {
    EXPECT_NEAR(v.angle, angle, 1e-12);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(v.position[k], position[k], 1e-12) << "position[" << k << "]";
    }
    EXPECT_NEAR(v.distance, distance, 1e-12);
    double q[4];
    AboutY(turnDegrees, q);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(v.orientation[k], q[k], 1e-12) << "orientation[" << k << "]";
    }
    EXPECT_EQ(v.paused, paused);
    EXPECT_EQ(v.background, background);
}

TEST(TourPlay, AMoveEasesPositionsLinearlyTheDistanceGeometricallyAndTurnsBySlerp) {
    const Tour tour = TwoStops(false);
    ASSERT_EQ(tour.stops.size(), 2u);
    const SavedView &first = tour.stops[0].view, &second = tour.stops[1].view;
    EXPECT_EQ(TourLengthMs(tour, true), 2000);

    // A quarter of the move: u = 0.25, e = 3u^2 - 2u^3 = 0.15625.
    const double e = 0.15625;
    const double quarter[3] = {4 * e, -8 * e, 2 * e};
    ExpectView(TourAt(tour, 750), 30 + 60 * e, quarter, 2 * std::pow(4.0, e), 90 * e, true, 0x000000);
    // Half of it: e = 0.5, the distance the geometric mean, half the turn.
    const double half[3] = {2, -4, 1};
    ExpectView(TourAt(tour, 1000), 60, half, std::sqrt(2.0 * 8), 45, true, 0x000000);
    // Three quarters: e = 0.84375.
    const double most[3] = {4 * 0.84375, -8 * 0.84375, 2 * 0.84375};
    ExpectView(TourAt(tour, 1250), 30 + 60 * 0.84375, most, 2 * std::pow(4.0, 0.84375), 90 * 0.84375, true, 0x000000);

    // Paused and the background switch at the move's start, the rest moves from there.
    EXPECT_EQ(TourAt(tour, 499.999), first);
    const SavedView start = TourAt(tour, 500);
    const double none[3] = {0, 0, 0};
    ExpectView(start, 30, none, 2, 0, true, 0x000000);
    EXPECT_EQ(TourAt(tour, 0), first);
    EXPECT_EQ(TourAt(tour, -1), first);
    EXPECT_EQ(TourAt(tour, NAN), first);
    // Reached, held, and played once: the second from then on.
    for (double ms : {1500.0, 1999.0, 2000.0, 2400.0, 1e12}) {
        EXPECT_EQ(TourAt(tour, ms), second) << ms;
    }
}

TEST(TourPlay, ALoopMovesBackToTheFirstStopAndRepeats) {
    const Tour tour = TwoStops(true);
    ASSERT_EQ(tour.stops.size(), 2u);
    const SavedView &first = tour.stops[0].view;
    EXPECT_EQ(TourLengthMs(tour, true), 2000);
    EXPECT_EQ(TourLengthMs(tour, false), 2400);

    // A quarter of the move back (0.4 s from 2 s on): from the second at e = 0.15625.
    const double e = 0.15625;
    const double back[3] = {4 - 4 * e, -8 + 8 * e, 2 - 2 * e};
    ExpectView(TourAt(tour, 2100), 90 - 60 * e, back, 8 * std::pow(0.25, e), 90 - 90 * e, false, 0xFFFFFF);
    EXPECT_EQ(TourAt(tour, 2400), first);
    EXPECT_EQ(TourAt(tour, 2400 + 499), first);
    for (double ms : {0.0, 250.0, 500.0, 750.0, 1000.0, 1600.0, 2100.0, 2399.5}) {
        for (int round : {1, 2, 1000}) {
            EXPECT_EQ(TourAt(tour, ms + 2400.0 * round), TourAt(tour, ms)) << ms << " ms, round " << round;
        }
    }
    EXPECT_EQ(TourAt(tour, -100), first);
}

TEST(TourPlay, EachStopsMoveAndHoldInTurn) {
    // Holds and moves of lengths that differ, so that a time of one stop
    // taken for another's shows.
    const std::string stops = R"("stops": [
        {"view": {"angle": 10}, "hold": 0.1, "move": 0.25},
        {"view": {"angle": 20}, "move": 0.2, "hold": 0.3},
        {"view": {"angle": 40}, "move": 0.4, "hold": 0.5}]})";
    const Tour once = Read("{" + stops), loop = Read(R"({"loop": true, )" + stops);
    ASSERT_EQ(once.stops.size(), 3u);
    const SavedView &a = once.stops[0].view, &b = once.stops[1].view, &c = once.stops[2].view;
    const struct {
        double ms;
        SavedView once, loop;
    } cases[] = {
        {0, a, a},
        {99.9, a, a},
        {100, Between(a, b, 0), Between(a, b, 0)},
        {200, Between(a, b, Ease(0.5)), Between(a, b, Ease(0.5))},
        {300, b, b},
        {599, b, b},
        {600, Between(b, c, 0), Between(b, c, 0)},
        {900, Between(b, c, Ease(0.75)), Between(b, c, Ease(0.75))},
        {1000, c, c},
        {1499, c, c},
        {1500, c, Between(c, a, 0)},
        {1625, c, Between(c, a, Ease(0.5))},
        {1750, c, a},
        {1750 + 150, c, Between(a, b, Ease(0.25))},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(TourAt(once, k.ms), k.once) << k.ms << " ms, played once";
        EXPECT_EQ(TourAt(loop, k.ms), k.loop) << k.ms << " ms, on a loop";
    }
    EXPECT_EQ(TourAt(once, 900).angle, 20 + 20 * Ease(0.75));
}

TEST(TourPlay, MovesAndRoundsOfNoTime) {
    // A move of 0 ms is a jump.
    Tour jump = Read(R"({"stops": [{"view": {"angle": 10}, "hold": 1}, {"view": {"angle": 20}, "hold": 1}]})");
    EXPECT_EQ(TourAt(jump, 999).angle, 10);
    EXPECT_EQ(TourAt(jump, 1000).angle, 20);
    // A round of no time shows the first stop on a loop; played once, its end is at once.
    const std::string none = R"("stops": [{"view": {"angle": 10}}, {"view": {"angle": 20}}]})";
    const Tour loop = Read(R"({"loop": true, )" + none), once = Read("{" + none);
    EXPECT_EQ(TourLengthMs(loop, false), 0);
    for (double ms : {0.0, 1.0, 1e9}) {
        EXPECT_EQ(TourAt(loop, ms).angle, 10) << ms;
        EXPECT_EQ(TourAt(once, ms).angle, 20) << ms;
    }
    EXPECT_EQ(TourAt(once, -1).angle, 10);
}
