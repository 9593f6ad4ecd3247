#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "SampleGame.h"
#include "platform/graphics/SdlGraphicsDevice.h"
#include "platform/drawing/SpriteBatch.h"

namespace {

constexpr int W = 480, H = 270;
constexpr int TOLERANCE = 6; // per channel

// The menu with its dialog fading in over the dimmed screen while the menu
// slides out to the left and the board in from the right.
TEST(SampleScreenshotTest, DialogOverDimmedScreenMidTransitionMatchesGolden)
{
    sample::SampleSession s(W, H, false);
    s.RunToMenu();
    auto& game = s.Game();
    game.Menu.Dialog->ChildFadeIn();
    s.Frame({}, 300);
    game.StartTransition("board");
    s.Frame({}, 150); // dimming 216 x 450/700, slide eased to 0.46
    ASSERT_TRUE(game.IsTransitioning);
    ASSERT_EQ(game.Menu.Dialog->GetTransitionMode(), framework::TransitionMode::FadingIn);

    ASSERT_NE(s.Host().Sdl(), nullptr);
    testsupport::ExpectMatchesGolden(*s.Host().Sdl(), "sample_dialog_transition", TOLERANCE);
}

} // namespace
