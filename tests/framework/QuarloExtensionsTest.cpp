/*
 * Pins the exact results of the QuarloExtensions helpers: vector conversion, texture origin, angle
 * of a direction, point on a circle and shuffling. Shuffling takes its random source as a
 * callable, so a scripted list of draws makes the outcome exact.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "framework/QuarloExtensions.h"
#include "platform/graphics/RecordingGraphicsDevice.h"

namespace {

using framework::QuarloExtensions;
using platform::Vector2;

TEST(QuarloExtensionsTest, Geometry)
{
    EXPECT_EQ(QuarloExtensions::ToVector2({-3, 7}), Vector2(-3, 7));

    platform::RecordingGraphicsDevice device(100, 100);
    auto tex = device.CreateTexture(5, 8, std::vector<uint32_t>(40, 0), "t");
    // Half of the 5x8 texture, without rounding: 2.5 and 4.
    EXPECT_EQ(QuarloExtensions::GetOrigin(*tex), Vector2(2.5f, 4));

    const std::pair<Vector2, float> angles[] = {{{0, 1}, std::numbers::pi_v<float> / 2},
                                                {{-1, 0}, std::numbers::pi_v<float>},
                                                {{1, -1}, -0.785398163f}};
    for (auto [dir, angle] : angles)
        EXPECT_FLOAT_EQ(QuarloExtensions::AngleFromDirection(dir), angle);

    Vector2 p = QuarloExtensions::GetPositionAtCircle(90, 2);
    EXPECT_FLOAT_EQ(p.Y, 2);
    EXPECT_NE(p.X, 0.0f); // cos(pi/2) in single precision is not exactly 0
    EXPECT_NEAR(p.X, 0.0f, 1e-6);
    EXPECT_NEAR(QuarloExtensions::GetPositionAtCircle(180, 3).X, -3, 1e-6);
}

TEST(QuarloExtensionsTest, ShuffleDrawsOncePerPositionFromTheEnd)
{
    struct Case {
        std::vector<int> list;
        std::vector<int> draws;
        std::vector<int> bounds;
        std::vector<int> result;
    };
    // Third row, where every draw is 0: swapping the last open position with index 0 gives 4 2 3
    // 1, then 3 2 4 1, then 2 3 4 1. Position 0 needs no draw, so n items take n-1 draws.
    const Case cases[] = {
        {{}, {}, {}, {}},
        {{7}, {}, {}, {7}},
        {{1, 2, 3, 4}, {0, 0, 0}, {4, 3, 2}, {2, 3, 4, 1}},
        {{1, 2, 3, 4}, {3, 2, 1}, {4, 3, 2}, {1, 2, 3, 4}}, // each draw picks the last: nothing moves
    };
    for (const auto& c : cases) {
        auto list = c.list;
        std::vector<int> bounds;
        size_t next = 0;
        QuarloExtensions::Shuffle(list, [&](int bound) {
            bounds.push_back(bound);
            // at() throws if Shuffle asks for more draws than the row holds.
            return c.draws.at(next++);
        });
        EXPECT_EQ(bounds, c.bounds);
        EXPECT_EQ(list, c.result);
    }
}

} // namespace
