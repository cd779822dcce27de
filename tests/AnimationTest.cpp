// The animation step over very long runs.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/animation.h"

namespace {

TEST(AdvanceAngle, FirstStepsFromZero) {
    EXPECT_EQ(AdvanceAngle(0.0f, 1.0f), 1.0f);
    EXPECT_EQ(AdvanceAngle(0.0f, 0.6f), 0.6f);
    EXPECT_EQ(AdvanceAngle(0.0f, 0.4f), 0.4f);
}

TEST(AdvanceAngle, WrapsAtAFullTurn) {
    EXPECT_EQ(AdvanceAngle(359.0f, 1.0f), 0.0f);
    EXPECT_EQ(AdvanceAngle(359.5f, 1.0f), 0.5f);
    EXPECT_EQ(AdvanceAngle(358.5f, 1.0f), 359.5f);
}

// After some 2^23 to 2^24 unbounded steps a float angle can no longer grow by
// 0.4 or 0.6: the cubes would slow down and stop. With the wrap, every step of
// a run three times that long still turns by its own increment.
TEST(AdvanceAngle, KeepsItsSpeedOverTensOfMillionsOfFrames) {
    const float steps[] = {1.0f, 0.6f, 0.4f};
    for (float step : steps) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        float angle = 0.0f;
        double worst = 0.0;
        for (long frame = 0; frame < 3L * (1L << 24); ++frame) {
            const float next = AdvanceAngle(angle, step);
            ASSERT_GE(next, 0.0f);
            ASSERT_LT(next, 360.0f);
            double turned = static_cast<double>(next) - angle;
            if (turned < 0) {
                turned += 360.0;
            }
            worst = std::fmax(worst, std::fabs(turned - step));
            angle = next;
        }
        // Within half a float step at 360 degrees of the increment, every frame.
        EXPECT_LE(worst, std::ldexp(1.0, -16));
    }
}

} // namespace
