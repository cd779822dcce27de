// A screen's off-axis frustum and turn, without a window.
//
// The values of screens that face along the room's axes are worked by hand.
// Every screen, whatever its place, is also checked against glFrustum's own
// matrix: the projection of the frustum times the turn times the eye's
// translation must take the screen's four corners to the corners of the
// clip space, points beside the screen outside it, and the near and far
// planes to depths -1 and 1.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/screen_view.h"
#include "tiles/tiles.h"

namespace {

using Vec = std::array<double, 3>;

struct Mat {
    double m[16]; // column-major, as GL has them: (row, column) at 4 * column + row

    double operator()(int row, int column) const { return m[4 * column + row]; }
};

Mat Identity() {
    Mat a{};
    for (int k = 0; k < 4; ++k) {
        a.m[5 * k] = 1;
    }
    return a;
}

Mat Times(const Mat &a, const Mat &b) {
    Mat c{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a(row, k) * b(k, column);
            }
            c.m[4 * column + row] = sum;
        }
    }
    return c;
}

// glFrustum's matrix, as its manual page gives it.
Mat FrustumMatrix(const Frustum &f) {
    Mat p{};
    p.m[0] = 2 * f.zNear / (f.right - f.left);
    p.m[5] = 2 * f.zNear / (f.top - f.bottom);
    p.m[8] = (f.right + f.left) / (f.right - f.left);
    p.m[9] = (f.top + f.bottom) / (f.top - f.bottom);
    p.m[10] = -(f.zFar + f.zNear) / (f.zFar - f.zNear);
    p.m[11] = -1;
    p.m[14] = -2 * f.zFar * f.zNear / (f.zFar - f.zNear);
    return p;
}

Mat Translation(const Vec &by) {
    Mat t = Identity();
    for (int k = 0; k < 3; ++k) {
        t.m[12 + k] = by[k];
    }
    return t;
}

// The frame's whole transform: glFrustum, then glMultMatrixd(turn), then
// glTranslated(-eye), as the wall would call them.
Mat Whole(const ScreenView &view, const Vec &eye) {
    Mat turn;
    std::copy(view.turn, view.turn + 16, turn.m);
    return Times(Times(FrustumMatrix(view.frustum), turn), Translation({-eye[0], -eye[1], -eye[2]}));
}

// A room's point in normalized device coordinates, and its clip w.
Vec Project(const Mat &m, const Vec &p, double *w = nullptr) {
    double clip[4];
    for (int row = 0; row < 4; ++row) {
        clip[row] = m(row, 0) * p[0] + m(row, 1) * p[1] + m(row, 2) * p[2] + m(row, 3);
    }
    if (w != nullptr) {
        *w = clip[3];
    }
    return {clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]};
}

Vec Plus(const Vec &a, const Vec &b, double times = 1) {
    return {a[0] + times * b[0], a[1] + times * b[1], a[2] + times * b[2]};
}

Vec Minus(const Vec &a, const Vec &b) {
    return Plus(a, b, -1);
}

// Turned about the axis through the origin (unit) by the angle in degrees.
Vec Turned(const Vec &v, const Vec &axis, double degrees) {
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double dot = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
    const Vec cross = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                       axis[0] * v[1] - axis[1] * v[0]};
    Vec out;
    for (int k = 0; k < 3; ++k) {
        out[k] = v[k] * c + cross[k] * s + axis[k] * dot * (1 - c);
    }
    return out;
}

struct Screen {
    Vec pa, pb, pc; // bottom left, bottom right, top left
};

ScreenView View(const Screen &s, const Vec &eye, double zNear, double zFar) {
    return ViewOfScreen(s.pa.data(), s.pb.data(), s.pc.data(), eye.data(), zNear, zFar);
}

// A CAVE of 3 m sides about the origin, and screens of other kinds.
const Screen Front{{-1.5, -1.5, -1.5}, {1.5, -1.5, -1.5}, {-1.5, 1.5, -1.5}};
const Screen LeftWall{{-1.5, -1.5, 1.5}, {-1.5, -1.5, -1.5}, {-1.5, 1.5, 1.5}};
const Screen Floor{{-1.5, -1.5, 1.5}, {1.5, -1.5, 1.5}, {-1.5, -1.5, -1.5}};
// Straight ahead but wholly to the right of the eye.
const Screen Aside{{2, -0.5, -1}, {4, -0.5, -1}, {2, 0.5, -1}};

// A screen turned every which way: 2 x 1.25 m, about an axis that is none of
// the room's, its centre well off every axis.
Screen Askew() {
    const Vec axis = {0.48, 0.6, 0.64}; // unit
    const Vec centre = {0.7, -0.3, -2.4};
    const Vec right = Turned({1, 0, 0}, axis, 37), up = Turned({0, 1, 0}, axis, 37);
    const Vec pa = Plus(Plus(centre, right, -1.0), up, -0.625);
    return {pa, Plus(pa, right, 2.0), Plus(pa, up, 1.25)};
}

struct HandCase {
    const char *what;
    Screen screen;
    Vec eye;
    double zNear;
    Frustum want;      // far is 100 in each
    double rows[3][3]; // the turn's upper 3 x 3, row by row: right, up, normal
};

TEST(ScreenView, FrustumsWorkedByHand) {
    const HandCase cases[] = {
        // The frustum at the near plane is the screen seen from the eye,
        // scaled by near / d: here by 0.5 / 2.
        {"straight ahead, off centre",
         {{-1, -1, -2}, {3, -1, -2}, {-1, 1, -2}},
         {0, 0, 0},
         0.5,
         {-0.25, 0.75, -0.25, 0.25, 0.5, 100},
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"the CAVE's front from its middle",
         Front,
         {0, 0, 0},
         1.5,
         {-1.5, 1.5, -1.5, 1.5, 1.5, 100},
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        // The eye 0.5 right, 0.25 up and 0.5 ahead: d = 1, the screen's
        // edges at -2, 1 across and -1.75, 1.25 up from it.
        {"the front, the eye moved",
         Front,
         {0.5, 0.25, -0.5},
         0.5,
         {-1, 0.5, -0.875, 0.625, 0.5, 100},
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        // Turned 90 degrees: right is -z, the normal +x. The same eye is 2
        // from the wall, -0.5 ahead is 0.5 along the wall's right.
        {"the left wall, turned 90 degrees",
         LeftWall,
         {0.5, 0.25, -0.5},
         1,
         {-1, 0.5, -0.875, 0.625, 1, 100},
         {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}},
        // Tilted as a floor: up is -z, the normal +y; the eye 1.75 above it.
        {"the floor",
         Floor,
         {0.5, 0.25, -0.5},
         0.875,
         {-1, 0.5, -1, 0.5, 0.875, 100},
         {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
        {"off to one side",
         Aside,
         {0, 0, 0},
         0.25,
         {0.5, 1, -0.125, 0.125, 0.25, 100},
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"off to one side, the eye moved past it",
         Aside,
         {5, 1, 1},
         1,
         {-1.5, -0.5, -0.75, -0.25, 1, 100},
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    };
    for (const HandCase &c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenView view = View(c.screen, c.eye, c.zNear, 100);
        EXPECT_TRUE(view.seen);
        EXPECT_NEAR(view.frustum.left, c.want.left, 1e-15);
        EXPECT_NEAR(view.frustum.right, c.want.right, 1e-15);
        EXPECT_NEAR(view.frustum.bottom, c.want.bottom, 1e-15);
        EXPECT_NEAR(view.frustum.top, c.want.top, 1e-15);
        EXPECT_EQ(view.frustum.zNear, c.zNear);
        EXPECT_EQ(view.frustum.zFar, 100);
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                const double want = row < 3 && column < 3 ? c.rows[row][column] : row == column ? 1 : 0;
                EXPECT_EQ(view.turn[4 * column + row], want) << "(" << row << ", " << column << ")";
            }
        }
    }
}

// The flat wall's tiles are screens on the near plane z = -1 before the eye
// at the origin: each gives back its own tile's frustum.
TEST(ScreenView, TheFlatWallsTilesAsScreens) {
    Grid grid;
    grid.columns = 4;
    grid.rows = 3;
    grid.bezelX = 30;
    grid.bezelY = 20;
    grid.aspect = true;
    for (int n = 1; n <= TileCount(grid); ++n) {
        SCOPED_TRACE(n);
        const Frustum f = TileFrustum(60, grid, n);
        ASSERT_EQ(f.zNear, 1.0) << "the near plane at 1, where the corners are";
        const Screen s{{f.left, f.bottom, -1}, {f.right, f.bottom, -1}, {f.left, f.top, -1}};
        const ScreenView view = View(s, {0, 0, 0}, f.zNear, f.zFar);
        EXPECT_NEAR(view.frustum.left, f.left, 1e-12);
        EXPECT_NEAR(view.frustum.right, f.right, 1e-12);
        EXPECT_NEAR(view.frustum.bottom, f.bottom, 1e-12);
        EXPECT_NEAR(view.frustum.top, f.top, 1e-12);
        EXPECT_EQ(view.frustum.zFar, f.zFar);
    }
}

// glFrustum's matrix times the turn times the eye's translation: the
// screen's corners at the clip space's, beside the screen outside, the
// near and far planes along the normal at depths -1 and 1, the turn a
// rotation whose third row is the normal towards the eye.
TEST(ScreenView, TheCornersLandOnTheClipSpacesCorners) {
    const struct {
        const char *what;
        Screen screen;
        Vec eye;
    } cases[] = {
        {"the front", Front, {0, 0, 0}},        {"the front, the eye moved", Front, {0.9, -1.2, 1.1}},
        {"the left wall", LeftWall, {0, 0, 0}}, {"the left wall, the eye moved", LeftWall, {-1.1, 1.3, -0.7}},
        {"the floor", Floor, {0, 0, 0}},        {"the floor, the eye near it", Floor, {1.2, -1.45, 0.6}},
        {"off to one side", Aside, {0, 0, 0}},  {"off to one side, the eye far from it", Aside, {-7, 3, 12}},
        {"askew", Askew(), {0, 0, 0}},          {"askew, the eye moved", Askew(), {-0.4, 0.8, 0.3}},
    };
    const double zNear = 0.01, zFar = 1000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Screen &s = c.screen;
        const ScreenView view = View(s, c.eye, zNear, zFar);
        ASSERT_TRUE(view.seen);
        const Mat m = Whole(view, c.eye);
        const Vec across = Minus(s.pb, s.pa), up = Minus(s.pc, s.pa);
        const struct {
            double u, v; // along the bottom edge and up the left one, 0 to 1
            double x, y; // where in clip space
        } corners[] = {{0, 0, -1, -1}, {1, 0, 1, -1}, {0, 1, -1, 1}, {1, 1, 1, 1}};
        double depth = 0;
        for (const auto &k : corners) {
            double w;
            const Vec ndc = Project(m, Plus(Plus(s.pa, across, k.u), up, k.v), &w);
            EXPECT_NEAR(ndc[0], k.x, 1e-12) << k.u << ", " << k.v;
            EXPECT_NEAR(ndc[1], k.y, 1e-12) << k.u << ", " << k.v;
            EXPECT_GT(w, 0) << "before the eye";
            if (depth == 0) {
                depth = w;
            }
            EXPECT_NEAR(w, depth, 1e-12) << "the screen's plane at one depth";
        }
        // On the screen's plane, a little beyond each edge, and far beyond.
        const struct {
            double u, v;
        } beyond[] = {{-0.01, 0.5}, {1.01, 0.5}, {0.5, -0.01}, {0.5, 1.01}, {3, 3}, {-2, 0.5}};
        for (const auto &b : beyond) {
            const Vec ndc = Project(m, Plus(Plus(s.pa, across, b.u), up, b.v));
            EXPECT_GT(std::max(std::abs(ndc[0]), std::abs(ndc[1])), 1) << b.u << ", " << b.v;
        }
        const Vec middle = Project(m, Plus(Plus(s.pa, across, 0.5), up, 0.5));
        EXPECT_LT(std::max(std::abs(middle[0]), std::abs(middle[1])), 1e-12);

        // The turn: orthonormal, of determinant 1, its third row the unit
        // normal of the screen towards the eye.
        Mat turn;
        std::copy(view.turn, view.turn + 16, turn.m);
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                double dot = 0;
                for (int k = 0; k < 3; ++k) {
                    dot += turn(a, k) * turn(b, k);
                }
                EXPECT_NEAR(dot, a == b ? 1 : 0, 1e-15) << a << ", " << b;
            }
        }
        const Vec normal = {turn(2, 0), turn(2, 1), turn(2, 2)};
        const Vec cross = {across[1] * up[2] - across[2] * up[1], across[2] * up[0] - across[0] * up[2],
                           across[0] * up[1] - across[1] * up[0]};
        const double lengths = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(normal[k], cross[k] / lengths, 1e-15);
        }
        const Vec toEye = Minus(c.eye, s.pa);
        const double d = normal[0] * toEye[0] + normal[1] * toEye[1] + normal[2] * toEye[2];
        EXPECT_NEAR(depth, d, 1e-12) << "clip w is the distance along the normal";
        EXPECT_NEAR(turn(0, 0) * turn(1, 1) * turn(2, 2) + turn(0, 1) * turn(1, 2) * turn(2, 0) +
                        turn(0, 2) * turn(1, 0) * turn(2, 1) - turn(0, 2) * turn(1, 1) * turn(2, 0) -
                        turn(0, 1) * turn(1, 0) * turn(2, 2) - turn(0, 0) * turn(1, 2) * turn(2, 1),
                    1, 1e-15);

        // The near and far planes: parallel to the screen, near and far
        // from the eye along its normal.
        for (const double u : {0.0, 0.3, 1.0}) {
            const Vec onScreen = Minus(Plus(Plus(s.pa, across, u), up, 1 - u), c.eye);
            const Vec towards = Plus(c.eye, onScreen, 1 / d); // at the distance 1 along the normal
            EXPECT_NEAR(Project(m, Plus(c.eye, Minus(towards, c.eye), zNear))[2], -1, 1e-9);
            EXPECT_NEAR(Project(m, Plus(c.eye, Minus(towards, c.eye), zFar))[2], 1, 1e-9);
        }
    }
}

// On the screen's plane or behind it the eye sees nothing of it; a head that
// crosses the plane sees it again once back in front.
TEST(ScreenView, AnEyeOnThePlaneOrBehindItSeesNothing) {
    const Screen askew = Askew();
    const Vec across = Minus(askew.pb, askew.pa), up = Minus(askew.pc, askew.pa);
    const Vec cross = {across[1] * up[2] - across[2] * up[1], across[2] * up[0] - across[0] * up[2],
                       across[0] * up[1] - across[1] * up[0]};
    const struct {
        const char *what;
        Screen screen;
        Vec eye;
        bool seen;
    } cases[] = {
        {"the front: on its plane, inside its edges", Front, {0.2, 0.3, -1.5}, false},
        {"the front: on its plane, beyond its edges", Front, {4, 0, -1.5}, false},
        {"the front: behind it", Front, {0, 0, -1.6}, false},
        {"the front: far behind it", Front, {0, 0, -50}, false},
        {"the front: just before it", Front, {0, 0, -1.4999}, true},
        {"the left wall: on it", LeftWall, {-1.5, 1, 0}, false},
        {"the left wall: outside the room", LeftWall, {-2, 0, 0}, false},
        {"the floor: under it", Floor, {0, -2, 0}, false},
        {"the floor: on it", Floor, {0.3, -1.5, 0.2}, false},
        {"askew: on its plane", askew, Plus(askew.pa, Plus(across, up, 0.5), 0.5), false},
        {"askew: behind it", askew, Plus(askew.pa, cross, -0.1), false},
        {"askew: before it", askew, Plus(askew.pa, cross, 0.1), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(View(c.screen, c.eye, 0.01, 1000).seen, c.seen);
    }
    // Eyes on the plane of a screen turned every which way, inside its edges
    // and beyond: each a rounding error before or behind it, and on it all
    // the same. A micrometre before it, in front.
    const double length = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
    int seen = 0, before = 0;
    for (int i = -20; i <= 40; ++i) {
        for (int j = -20; j <= 40; ++j) {
            const Vec eye = Plus(Plus(askew.pa, across, i / 20.0), up, j / 20.0);
            seen += View(askew, eye, 0.01, 1000).seen;
            before += View(askew, Plus(eye, cross, 1e-6 / length), 0.01, 1000).seen;
        }
    }
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(before, 61 * 61);
}

// The pixels of one unit at a depth of one: the screen's pixels over its
// frustum's width (or height) at the near plane, times near.
TEST(ScreenView, PixelScale) {
    // 4 x 2 m at 2 m, 1920 x 1080 pixels: 960 across, 1080 up.
    const Screen ahead{{-1, -1, -2}, {3, -1, -2}, {-1, 1, -2}};
    const Vec origin{0, 0, 0};
    EXPECT_DOUBLE_EQ(
        ScreenPixelScale(ahead.pa.data(), ahead.pb.data(), ahead.pc.data(), origin.data(), 1920, 1080), 1080);
    EXPECT_DOUBLE_EQ(
        ScreenPixelScale(ahead.pa.data(), ahead.pb.data(), ahead.pc.data(), origin.data(), 2000, 500), 1000);
    const struct {
        const char *what;
        Screen screen;
        Vec eye;
        int width, height;
    } cases[] = {
        {"the front", Front, {0.3, 0.1, 0.4}, 1400, 1050},
        {"the left wall", LeftWall, {0.3, 0.1, 0.4}, 1024, 768},
        {"the floor", Floor, {0, 0, 0}, 1920, 1920},
        {"askew", Askew(), {-0.4, 0.8, 0.3}, 3840, 2160},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Screen &s = c.screen;
        const ScreenView view = View(s, c.eye, 0.25, 100);
        const Frustum &f = view.frustum;
        const double want =
            std::max(c.width * f.zNear / (f.right - f.left), c.height * f.zNear / (f.top - f.bottom));
        EXPECT_NEAR(ScreenPixelScale(s.pa.data(), s.pb.data(), s.pc.data(), c.eye.data(), c.width, c.height),
                    want, 1e-9 * want);
    }
    const Vec onPlane{0, 0, -1.5};
    EXPECT_EQ(ScreenPixelScale(Front.pa.data(), Front.pb.data(), Front.pc.data(), onPlane.data(), 1920, 1080),
              0);
}

} // namespace
