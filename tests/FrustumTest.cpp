// The tile frustums, bit for bit, without a window.
//
// Expected values come from the wall's own precision rules worked by hand at
// the interesting angles: the rounding tie of the field of view at 63 degrees,
// the middle column that is not quite symmetric and the right edge one float
// step below R at 3 degrees, and L + 3W = R at 90 and 178.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/frustum.h"

namespace {

float HalfTan(float A) {
    return static_cast<float>(std::tan(static_cast<double>(A / 2)));
}

struct Case {
    float angle;
    float R;           // right (= top = -left = -bottom) edge of the whole frustum
    float W;           // column width; 0 where not checked
    float tolerance;   // 0: R and W must be these floats exactly
    double edgeOffset; // right edge of the third column minus R; NaN where not checked
};

// At 63 degrees 63 * 3.14f / 180 lies exactly halfway between two floats; the
// tie goes to the even one, 1.0989999771, not 1.0990000963.
const float R63 = HalfTan(1.0989999771f);
const double Unchecked = std::nan("");

const Case Cases[] = {
    {3.0f, 0.0261726417f, 0.01744842716f, 0.0f, -std::ldexp(1.0, -29)},
    {63.0f, R63, 0.0f, 0.0f, Unchecked},
    {90.0f, 0.99920404f, 0.666136026f, 0.0f, 0.0},
    {178.0f, 54.8162f, 36.5441f, 5e-5f, 0.0},
};

TEST(TileFrustums, TableOfAngles) {
    for (const Case &c : Cases) {
        SCOPED_TRACE(testing::Message() << "ViewAngle " << c.angle);
        const std::array<Frustum, 6> t = TileFrustums(c.angle);
        const double R = t[5].top, L = t[0].left, W = t[0].right - L;

        if (c.tolerance == 0.0f) {
            EXPECT_EQ(R, c.R);
            if (c.W != 0.0f) {
                EXPECT_EQ(W, c.W);
            }
        } else {
            EXPECT_NEAR(R, c.R, c.tolerance);
            EXPECT_NEAR(W, c.W, c.tolerance);
        }
        if (!std::isnan(c.edgeOffset)) {
            EXPECT_EQ(t[2].right, R + c.edgeOffset);
        }

        // A square frustum of floats, W a float, every row built from L, W
        // and the row edges B, 0, T exactly.
        EXPECT_EQ(L, -R);
        EXPECT_EQ(R, static_cast<float>(R));
        EXPECT_EQ(W, static_cast<float>(W));
        const double columns[4] = {L, L + W, L + 2 * W, L + 3 * W};
        const double rows[3] = {L, 0.0, R};
        for (int n = 0; n < 6; ++n) {
            SCOPED_TRACE(testing::Message() << "tile " << n + 1);
            EXPECT_EQ(t[n].left, columns[n % 3]);
            EXPECT_EQ(t[n].right, columns[n % 3 + 1]);
            EXPECT_EQ(t[n].bottom, rows[n / 3]);
            EXPECT_EQ(t[n].top, rows[n / 3 + 1]);
            EXPECT_EQ(t[n].zNear, 1.0);
            EXPECT_EQ(t[n].zFar, 100.0);
        }
    }
}

TEST(TileFrustums, SixtyThreeDegreesTakesTheEvenTie) {
    // Had the tie gone the other way (or pi been used), the edge would differ.
    EXPECT_NE(R63, HalfTan(1.0990000963f));
    EXPECT_EQ(TileFrustums(63.0f)[5].top, R63);
}

TEST(TileFrustums, ThreeDegreesMiddleColumnIsNotSymmetric) {
    const std::array<Frustum, 6> t = TileFrustums(3.0f);
    EXPECT_NEAR(t[1].left, -0.00872421451, 5e-12);
    EXPECT_NEAR(t[1].right, 0.00872421265, 5e-12);
    EXPECT_NE(t[1].left, -t[1].right);
}

TEST(TileFrustums, NinetyDegreesMatchesTheStartView) {
    // The start-up view: tan(1.57000005 / 2) = 0.999204, not 1.
    const std::array<Frustum, 6> t = TileFrustums(90.0f);
    const double L = -0.99920404f, W = 0.666136026f;
    EXPECT_EQ(t[0].right, L + W);
    EXPECT_NEAR(t[0].right, -0.333068013, 5e-10);
    EXPECT_NEAR(t[1].right, 0.333068013, 5e-10);
}

TEST(TileFrustums, EveryReachableAngleTilesOneSquareFrustum) {
    for (int angle = 3; angle <= 178; ++angle) {
        SCOPED_TRACE(testing::Message() << "ViewAngle " << angle);
        const std::array<Frustum, 6> t = TileFrustums(static_cast<float>(angle));
        // The field of view is a float before its tangent is taken.
        const double half = std::tan(static_cast<float>(angle * static_cast<double>(3.14f) / 180.0) / 2.0);
        EXPECT_NEAR(t[5].top, half, std::ldexp(half, -24)); // T is half a float step away at most
        EXPECT_EQ(t[0].left, -t[5].top);
        for (int n = 0; n < 3; ++n) {
            // Rows meet at exactly 0; columns share their edges exactly.
            EXPECT_EQ(t[n].top, 0.0);
            EXPECT_EQ(t[n + 3].bottom, 0.0);
            EXPECT_EQ(t[n].left, t[n + 3].left);
            EXPECT_EQ(t[n].right, t[n + 3].right);
            if (n < 2) {
                EXPECT_EQ(t[n].right, t[n + 1].left);
            }
            // The last column ends within a float step of R.
            EXPECT_NEAR(t[2].right, t[5].top, std::ldexp(t[5].top, -22));
        }
    }
}

// Walls of other grids against the formula, worked in doubles: with t the
// square frustum's half-extent as the wall rounds it, the wall Wt = C W +
// (C - 1) BX wide and Ht = R H + (R - 1) BY high, v = t, or t Ht / Wt for the
// wall's aspect; tile (c, r) from -t + 2t c (W + BX) / Wt, 2t W / Wt wide, and
// from -v + 2v r (H + BY) / Ht, 2v H / Ht high.
Frustum Formula(float angle, const Grid &g, int n) {
    const double t = TileFrustums(angle)[5].top;
    const double wide = g.columns * g.shapeWidth + (g.columns - 1) * g.bezelX;
    const double high = g.rows * g.shapeHeight + (g.rows - 1) * g.bezelY;
    const double v = g.aspect ? t * high / wide : t;
    const int c = (n - 1) % g.columns, r = (n - 1) / g.columns;
    const double left = -t + 2 * t * c * (g.shapeWidth + g.bezelX) / wide;
    const double bottom = -v + 2 * v * r * (g.shapeHeight + g.bezelY) / high;
    return {left, left + 2 * t * g.shapeWidth / wide, bottom, bottom + 2 * v * g.shapeHeight / high, 1, 100};
}

Grid Make(int columns, int rows, int width, int height, int bezelX, int bezelY, bool aspect) {
    Grid g;
    g.columns = columns, g.rows = rows;
    g.width = g.shapeWidth = width, g.height = g.shapeHeight = height;
    g.bezelX = bezelX, g.bezelY = bezelY, g.aspect = aspect;
    return g;
}

TEST(TileFrustum, GridsBezelsAndAspectFollowTheFormula) {
    const Grid grids[] = {
        Make(1, 1, 250, 250, 0, 0, false),    Make(16, 16, 250, 250, 0, 0, false),
        Make(6, 1, 1920, 1080, 0, 0, false),  Make(6, 1, 1920, 1080, 0, 0, true),
        Make(3, 2, 250, 250, 40, 30, false),  Make(4, 3, 1920, 1080, 60, 45, true),
        Make(2, 2, 200, 150, 20, 10, true),   Make(1, 16, 8192, 8192, 8192, 1, true),
        Make(16, 16, 1, 1, 8192, 8192, true), Make(5, 7, 333, 77, 0, 9, false),
    };
    for (const Grid &g : grids) {
        for (float angle : {3.0f, 90.0f, 137.0f, 178.0f}) {
            SCOPED_TRACE(testing::Message() << g.columns << "x" << g.rows << " of " << g.width << "x"
                                            << g.height << ", bezel " << g.bezelX << "x" << g.bezelY
                                            << (g.aspect ? ", aspect" : "") << ", ViewAngle " << angle);
            const double t = TileFrustums(angle)[5].top;
            for (int n = 1; n <= g.columns * g.rows; ++n) {
                const Frustum got = TileFrustum(angle, g, n), want = Formula(angle, g, n);
                // Stored edges are floats: a few float steps of t at most.
                const double tolerance = 2e-6 * t;
                ASSERT_NEAR(got.left, want.left, tolerance) << "tile " << n;
                ASSERT_NEAR(got.right, want.right, tolerance) << "tile " << n;
                ASSERT_NEAR(got.bottom, want.bottom, tolerance) << "tile " << n;
                ASSERT_NEAR(got.top, want.top, tolerance) << "tile " << n;
                ASSERT_EQ(got.zNear, 1.0);
                ASSERT_EQ(got.zFar, 100.0);
                // Without frames, neighbours share their edges exactly.
                if (g.bezelX == 0 && (n - 1) % g.columns + 1 < g.columns) {
                    ASSERT_EQ(got.right, TileFrustum(angle, g, n + 1).left) << "tile " << n;
                }
                if (g.bezelY == 0 && n + g.columns <= g.columns * g.rows) {
                    ASSERT_EQ(got.top, TileFrustum(angle, g, n + g.columns).bottom) << "tile " << n;
                }
            }
        }
    }
}

TEST(TileFrustum, TheDefaultWallIsTheSixTilesBitForBitWhateverTheTileSize) {
    for (int angle = 3; angle <= 178; angle += 5) {
        SCOPED_TRACE(testing::Message() << "ViewAngle " << angle);
        const std::array<Frustum, 6> six = TileFrustums(static_cast<float>(angle));
        // Without frames or aspect the windows' size plays no part; a square
        // wall keeps the square frustum under --aspect too.
        for (const Grid &g :
             {Grid(), Make(3, 2, 1920, 1080, 0, 0, false), Make(3, 2, 200, 300, 0, 0, true)}) {
            for (int n = 1; n <= 6; ++n) {
                const Frustum f = TileFrustum(static_cast<float>(angle), g, n);
                EXPECT_EQ(f.left, six[n - 1].left);
                EXPECT_EQ(f.right, six[n - 1].right);
                EXPECT_EQ(f.bottom, six[n - 1].bottom);
                EXPECT_EQ(f.top, six[n - 1].top);
            }
        }
    }
    // The first tile of a 1x1 wall is the whole square frustum.
    const Frustum whole = TileFrustum(90.0f, Make(1, 1, 250, 250, 0, 0, false), 1);
    EXPECT_EQ(whole.left, -0.99920404f);
    EXPECT_EQ(whole.right, 0.99920404f);
    EXPECT_EQ(whole.top, 0.99920404f);
}

} // namespace
