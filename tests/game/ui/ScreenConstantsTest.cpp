/*
 * Checks the display scale, the queued UI work and the round-end row layout. The scale is static
 * and outlives each test, so the first check of 1.0 holds only while nothing earlier in the
 * process has changed it.
 */
#include "game/ui/ScreenConstants.h"

#include "platform/host/UiDispatcher.h"

#include <gtest/gtest.h>

using game::ui::ScreenConstants;

namespace {

TEST(ScreenConstants, DpiStartsAtOneAndFollowsTheDisplay)
{
    // Banner placement divides by it, so it is never 0.
    EXPECT_FLOAT_EQ(ScreenConstants::dpi.load(), 1.0f);
    // Scale is DPI over 96: 144 / 96 = 1.5. The last case leaves 2.0 for the zero check below.
    const std::pair<float, float> cases[] = {{96, 1.0f}, {144, 1.5f}, {192, 2.0f}};
    for (auto [logical, expected] : cases) {
        ScreenConstants::UpdateDPI_UIThread(logical);
        EXPECT_FLOAT_EQ(ScreenConstants::dpi.load(), expected) << logical;
    }
    ScreenConstants::UpdateDPI_UIThread(0.0f); // nonsense keeps the last scale
    EXPECT_FLOAT_EQ(ScreenConstants::dpi.load(), 2.0f);
}

TEST(ScreenConstants, UpdatesRunOnTheUiQueueNotInTheCall)
{
    auto& ui = platform::UiDispatcher::Main();
    ui.Clear();
    // Starts from 2.0 so that the queued update's drop to 1.0 shows.
    ScreenConstants::UpdateDPI_UIThread(192);
    ScreenConstants::QueueDpiUpdate();
    ScreenConstants::QueueDpiUpdate();
    ScreenConstants::QueueReviewLaunch();
    // Equal requests are not merged: two DPI updates plus one review launch.
    EXPECT_EQ(ui.PendingCount(), 3u);
    EXPECT_FLOAT_EQ(ScreenConstants::dpi.load(), 2.0f);
    ui.Drain();
    // No window here: the display reports the plain 96 DPI.
    EXPECT_FLOAT_EQ(ScreenConstants::dpi.load(), 1.0f);
}

TEST(ScreenConstants, RoundEndRowsAre77UnitsApartWithTheHandBelowTheNumbers)
{
    // Row 3, for example: score at 318 + 231 = 549, hand at 586.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ScreenConstants::SCORE_POSITIONS[i].Y, 318 + 77.0f * i);
        EXPECT_EQ(ScreenConstants::HAND_POSITIONS[i].Y, ScreenConstants::SCORE_POSITIONS[i].Y + 37);
        EXPECT_EQ(ScreenConstants::BONUS_POSITIONS[i].Y, ScreenConstants::TOTAL_POSITIONS[i].Y);
    }
}

} // namespace
