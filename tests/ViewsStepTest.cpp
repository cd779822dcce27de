// The pass's step with kept views and a tour, without a window: a view kept
// and gone to over a second of the pass clock, the move's values at its
// quarter and half worked out here, a person's input stopping the move and
// the tour, F9 playing the tour on, Home keeping the views.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "pass/step.h"
#include "tour/tour.h"

namespace {

const double Pi = 3.14159265358979323846;

Event Clock(double seconds) {
    Event e{EventKind::Clock};
    e.value = seconds;
    return e;
}

Event ViewsEvent(EventKind kind, int key) {
    Event e{kind};
    e.key = static_cast<unsigned char>(key);
    return e;
}

// A state that differs from the start in every field a view holds.
ViewState Away() {
    ViewState s;
    s.ViewAngle = 60;
    s.ObsX = 1.25f;
    s.panX = 2, s.panY = -1;
    s.distance = 5;
    s.turning = false;
    s.background = 0x102030;
    s.xrot = 10, s.yrot = 20, s.zrot = 350;
    return s;
}

TEST(ViewsStep, KeptViewIsGoneToOverASecondAndArrivesExactly) {
    Setting setting;
    ViewState state = Away();
    state = Step(state, {ViewsEvent(EventKind::Keep, 3)}, setting);
    ASSERT_EQ(state.kept, 1u << 2);
    const SavedView kept = state.slots[2];
    EXPECT_EQ(kept.angle, 60);
    EXPECT_EQ(kept.distance, 5);
    EXPECT_TRUE(kept.paused);

    // Elsewhere: the start, turned 90 degrees about y, at distance 20.
    ViewState elsewhere = setting.start;
    elsewhere.slots[2] = kept;
    elsewhere.kept = state.kept;
    elsewhere.distance = 20;
    elsewhere.orientation[0] = std::cos(Pi / 4), elsewhere.orientation[2] = std::sin(Pi / 4);
    elsewhere.xrot = elsewhere.yrot = elsewhere.zrot = 0;
    elsewhere.time = 2;
    elsewhere.turning = true;
    state = Step(elsewhere, {Clock(2), ViewsEvent(EventKind::Go, 3)}, setting);
    ASSERT_TRUE(state.move.active);
    // Paused and the background switch at the move's start.
    EXPECT_FALSE(state.turning);
    EXPECT_EQ(state.background, 0x102030u);
    EXPECT_EQ(state.ViewAngle, 90);

    // A quarter of the way in time: the ease is 3/16 - 2/64 = 0.15625.
    ViewState quarter = Step(state, {Clock(2.25)}, setting);
    const double e = 0.15625;
    EXPECT_NEAR(quarter.ViewAngle, 90 + (60 - 90) * e, 1e-5);
    EXPECT_NEAR(quarter.ObsX, 1.25 * e, 1e-6);
    EXPECT_NEAR(quarter.panX, 2 * e, 1e-12);
    EXPECT_NEAR(quarter.panY, -e, 1e-12);
    EXPECT_NEAR(quarter.distance, 20 * std::pow(5.0 / 20, e), 1e-12);
    // 0 to 350 degrees is 10 the other way.
    EXPECT_NEAR(quarter.zrot, -10 * e, 1e-5);
    // From 90 degrees about y to none: at e, 90 (1 - e).
    const double half = (Pi / 2) * (1 - e) / 2;
    EXPECT_NEAR(quarter.orientation[0], std::cos(half), 1e-12);
    EXPECT_NEAR(quarter.orientation[2], std::sin(half), 1e-12);
    EXPECT_NEAR(quarter.orientation[1], 0, 1e-15);

    // Halfway in time is halfway: the distance the geometric mean.
    const ViewState middle = Step(state, {Clock(2.5)}, setting);
    EXPECT_NEAR(middle.distance, 10, 1e-12);
    EXPECT_NEAR(middle.orientation[2], std::sin(Pi / 8), 1e-12);

    // After the second: the kept view, bit for bit, and the move over.
    const ViewState there = Step(quarter, {Clock(3.0)}, setting);
    EXPECT_FALSE(there.move.active);
    EXPECT_EQ(ViewOf(there), kept);
    const ViewState after = Step(there, {Clock(3.5)}, setting);
    EXPECT_EQ(ViewOf(after), kept);
}

TEST(ViewsStep, EmptySlotAndAPersonsInput) {
    Setting setting;
    ViewState state;
    state.turning = false;
    const ViewState none = Step(state, {Clock(0), ViewsEvent(EventKind::Go, 2)}, setting);
    EXPECT_FALSE(none.move.active);
    EXPECT_EQ(ViewOf(none), ViewOf(state));
    // Slots beyond 8 are nothing.
    EXPECT_EQ(Step(state, {ViewsEvent(EventKind::Keep, 9)}, setting).kept, 0);

    state = Away();
    state = Step(state, {ViewsEvent(EventKind::Keep, 1)}, setting);
    state.distance = 20;
    state = Step(state, {Clock(0), ViewsEvent(EventKind::Go, 1)}, setting);
    state = Step(state, {Clock(0.25)}, setting);
    ASSERT_TRUE(state.move.active);
    // A key of a person: the move stops where it is, and x moves on from there.
    const ViewState moved = Step(state, {Clock(0.3), KeyEvent('x')}, setting);
    EXPECT_FALSE(moved.move.active);
    const ViewState later = Step(moved, {Clock(0.9)}, setting);
    EXPECT_EQ(later.distance, moved.distance);
    EXPECT_EQ(later.ObsX, moved.ObsX);
    // F12, the clock and a pose are no person's hold on the view.
    ViewState again = Step(state, {Clock(0.3), Plain(EventKind::Picture)}, setting);
    EXPECT_TRUE(again.move.active);
}

TEST(ViewsStep, TheHeadComesBackUnlessATrackerDrivesIt) {
    for (const bool tracked : {false, true}) {
        Setting setting;
        setting.tracked = tracked;
        ViewState state;
        state.head[0] = 0.5, state.head[2] = -0.25;
        state = Step(state, {ViewsEvent(EventKind::Keep, 1)}, setting);
        state.head[0] = 0, state.head[2] = 0;
        state = Step(state, {Clock(0), ViewsEvent(EventKind::Go, 1)}, setting);
        state = Step(state, {Clock(1)}, setting);
        EXPECT_EQ(state.head[0], tracked ? 0 : 0.5) << "tracked " << tracked;
        EXPECT_EQ(state.head[2], tracked ? 0 : -0.25) << "tracked " << tracked;
    }
}

// hold 0.5 s at the first stop, a move of 1 s to the second, hold 0.5 s.
std::shared_ptr<Tour> TwoStops(bool loop) {
    auto tour = std::make_shared<Tour>();
    tour->loop = loop;
    TourStop first, second;
    first.view.angle = 90, first.view.distance = 10;
    first.holdMs = 500;
    second.view.angle = 40, second.view.distance = 40;
    second.view.position[0] = 3;
    second.view.background = 0x000000;
    second.moveMs = 1000, second.holdMs = 500;
    first.moveMs = 2000; // the loop's way back
    tour->stops = {first, second};
    return tour;
}

ViewState Playing(const Setting &setting) {
    ViewState state = WithView(ViewState{}, setting.tour->stops[0].view, setting.tour->fields);
    state.tour.playing = true;
    return state;
}

TEST(ViewsStep, TourPlaysOnTheClockAndAPersonStopsIt) {
    Setting setting;
    setting.tour = TwoStops(false);
    ViewState state = Playing(setting);
    // Under the fixed clock, pass n at n / 60 s.
    auto at = [&](double seconds) { return Step(state, {Clock(seconds)}, setting); };
    EXPECT_EQ(at(0.4).ViewAngle, 90);
    EXPECT_EQ(at(0.4).background, 0xFFFFFFu);
    // A quarter into the move: background at once, the rest by the ease.
    const ViewState quarter = at(0.75);
    EXPECT_EQ(quarter.background, 0x000000u);
    EXPECT_NEAR(quarter.ViewAngle, 90 - 50 * 0.15625, 1e-5);
    EXPECT_NEAR(quarter.panX, 3 * 0.15625, 1e-12);
    EXPECT_NEAR(quarter.distance, 10 * std::pow(4.0, 0.15625), 1e-12);
    EXPECT_NEAR(at(1.0).distance, 20, 1e-12);
    // Played once it ends at the second stop, and stays.
    const ViewState end = at(2.5);
    EXPECT_EQ(end.ViewAngle, 40);
    EXPECT_FALSE(end.tour.playing);
    EXPECT_DOUBLE_EQ(end.tour.at, 2.0);

    // x in the move: the tour stops where it is.
    ViewState held = Step(at(0.75), {Clock(0.8), KeyEvent('x')}, setting);
    EXPECT_FALSE(held.tour.playing);
    EXPECT_DOUBLE_EQ(held.tour.at, 0.8);
    const float angle = held.ViewAngle;
    held = Step(held, {Clock(5)}, setting);
    EXPECT_EQ(held.ViewAngle, angle);
    // F9 at 5 s: on from 0.8 s into the tour, so at 5.2 s it is 1.0 s in.
    ViewState resumed = Step(held, {Clock(5), ViewsEvent(EventKind::Tour, 0)}, setting);
    EXPECT_TRUE(resumed.tour.playing);
    resumed = Step(resumed, {Clock(5.2)}, setting);
    EXPECT_NEAR(resumed.distance, 20, 1e-12);
    // Shift+F9: from the start.
    const ViewState restarted = Step(resumed, {Clock(6), ViewsEvent(EventKind::Tour, 1)}, setting);
    EXPECT_EQ(restarted.ViewAngle, 90);
    EXPECT_EQ(restarted.background, 0xFFFFFFu);
    EXPECT_NEAR(Step(restarted, {Clock(7)}, setting).distance, 20, 1e-12);
}

TEST(ViewsStep, LoopComesBackAndTheAnimationRunsUnlessTheTourTurns) {
    Setting setting;
    setting.tour = TwoStops(true);
    ViewState state = Playing(setting);
    state.turning = true;
    // The way back takes 2 s from 2 s: at 3 s halfway, the distance 20 again.
    EXPECT_NEAR(Step(state, {Clock(3)}, setting).distance, 20, 1e-12);
    // One round is 4 s: 4.4 s is 0.4 s.
    EXPECT_EQ(Step(state, {Clock(4.4)}, setting).ViewAngle, 90);
    // No stop names the animation's angles: the cubes turn as ever.
    EXPECT_NE(Step(state, {Clock(0.1)}, setting).xrot, state.xrot);

    auto turning = std::make_shared<Tour>(*setting.tour);
    turning->fields |= FieldRotation;
    turning->stops[1].view.rotation[1] = 90;
    setting.tour = turning;
    const ViewState pinned = Step(state, {Clock(1.0)}, setting);
    EXPECT_EQ(pinned.xrot, 0);
    EXPECT_NEAR(pinned.yrot, 45, 1e-4);
}

TEST(ViewsStep, HomeKeepsTheViewsAndStopsTheTour) {
    Setting setting;
    setting.tour = TwoStops(true);
    ViewState state = Step(Playing(setting), {ViewsEvent(EventKind::Keep, 8), Clock(0.75)}, setting);
    const ViewState home = Step(state, {Plain(EventKind::Reset)}, setting);
    EXPECT_EQ(home.kept, 1u << 7);
    EXPECT_FALSE(home.tour.playing);
    EXPECT_DOUBLE_EQ(home.tour.at, 0.75);
}

TEST(ViewsStep, DigestCoversTheViewsTheMoveAndTheTour) {
    const ViewState base;
    const auto differs = [&base](const char *what, auto change) {
        ViewState other = base;
        change(other);
        EXPECT_NE(Digest(other), Digest(base)) << what;
        EXPECT_FALSE(other == base) << what;
    };
    differs("a slot's value", [](ViewState &s) { s.slots[7].rotation[2] = 1; });
    differs("a slot's background", [](ViewState &s) { s.slots[0].background = 1; });
    differs("kept", [](ViewState &s) { s.kept = 1; });
    differs("the move", [](ViewState &s) { s.move.active = true; });
    differs("the move's start", [](ViewState &s) { s.move.start = 1; });
    differs("the move's end", [](ViewState &s) { s.move.to.distance = 3; });
    differs("the move's fields", [](ViewState &s) { s.move.fields = 1; });
    differs("the tour playing", [](ViewState &s) { s.tour.playing = true; });
    differs("the tour's place", [](ViewState &s) { s.tour.at = 0.5; });
    differs("the tour's origin", [](ViewState &s) { s.tour.origin = 0.5; });
}

} // namespace
