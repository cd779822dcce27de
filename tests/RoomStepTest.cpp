// The pass's step in a room, without a window: the keys, Home, the tracker's
// and the console's poses, the wheel along the line from the eye, and the
// drags on each screen of a small CAVE, checked against rays and planes
// worked here from the screens' corners.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "pass/step.h"
#include "view/user_view.h"

namespace {

const double Pi = 3.14159265358979323846;

using V = std::array<double, 3>;

V Plus(const V &a, const V &b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
V Minus(const V &a, const V &b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
V Times(const V &a, double k) {
    return {a[0] * k, a[1] * k, a[2] * k};
}
double Dot(const V &a, const V &b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
V Cross(const V &a, const V &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Length(const V &a) {
    return std::sqrt(Dot(a, a));
}

// A CAVE three metres wide about the origin: the left wall (tile 1, 400 x 400
// pixels), the front (tile 2, 600 x 600) and the floor (tile 3, 500 x 300:
// its pixels longer one way than the other). The picture: the left wall's
// columns 0 to 399, the front's 400 to 999, the floor's 1000 to 1499, all
// from the top.
const int Left = 1, Front = 2, Floor = 3;
const double PixelLeft[] = {0, 0, 400, 1000};

struct Cave {
    Room room;
    Setting setting;

    Cave() {
        RoomScreen left, front, floor;
        left.bottomLeft = {-1.5, -1.5, 1.5};
        left.bottomRight = {-1.5, -1.5, -1.5};
        left.topLeft = {-1.5, 1.5, 1.5};
        left.width = left.height = 400;
        front.bottomLeft = {-1.5, -1.5, -1.5};
        front.bottomRight = {1.5, -1.5, -1.5};
        front.topLeft = {-1.5, 1.5, -1.5};
        front.width = front.height = 600;
        floor.bottomLeft = {-1.5, -1.5, 1.5};
        floor.bottomRight = {1.5, -1.5, 1.5};
        floor.topLeft = {-1.5, -1.5, -1.5};
        floor.width = 500;
        floor.height = 300;
        room.screens = {left, front, floor};
        room.observer = {0.1, -0.2, 0.3};
        room.zNear = 0.1;
        room.zFar = 30;
        room.modelCentre = {0, -0.5, -0.8};
        // The room's picture, as the wall makes it: one row of the screens' own sizes.
        setting.grid.columns = 3;
        setting.grid.rows = 1;
        setting.grid.sizes = {{400, 400}, {600, 600}, {500, 300}};
        setting.grid.width = setting.grid.shapeWidth = 400;
        setting.grid.height = setting.grid.shapeHeight = 400;
        setting.room = std::make_shared<const Room>(room);
        setting.centre = {0, -0.5, -0.8 + RoomOrigin}; // the world's point: the room's moved by 5 along z
        setting.radius = 0.4;
        setting.turntable = true; // a model: no animation step of the cubes between the checks
        setting.start.head[0] = 0.1;
        setting.start.head[1] = -0.2;
        setting.start.head[2] = 0.3;
    }

    const RoomScreen &Screen(int n) const {
        return room.screens[static_cast<std::size_t>(n - 1)];
    }
};

Event Drag(EventKind kind, double x0, double y0, double x1, double y1) {
    Event e{kind};
    e.from[0] = static_cast<float>(x0);
    e.from[1] = static_cast<float>(y0);
    e.to[0] = static_cast<float>(x1);
    e.to[1] = static_cast<float>(y1);
    return e;
}

Event Notches(int n) {
    Event e{EventKind::Closer};
    e.notches = n;
    return e;
}

Events HeadAt(double x, double y, double z) {
    return {PoseEvent(PoseValue::X, x), PoseEvent(PoseValue::Y, y), PoseEvent(PoseValue::Z, z)};
}

// Where the frame draws the model's centre, in the room: the user's matrix
// on the world's centre, less the room's origin.
V DrawnCentre(const ViewState &s, const Setting &setting) {
    double m[16];
    RoomUserMatrix(s, setting.centre.data(), m);
    const double *c = setting.centre.data();
    V p;
    for (int row = 0; row < 3; ++row) {
        p[row] = m[row] * c[0] + m[4 + row] * c[1] + m[8 + row] * c[2] + m[12 + row];
    }
    p[2] -= RoomOrigin;
    return p;
}

// The head's eye: its position, moved along x by x and z.
V HeadEye(const ViewState &s) {
    return {s.head[0] + s.ObsX, s.head[1], s.head[2]};
}

// Where the ray from the eye through p meets the screen's plane, in the
// picture's pixels (y down from the top).
std::array<double, 2> Seen(const Cave &cave, int n, const V &eye, const V &p) {
    const RoomScreen &s = cave.Screen(n);
    const V across = Minus(s.bottomRight, s.bottomLeft), up = Minus(s.topLeft, s.bottomLeft);
    const V normal = Cross(across, up);
    const double t = Dot(normal, Minus(s.bottomLeft, eye)) / Dot(normal, Minus(p, eye));
    const V hit = Minus(Plus(eye, Times(Minus(p, eye), t)), s.bottomLeft);
    return {PixelLeft[n] + Dot(hit, across) / Dot(across, across) * s.width,
            (1 - Dot(hit, up) / Dot(up, up)) * s.height};
}

// The rotation of a unit quaternion applied to a vector.
V Rotated(const double q[4], const V &v) {
    const V u = {q[1], q[2], q[3]};
    const V t = Times(Cross(u, v), 2);
    return Plus(Plus(v, Times(t, q[0])), Cross(u, t));
}

TEST(RoomStep, AAndSOnlySayTheAngleAndXMovesTheEye) {
    const Cave cave;
    const Setting flat;
    const struct {
        const char *what;
        const Setting &setting;
        std::string keys;
        float angle, obsX;
    } cases[] = {
        {"a room: a and s keep the angle", cave.setting, "aaas", 90, 0},
        {"a room: x and z move the head", cave.setting, "xxxz", 90, 1},
        {"the flat wall: a and s change it", flat, "aaas", 94, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Events keys;
        for (const char k : c.keys) {
            keys.push_back(KeyEvent(static_cast<unsigned char>(k)));
        }
        std::string said;
        const ViewState s = Step(c.setting.start, keys, c.setting, &said);
        EXPECT_EQ(s.ViewAngle, c.angle);
        EXPECT_EQ(s.ObsX, c.obsX);
        // A line for every key, each the angle after it.
        std::string want;
        float angle = 90;
        for (const char k : c.keys) {
            if (c.setting.room == nullptr) {
                angle += k == 'a' ? 2.0f : k == 's' ? -2.0f : 0.0f;
            }
            char line[64];
            std::snprintf(line, sizeof line, "Viewing angle %f\n", angle);
            want += line;
        }
        EXPECT_EQ(said, want);
    }

    // The eyes after x: the head 0.5 to the right along the room's x, and
    // each eye half the separation along the head's right axis: -z for a
    // head turned 90 degrees to its left.
    ViewState s = Step(cave.setting.start, {KeyEvent('x')}, cave.setting);
    s.headTurn[0] = std::sqrt(0.5);
    s.headTurn[2] = std::sqrt(0.5); // 90 degrees about +y: the head looks along -x
    s.eyeSeparation = 0.06;
    const struct {
        int side;
        V want;
    } eyes[] = {{0, {0.6, -0.2, 0.3}}, {-1, {0.6, -0.2, 0.33}}, {1, {0.6, -0.2, 0.27}}};
    for (const auto &e : eyes) {
        SCOPED_TRACE(e.side);
        double eye[3];
        EyeOf(s, e.side, eye);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(eye[k], e.want[k], 1e-15) << k;
        }
    }
}

TEST(RoomStep, PosesSetTheHeadNoNumbersAndAbsurdOnesDoNot) {
    const Cave cave;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const ViewState start = cave.setting.start;

    ViewState s = Step(start, HeadAt(1, 1.7, -0.5), cave.setting);
    EXPECT_EQ(s.head[0], 1);
    EXPECT_EQ(s.head[1], 1.7);
    EXPECT_EQ(s.head[2], -0.5);
    s = Step(s,
             {PoseEvent(PoseValue::W, 0.5), PoseEvent(PoseValue::QX, -0.5), PoseEvent(PoseValue::QY, 0.5),
              PoseEvent(PoseValue::QZ, -0.5)},
             cave.setting);
    EXPECT_EQ(s.headTurn[0], 0.5);
    EXPECT_EQ(s.headTurn[1], -0.5);
    EXPECT_EQ(s.headTurn[2], 0.5);
    EXPECT_EQ(s.headTurn[3], -0.5);
    const ViewState posed = s;

    for (const PoseValue which : {PoseValue::X, PoseValue::Y, PoseValue::Z, PoseValue::W, PoseValue::QX,
                                  PoseValue::QY, PoseValue::QZ}) {
        for (const double wrong : {nan, -nan, inf, -inf, 2e6, -1e300}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(which)) + " " + std::to_string(wrong));
            EXPECT_EQ(Step(posed, {PoseEvent(which, wrong)}, cave.setting), posed);
        }
    }
    Event unknown = PoseEvent(PoseValue::X, 3);
    unknown.key = 7;
    EXPECT_EQ(Step(posed, {unknown}, cave.setting), posed) << "no such value of a pose";
    const Setting flat;
    EXPECT_EQ(Step(ViewState{}, HeadAt(1, 2, 3), flat), Step(ViewState{}, {}, flat)) << "no head on the flat wall";

    // A new model takes the room's place; the head stays where the tracker has it.
    const ViewState moved = Step(posed, {KeyEvent('x'), Drag(EventKind::Pan, 700, 300, 750, 300)}, cave.setting);
    ASSERT_NE(moved.panX, 0);
    s = Step(moved, {Plain(EventKind::Model)}, cave.setting);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(s.head[k], posed.head[k]) << k;
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(s.headTurn[k], posed.headTurn[k]) << k;
    }
    EXPECT_EQ(s.ObsX, 0.5f);
    EXPECT_EQ(s.panX, 0);
}

TEST(RoomStep, HomeReturnsToTheRoomsObserverAfterPosesAndDrags) {
    const Cave cave;
    ViewState s = cave.setting.start;
    s.time = 1;
    s.background = 0x123456;
    Events mess = HeadAt(0.7, 1.1, -0.9);
    for (const Event &e : {PoseEvent(PoseValue::W, 0.6), PoseEvent(PoseValue::QY, 0.8), KeyEvent('x'),
                           KeyEvent('a'), Plain(EventKind::Grab), Drag(EventKind::Turn, 650, 300, 760, 250),
                           Drag(EventKind::Pan, 200, 100, 260, 150), Notches(3)}) {
        mess.push_back(e);
    }
    for (int pass = 0; pass < 3; ++pass) {
        s = Step(s, mess, cave.setting);
    }
    ASSERT_NE(s.head[0], 0.1);
    ASSERT_NE(s.panZ, 0);
    s = Step(s, {Plain(EventKind::Reset)}, cave.setting);
    ViewState want = cave.setting.start;
    want.time = 1;
    want.background = 0x123456;
    EXPECT_EQ(s, want);
    EXPECT_EQ(s.head[0], 0.1);
    EXPECT_EQ(s.head[1], -0.2);
    EXPECT_EQ(s.head[2], 0.3);
    EXPECT_EQ(s.headTurn[0], 1);
    EXPECT_EQ(s.ObsX, 0);
    const V centre = DrawnCentre(s, cave.setting);
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(centre[1], -0.5);
    EXPECT_NEAR(centre[2], -0.8, 1e-15);
}

TEST(RoomStep, TheWheelMovesTheModelAlongTheLineFromTheEyeWithinItsBounds) {
    const Cave cave;
    // The eye off the middle: the tracker's head and an x.
    const ViewState posed = Step(cave.setting.start, [] {
        Events e = HeadAt(0.3, 0.4, 0.2);
        e.push_back(KeyEvent('x'));
        return e;
    }(), cave.setting);
    const V eye = {0.8, 0.4, 0.2};
    const V centre = {0, -0.5, -0.8};
    const double d = Length(Minus(centre, eye));
    // Near 0.1 and far 30 less the radius 0.4.
    const double nearest = 0.5, farthest = 29.6;
    ViewState beyond = posed; // the model far past the far plane
    beyond.panZ = -40;
    const double dBeyond = Length(Minus(V{0, -0.5, -40.8}, eye));
    ViewState close = posed; // the head walked up to it, inside the near bound
    close.head[0] = -0.5;
    close.head[1] = -0.3;
    close.head[2] = -0.7; // the eye (0, -0.3, -0.7): 0.2236 from the centre
    const double dClose = std::sqrt(0.05);

    const struct {
        const char *what;
        ViewState from;
        Events events;
        double want;
    } cases[] = {
        {"a notch closer divides the distance by 1.1", posed, {Notches(1)}, d / 1.1},
        {"one farther multiplies it", posed, {Notches(-1)}, d * 1.1},
        {"three notches at once", posed, {Notches(3)}, d / (1.1 * 1.1 * 1.1)},
        {"there and back", posed, {Notches(4), Notches(-4)}, d},
        {"no closer than the near plane and the radius", posed, {Notches(60)}, nearest},
        {"no farther than the far plane less the radius", posed, {Notches(-60)}, farthest},
        {"from the near bound, back out", posed, {Notches(60), Notches(-1)}, nearest * 1.1},
        {"too close already: closer keeps it where it is", close, {Notches(1)}, dClose},
        {"too close already: farther takes it to the bound", close, {Notches(-1)}, nearest},
        {"too far already: farther keeps it where it is", beyond, {Notches(-1)}, dBeyond},
        {"too far already: closer brings it to the bound", beyond, {Notches(1)}, farthest},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const V e = HeadEye(c.from);
        const V before = DrawnCentre(c.from, cave.setting);
        const ViewState s = Step(c.from, c.events, cave.setting);
        const V after = DrawnCentre(s, cave.setting);
        EXPECT_NEAR(Length(Minus(after, e)), c.want, 1e-12);
        // On the same ray from the eye.
        const V was = Minus(before, e), is = Minus(after, e);
        EXPECT_NEAR(Length(Cross(was, is)) / (Length(was) * Length(is)), 0, 1e-12);
        EXPECT_GT(Dot(was, is), 0);
        EXPECT_EQ(s.distance, c.from.distance) << "the flat wall's distance is not the room's";
        EXPECT_EQ(s.orientation[0], 1);
    }
}

TEST(RoomStep, ADragTurnsAboutTheAxesOfTheScreenUnderThePointer) {
    const Cave cave;
    // Drags through each screen's middle, 120 pixels long, so that the
    // trackball's axis is the screen's up (across) or right (up or down).
    const V x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1}, minusZ = {0, 0, -1};
    const struct {
        const char *what;
        int n;
        double x0, y0, x1, y1;
        V axis;
        double height;
    } cases[] = {
        {"the front, rightwards: about the room's up", Front, 640, 300, 760, 300, y, 600},
        {"the front, downwards: about the room's x", Front, 700, 240, 700, 360, x, 600},
        {"the left wall, rightwards: about the room's up too", Left, 140, 200, 260, 200, y, 400},
        {"the left wall, downwards: about -z, where the front turns about x", Left, 200, 140, 200, 260, minusZ,
         400},
        {"the left wall, upwards: about +z", Left, 200, 260, 200, 140, z, 400},
        {"the floor, rightwards: about its up, the room's -z", Floor, 1190, 150, 1310, 150, minusZ, 300},
        {"the floor, downwards: about the room's x", Floor, 1250, 90, 1250, 210, x, 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ViewState s = Step(cave.setting.start, {Drag(EventKind::Turn, c.x0, c.y0, c.x1, c.y1)}, cave.setting);
        const double half = Pi * 120 / c.height / 2; // 180 degrees per the screen's height
        EXPECT_NEAR(s.orientation[0], std::cos(half), 1e-12);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(s.orientation[k + 1], std::sin(half) * c.axis[k], 1e-12) << k;
        }
        // The side of the model that faces the screen's viewer goes the
        // pointer's way on that screen.
        const RoomScreen &screen = cave.Screen(c.n);
        const V right = Times(Minus(screen.bottomRight, screen.bottomLeft), 1 / 3.0);
        const V up = Times(Minus(screen.topLeft, screen.bottomLeft), 1 / 3.0);
        const V facing = Cross(right, up);
        const V dragged = Plus(Times(right, c.x1 - c.x0), Times(up, c.y0 - c.y1));
        EXPECT_GT(Dot(Minus(Rotated(s.orientation, facing), facing), dragged), 0.1);
    }

    // The screen is the one under the drag's start, by its column: 10
    // pixels turn by 180 degrees over the left wall's 400 or the front's 600.
    const struct {
        double x, height;
    } edges[] = {{399, 400}, {400, 600}};
    for (const auto &e : edges) {
        SCOPED_TRACE(e.x);
        const ViewState s = Step(cave.setting.start, {Drag(EventKind::Turn, e.x, 300, e.x, 310)}, cave.setting);
        EXPECT_NEAR(2 * std::acos(s.orientation[0]), Pi * 10 / e.height, 1e-12);
    }
}

TEST(RoomStep, ARightDragMovesTheModelUnderThePointer) {
    const Cave cave;
    // The eye aside and above, the model turned and already moved: what the
    // pointer's way shows of the centre must not depend on any of it.
    ViewState start = Step(cave.setting.start, [] {
        Events e = HeadAt(0.3, 0.4, 0.2);
        e.push_back(KeyEvent('x'));
        e.push_back(PoseEvent(PoseValue::W, 0.8));
        e.push_back(PoseEvent(PoseValue::QX, 0.6)); // a turned head moves no eye of the one-eyed view
        return e;
    }(), cave.setting);
    const double axis[3] = {0.48, 0.6, 0.64};
    TurnAfter(start.orientation, axis, 1.1);
    start.panX = 0.05;
    const V eye = {0.8, 0.4, 0.2};
    const struct {
        const char *what;
        int n;
        double x0, y0, x1, y1;
    } cases[] = {
        {"the front, up and to the right", Front, 700, 300, 745, 262},
        {"the front, from its first column", Front, 400, 10, 380, 30},
        {"the left wall, from its last column", Left, 399, 300, 330, 350},
        {"the left wall, down", Left, 200, 100, 200, 190},
        {"the floor, its pixels taller than wide", Floor, 1250, 150, 1300, 190},
        {"the floor, up and left", Floor, 1400, 250, 1320, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const V before = DrawnCentre(start, cave.setting);
        const ViewState s = Step(start, {Drag(EventKind::Pan, c.x0, c.y0, c.x1, c.y1)}, cave.setting);
        const V after = DrawnCentre(s, cave.setting);
        const std::array<double, 2> was = Seen(cave, c.n, eye, before), is = Seen(cave, c.n, eye, after);
        EXPECT_NEAR(is[0] - was[0], c.x1 - c.x0, 1e-9);
        EXPECT_NEAR(is[1] - was[1], c.y1 - c.y0, 1e-9);
        // In the screen's plane: as far from it as before.
        const RoomScreen &screen = cave.Screen(c.n);
        const V normal = Cross(Minus(screen.bottomRight, screen.bottomLeft), Minus(screen.topLeft, screen.bottomLeft));
        EXPECT_NEAR(Dot(normal, Minus(after, before)), 0, 1e-12);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(s.orientation[k], start.orientation[k]);
        }
    }
}

} // namespace

// The processes compare the digests of their states: every value of the
// room's, changed by the least step a double has, changes the state and
// its digest, and so does the stereo mode.
TEST(RoomStep, TheRoomsValuesAreInTheDigest) {
    ViewState s = Cave().setting.start;
    double *fields[] = {&s.head[0],     &s.head[1],     &s.head[2], &s.headTurn[0],    &s.headTurn[1],
                        &s.headTurn[2], &s.headTurn[3], &s.panZ,    &s.eyeSeparation};
    for (std::size_t k = 0; k < std::size(fields); ++k) {
        const ViewState before = s;
        *fields[k] = std::nextafter(*fields[k], 1e9);
        EXPECT_NE(s, before) << k;
        EXPECT_NE(Digest(s), Digest(before)) << k;
        s = before;
    }
    for (const Stereo mode : {Stereo::Anaglyph, Stereo::SideBySide, Stereo::TopBottom, Stereo::Quad}) {
        ViewState other = s;
        other.stereo = mode;
        EXPECT_NE(other, s) << static_cast<int>(mode);
        EXPECT_NE(Digest(other), Digest(s)) << static_cast<int>(mode);
    }
}
