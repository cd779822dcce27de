// The mouse and the new keys on the view state, without a window: the
// pointer's place on the wall's picture, the drag's events, the trackball,
// the pan, the wheel's limits, Home and End, a model's turntable paced by the
// pass's clock, and the user's transform that the frame applies.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "camera/frustum.h"
#include "cluster/reports.h"
#include "controls/mouse.h"
#include "controls/pointer.h"
#include "pass/step.h"
#include "view/user_view.h"

namespace {

const double Pi = 3.14159265358979323846;

Event Drag(EventKind kind, float x0, float y0, float x1, float y1) {
    Event e{kind};
    e.from[0] = x0;
    e.from[1] = y0;
    e.to[0] = x1;
    e.to[1] = y1;
    return e;
}

Event Notches(int n) {
    Event e{EventKind::Closer};
    e.notches = n;
    return e;
}

Event At(double time) {
    Event e{EventKind::Clock};
    e.value = time;
    return e;
}

// The rotation's angle in degrees and its unit axis.
double AngleOf(const double q[4], double axis[3]) {
    const double s = std::sqrt(q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int i = 0; i < 3; ++i) {
        axis[i] = s > 0 ? q[i + 1] / s : 0;
    }
    return 2 * std::atan2(s, q[0]) * 180 / Pi;
}

// The eye-space point that the state's frame puts a point p of the model
// (before the user's transform) at: the user's matrix, then the observer.
void InEye(const ViewState &s, const double p[3], double eye[3]) {
    double m[16];
    UserMatrix(s, m);
    for (int row = 0; row < 3; ++row) {
        eye[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
    }
    eye[0] -= s.ObsX; // the observer at (ObsX, 0, 5) looking down -z
    eye[2] -= 5.0;
}

// Where an eye-space point shows on the wall's picture, in pixels.
void OnScreen(const ViewState &s, const Grid &grid, const double eye[3], double pixel[2]) {
    const Frustum f = WallFrustum(s.ViewAngle, grid);
    const double x = eye[0] * f.zNear / -eye[2], y = eye[1] * f.zNear / -eye[2];
    pixel[0] = (x - f.left) / (f.right - f.left) * PictureWidth(grid);
    pixel[1] = (f.top - y) / (f.top - f.bottom) * PictureHeight(grid);
}

TEST(Pointer, WindowsPlaceTheirPointerOnTheWallsPicture) {
    Grid bezels;
    bezels.columns = 4;
    bezels.rows = 3;
    bezels.width = bezels.shapeWidth = 200;
    bezels.height = bezels.shapeHeight = 100;
    bezels.bezelX = 40;
    bezels.bezelY = 30;
    // A room's screens: one row, each of its own size, aligned at the top.
    Grid room;
    room.columns = 3;
    room.rows = 1;
    room.sizes = {{400, 300}, {250, 500}, {300, 200}};
    const struct {
        const char *what;
        Grid grid;
        int tile, windowWidth, windowHeight, x, y;
        float want[2];
    } cases[] = {
        {"tile 1 is the bottom left", Grid{}, 1, 250, 250, 10, 20, {10, 270}},
        {"tile 6 is the top right", Grid{}, 6, 250, 250, 249, 0, {749, 0}},
        {"past tile 1's right edge is tile 2", Grid{}, 1, 250, 250, 260, 20, {260, 270}},
        {"tile 2's own", Grid{}, 2, 250, 250, 10, 20, {260, 270}},
        {"above its window is the row above", Grid{}, 2, 250, 250, 10, -20, {260, 230}},
        {"a window made full screen spans its tile", Grid{}, 5, 1000, 500, 500, 250, {375, 125}},
        {"the frames are counted", bezels, 6, 200, 100, 0, 0, {240, 130}},
        {"the top right tile with frames", bezels, 12, 200, 100, 199, 99, {919, 99}},
        // The windows stand edge to edge on the screen, the tiles' places
        // in the picture a frame apart: past a window's edge the pointer is
        // over the next window, so it lands as there.
        {"past tile 1's right edge is tile 2, its frame counted", bezels, 1, 200, 100, 210, 5, {250, 265}},
        {"two windows on", bezels, 1, 200, 100, 410, 5, {490, 265}},
        {"left of tile 2 is tile 1", bezels, 2, 200, 100, -10, 5, {190, 265}},
        {"above tile 1 is tile 5's row", bezels, 1, 200, 100, 10, -10, {10, 220}},
        {"full screen, past its edge", Grid{}, 1, 1000, 500, 1100, 0, {275, 250}},
        {"a room's first screen", room, 1, 400, 300, 10, 20, {10, 20}},
        {"a room's second screen, after the first's width", room, 2, 250, 500, 10, 20, {410, 20}},
        {"a room's last screen, its bottom right", room, 3, 300, 200, 299, 199, {949, 199}},
        {"a room's screen made full screen spans its own size", room, 2, 1000, 1000, 500, 500, {525, 250}},
        {"a room's screen past its edges, at its scale", room, 3, 600, 400, -20, 440, {640, 220}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        float p[2];
        OnPicture(c.grid, c.tile, c.windowWidth, c.windowHeight, c.x, c.y, p);
        EXPECT_EQ(p[0], c.want[0]);
        EXPECT_EQ(p[1], c.want[1]);
    }
}

TEST(Pointer, ADragIsAGrabAndOneStepPerPassHoweverFastTheMouse) {
    Pointer pointer;
    Events pending;
    const float down[2] = {100, 250};
    Button(&pointer, LeftButton, true, down, &pending);
    for (int i = 1; i <= 1000; ++i) {
        const float p[2] = {100.0f + 0.25f * i, 250};
        Moved(&pointer, p, &pending);
    }
    ASSERT_EQ(pending.size(), 2u) << "a thousand motions in one pass are one step";
    EXPECT_EQ(pending[0].kind, EventKind::Grab);
    EXPECT_EQ(pending[1].kind, EventKind::Turn);
    EXPECT_EQ(pending[1].from[0], 100.0f);
    EXPECT_EQ(pending[1].to[0], 350.0f);

    // The next pass: a new step from where the last one ended, on to the release.
    pending.clear();
    const float on[2] = {400, 260}, up[2] = {410, 260}, elsewhere[2] = {0, 0};
    Moved(&pointer, on, &pending);
    Button(&pointer, LeftButton, false, up, &pending);
    Moved(&pointer, elsewhere, &pending); // no button held: nothing
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].from[0], 350.0f);
    EXPECT_EQ(pending[0].to[0], 410.0f);
    EXPECT_EQ(pending[0].to[1], 260.0f);

    // A press while a drag is held (its release lost, or another button)
    // starts a drag of its own from there: no jump from where the other was.
    pending.clear();
    const struct {
        int button;
        bool down;
        float x, y; // a press or release, then a move to x + 10
    } steps[] = {{LeftButton, true, 100, 100},
                 {LeftButton, true, 500, 300},
                 {RightButton, true, 600, 300},
                 {MiddleButton, true, 700, 300}};
    for (const auto &step : steps) {
        const float p[2] = {step.x, step.y}, q[2] = {step.x + 10, step.y};
        Button(&pointer, step.button, step.down, p, &pending);
        Moved(&pointer, q, &pending);
    }
    ASSERT_EQ(pending.size(), 8u);
    const EventKind kinds[] = {EventKind::Turn, EventKind::Turn, EventKind::Pan, EventKind::Pan};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pending[2 * i].kind, EventKind::Grab) << i;
        EXPECT_EQ(pending[2 * i + 1].kind, kinds[i]) << i;
        EXPECT_EQ(pending[2 * i + 1].from[0], steps[i].x) << i;
        EXPECT_EQ(pending[2 * i + 1].to[0], steps[i].x + 10) << i;
    }
    Button(&pointer, LeftButton, false, up, &pending); // not the one held: nothing
    EXPECT_EQ(pending.size(), 8u);

    // The wheel's buttons are notches, on pressing only.
    pending.clear();
    Button(&pointer, WheelUp, true, on, &pending);
    Button(&pointer, WheelUp, false, on, &pending);
    Button(&pointer, WheelDown, true, on, &pending);
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].notches, 1);
    EXPECT_EQ(pending[1].notches, -1);
}

TEST(Trackball, DragsTurnAboutTheAxisAcrossThemByTheirLength) {
    const double Sheet = 0.5 / std::sqrt(0.3 * 0.3 + 0.96 * 0.96);
    // The default wall's picture is 750 x 500; its middle is (375, 250).
    const struct {
        const char *what;
        Event drag;
        double degrees, axis[3];
    } cases[] = {
        {"across the middle, as long as the picture is high",
         Drag(EventKind::Turn, 125, 250, 625, 250),
         180,
         {0, 1, 0}},
        {"leftwards, half as long", Drag(EventKind::Turn, 500, 250, 250, 250), 90, {0, -1, 0}},
        {"up through the middle", Drag(EventKind::Turn, 375, 375, 375, 125), 90, {-1, 0, 0}},
        // Outside the ball: the sheet's z = 0.5 / |(-0.3, 0.96)| at both ends, so
        // the axis leans to the view axis, a twist.
        {"along the top of the picture, outside the ball",
         Drag(EventKind::Turn, 300, 10, 450, 10),
         54,
         {0, 0.6 * Sheet / std::hypot(0.6 * Sheet, 0.576), -0.576 / std::hypot(0.6 * Sheet, 0.576)}},
    };
    const Setting cubes;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ViewState s = Step(ViewState{}, {Plain(EventKind::Grab), c.drag}, cubes);
        double axis[3];
        EXPECT_NEAR(AngleOf(s.orientation, axis), c.degrees, 1e-9);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(axis[i], c.axis[i], 1e-9) << i;
        }
        EXPECT_FALSE(s.turning) << "a drag's start stops the animation";
        EXPECT_EQ(s.xrot, 0.0f) << "nor does the pass of the grab step it";
    }
}

TEST(Trackball, ADragInStepsTurnsAsFarAsInOne) {
    // Across tile 1 into tile 2 and on, one step per pass: as far as one drag.
    const Setting cubes;
    ViewState s;
    for (int x = 125; x < 625; x += 10) {
        s = Step(s, {Drag(EventKind::Turn, x, 250, x + 10, 250)}, cubes);
    }
    double axis[3];
    EXPECT_NEAR(AngleOf(s.orientation, axis), 180, 1e-9);
    EXPECT_NEAR(axis[1], 1, 1e-9);
}

TEST(Trackball, AMillionStepsStayARotation) {
    const Setting cubes;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(0, 750), step(-3, 3);
    ViewState s;
    for (int i = 0; i < 1000000; ++i) {
        const float from[2] = {place(random), place(random) * 2 / 3};
        const float to[2] = {from[0] + step(random), from[1] + step(random)};
        s = Turned(s, from, to, cubes);
    }
    double r[9];
    RotationOf(s.orientation, r);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double dot = r[i] * r[j] + r[3 + i] * r[3 + j] + r[6 + i] * r[6 + j];
            // Renormalised each step: far closer than the 1e-9 asked, and
            // closer than the 5e-13 that a million unrenormalised steps drift.
            EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-13) << i << "," << j;
        }
    }
    const double det = r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
                       r[2] * (r[3] * r[7] - r[4] * r[6]);
    EXPECT_NEAR(det, 1.0, 1e-13);

    double q[4] = {2, 0, 0, 0}; // not a unit, as rounding could leave it
    const double axis[3] = {0, 1, 0};
    TurnAfter(q, axis, 0.5);
    EXPECT_NEAR(q[0] * q[0] + q[2] * q[2], 1.0, 1e-15);
}

TEST(Trackball, DragsOfTwoTilesInOnePassTurnInTileOrder) {
    // Tile 3's and tile 2's processes each read a drag in the same pass.
    const Setting cubes;
    Events second = {Plain(EventKind::Grab), Drag(EventKind::Turn, 300, 250, 450, 250)}; // about y
    Events third = {Plain(EventKind::Grab), Drag(EventKind::Turn, 600, 300, 600, 150)};  // about x
    Events first;
    const TileReport reports[3] = {TakeReport(&first, 0), TakeReport(&second, 0), TakeReport(&third, 0)};
    Events pass;
    JoinReports(reports, 3, &pass);
    const ViewState joined = Step(ViewState{}, pass, cubes);

    const ViewState inOrder =
        Turned(Turned(ViewState{}, pass[1].from, pass[1].to, cubes), pass[3].from, pass[3].to, cubes);
    const ViewState otherOrder =
        Turned(Turned(ViewState{}, pass[3].from, pass[3].to, cubes), pass[1].from, pass[1].to, cubes);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(joined.orientation[i], inOrder.orientation[i]) << i;
    }
    EXPECT_GT(std::fabs(joined.orientation[3] - otherOrder.orientation[3]), 1e-3) << "the order shows";
}

TEST(Pan, TheGrabbedPointStaysUnderThePointer) {
    Grid grid; // with frames and the wall's shape, at another angle, the observer aside, turned
    grid.columns = 4;
    grid.rows = 2;
    grid.width = grid.shapeWidth = 320;
    grid.height = grid.shapeHeight = 180;
    grid.bezelX = 20;
    grid.bezelY = 12;
    grid.aspect = true;
    Setting setting;
    setting.grid = grid;
    ViewState s;
    s.ViewAngle = 60;
    s.ObsX = 1.5f;
    s.distance = 7;
    const double axis[3] = {0.6, 0.8, 0};
    TurnAfter(s.orientation, axis, 0.7);

    const float from[2] = {700, 200}, to[2] = {930, 91};
    // The point of the model under `from` in the plane through its centre.
    const Frustum f = WallFrustum(s.ViewAngle, grid);
    double centre[3];
    const double model[3] = {0, 0, -5};
    InEye(s, model, centre);
    const double depth = -centre[2];
    const double eye[3] = {(f.left + (f.right - f.left) * from[0] / PictureWidth(grid)) * depth,
                           (f.top - (f.top - f.bottom) * from[1] / PictureHeight(grid)) * depth, -depth};
    // Back from the eye to the model's own coordinates: the inverse of the rotation and translation.
    double m[16];
    UserMatrix(s, m);
    const double d[3] = {eye[0] + s.ObsX - m[12], eye[1] - m[13], eye[2] + 5 - m[14]};
    const double grabbed[3] = {m[0] * d[0] + m[1] * d[1] + m[2] * d[2],
                               m[4] * d[0] + m[5] * d[1] + m[6] * d[2],
                               m[8] * d[0] + m[9] * d[1] + m[10] * d[2]};
    double before[2], after[2], moved[3];
    InEye(s, grabbed, moved);
    OnScreen(s, grid, moved, before);
    EXPECT_NEAR(before[0], from[0], 1e-6);
    EXPECT_NEAR(before[1], from[1], 1e-6);

    const ViewState panned = Step(s, {Drag(EventKind::Pan, from[0], from[1], to[0], to[1])}, setting);
    InEye(panned, grabbed, moved);
    OnScreen(panned, grid, moved, after);
    EXPECT_NEAR(after[0], to[0], 1e-6);
    EXPECT_NEAR(after[1], to[1], 1e-6);
    EXPECT_EQ(panned.distance, s.distance);
    EXPECT_EQ(panned.orientation[0], s.orientation[0]);
}

TEST(Wheel, NotchesWithinTheLimitsOfTheBoundingSphere) {
    Setting model;
    model.radius = 3;
    model.turntable = true;
    const struct {
        const char *what;
        double from;
        Events events;
        double want;
    } cases[] = {
        {"one notch closer divides by 1.1", 10, {Notches(1)}, 10 / 1.1},
        {"one farther multiplies", 10, {Notches(-1)}, 10 * 1.1},
        {"there and back", 10, {Notches(3), Notches(-3)}, 10},
        {"no closer than the near plane and the radius", 10, {Notches(50)}, 1 + 3},
        {"no farther than the far plane less the radius", 10, {Notches(-50)}, 100 - 3},
        {"from the limit, back out", 4, {Notches(50), Notches(-1)}, 4 * 1.1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ViewState s;
        s.distance = c.from;
        EXPECT_NEAR(Step(s, c.events, model).distance, c.want, 1e-12);
    }
}

TEST(Keys, HomeRestoresTheStartAndEndStopsOrResumes) {
    for (const bool turntable : {false, true}) {
        SCOPED_TRACE(turntable ? "a model" : "the cubes");
        Setting setting;
        setting.turntable = turntable;
        setting.radius = 2.5;
        setting.start.distance = turntable ? FramingDistance(2.5, 90, setting.grid) : StartDistance;
        ViewState s = setting.start;
        Events mess = {KeyEvent('a'),
                       KeyEvent('x'),
                       Plain(EventKind::Grab),
                       Drag(EventKind::Turn, 10, 20, 300, 400),
                       Drag(EventKind::Pan, 10, 20, 300, 400),
                       Notches(-4),
                       At(2.5)};
        for (int pass = 0; pass < 5; ++pass) {
            s = Step(s, mess, setting);
        }
        ASSERT_NE(s, setting.start);
        s = Step(s, {Plain(EventKind::Reset)}, setting);
        ViewState want = setting.start;
        want.time = 2.5;
        EXPECT_EQ(s, want) << "the start state exactly, the clock going on, the next pass draws it";
        EXPECT_NE(Step(s, {At(3.5)}, setting).yrot, s.yrot) << "and from there it turns again";

        s = Step(setting.start, {Plain(EventKind::Pause)}, setting);
        EXPECT_FALSE(s.turning);
        const ViewState paused = Step(s, {At(1)}, setting);
        EXPECT_EQ(paused.xrot, s.xrot);
        EXPECT_EQ(paused.yrot, s.yrot);
        s = Step(paused, {Plain(EventKind::Pause), At(2)}, setting);
        EXPECT_TRUE(s.turning);
        EXPECT_EQ(s.yrot, turntable ? 20.0f : 0.6f) << "resumed where it stood";
    }
}

TEST(Turntable, TheAngleFollowsThePassesTimeNotTheirCount) {
    Setting model;
    model.turntable = true;
    model.spin = 20;
    const struct {
        const char *what;
        float spin;
        std::vector<double> times; // of the passes, one Clock each
        float want;
    } cases[] = {
        {"one pass a second", 20, {0, 1, 2, 3}, 60},
        {"many short passes to the same time", 20, {0, 0.1, 0.2, 0.7, 1.3, 2.0, 2.9, 3.0}, 60},
        {"past a full turn", 20, {0, 10, 20}, 40},
        {"the other way", -30, {0, 0.5, 2}, 300},
        {"still", 0, {0, 5, 10}, 0},
        {"pass n at n / 60 s, 60 passes", 90, std::vector<double>(), 90},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        model.spin = c.spin;
        std::vector<double> times = c.times;
        if (times.empty()) {
            for (int n = 0; n <= 60; ++n) {
                times.push_back(n / 60.0);
            }
        }
        ViewState s;
        for (const double t : times) {
            s = Step(s, {At(t)}, model);
        }
        EXPECT_NEAR(s.yrot, c.want, 1e-3);
        EXPECT_EQ(s.xrot, 0.0f) << "a model turns about the vertical axis only";
        EXPECT_EQ(s.zrot, 0.0f);
    }
}

TEST(UserView, TheIdentityUntilMovedAndThenAboutTheCentre) {
    ViewState s;
    EXPECT_FALSE(UserMoved(s));
    double m[16];
    UserMatrix(s, m);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m[i], i % 5 == 0 ? 1.0 : 0.0) << i;
    }
    s.distance = 8;
    s.panX = 0.5;
    s.panY = -0.25;
    const double axis[3] = {0, 0, 1};
    TurnAfter(s.orientation, axis, Pi / 2);
    EXPECT_TRUE(UserMoved(s));
    const double centre[3] = {0, 0, -5}, right[3] = {1, 0, -5};
    double at[3], turned[3];
    InEye(s, centre, at);
    EXPECT_NEAR(at[0], 0.5, 1e-12); // the centre only moves by the pan and the distance
    EXPECT_NEAR(at[1], -0.25, 1e-12);
    EXPECT_NEAR(at[2], -8, 1e-12);
    InEye(s, right, turned);
    EXPECT_NEAR(turned[0], 0.5, 1e-12); // a quarter turn about the view axis: right goes up
    EXPECT_NEAR(turned[1], 0.75, 1e-12);

    // Each double of the state, changed by the least step it has, changes
    // the state and its digest.
    double *fields[] = {&s.orientation[0], &s.orientation[1], &s.orientation[2], &s.orientation[3],
                        &s.panX,           &s.panY,           &s.distance,       &s.time};
    for (double *field : fields) {
        const ViewState before = s;
        *field = std::nextafter(*field, 1e9);
        EXPECT_NE(s, before) << field - &s.orientation[0];
        EXPECT_NE(Digest(s), Digest(before)) << field - &s.orientation[0];
        s = before;
    }
}

TEST(Framing, TheBoundingSphereTouchesTheNarrowerSidesOfTheFrustum) {
    Grid wide; // the wall's shape: three by two, so the height is the narrower
    wide.aspect = true;
    Grid square; // the square frustum: both sides alike
    const struct {
        const char *what;
        double radius;
        float angle;
        Grid grid;
    } cases[] = {
        {"a square frustum at 90 degrees", 3, 90, square},
        {"the wall's shape", 3.4, 90, wide},
        {"a narrow view", 2, 30, square},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const double d = FramingDistance(c.radius, c.angle, c.grid);
        const Frustum f = WallFrustum(c.angle, c.grid);
        const double half = std::min(f.right, f.top); // the narrower side's, at the near plane 1
        // The side plane through the eye and (0, half, -1): its distance from the centre (0, 0, -d).
        const double toPlane = d * half / std::sqrt(1 + half * half);
        EXPECT_NEAR(toPlane, c.radius, 1e-9);
    }
    EXPECT_EQ(FramingDistance(3, 178, square), NearestDistance(3))
        << "never nearer than the near plane allows";
}

} // namespace
