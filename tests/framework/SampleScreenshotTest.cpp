#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "SampleGame.h"
#include "platform/SdlGraphicsDevice.h"
#include "platform/SpriteBatch.h"

namespace {

constexpr int W = 480, H = 270;
constexpr int TOLERANCE = 6;  // per channel

int Channel(uint32_t rgba, int i) { return int((rgba >> (8 * i)) & 0xFF); }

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
    s.Frame({}, 150);  // dimming 216 x 450/700, slide eased to 0.46
    ASSERT_TRUE(game.IsTransitioning);
    ASSERT_EQ(game.Menu.Dialog->GetTransitionMode(), framework::TransitionMode::FadingIn);

    const auto golden = testsupport::FixturePath("golden/sample_dialog_transition.png");
    auto actualPath = golden;
    actualPath.replace_extension(".actual.png");
    if (testsupport::UpdateExpected()) {
        std::filesystem::create_directories(golden.parent_path());
        ASSERT_TRUE(s.Host().SavePng(golden));
        GTEST_SKIP() << "rewrote " << golden;
    }
    ASSERT_TRUE(std::filesystem::exists(golden)) << "missing golden " << golden << " (run with VELMORA_UPDATE_EXPECTED=1)";

    platform::SdlGraphicsDevice expected(W, H);
    auto tex = expected.LoadTexture(golden);
    ASSERT_EQ(tex->Width(), W);
    ASSERT_EQ(tex->Height(), H);
    expected.Clear(platform::Color::Black());
    platform::SpriteBatch batch(expected);
    batch.Begin(platform::SpriteSortMode::Deferred, platform::BlendState::Opaque, {}, platform::Matrix::Identity());
    batch.Draw(*tex, platform::Vector2(0, 0), platform::Color::White());
    batch.End();

    auto* actual = s.Host().Sdl();
    int bad = 0, worst = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t a = actual->ReadPixel(x, y), e = expected.ReadPixel(x, y);
            int diff = 0;
            for (int c = 0; c < 4; ++c) diff = std::max(diff, std::abs(Channel(a, c) - Channel(e, c)));
            worst = std::max(worst, diff);
            if (diff > TOLERANCE) ++bad;
        }
    if (bad > 0) s.Host().SavePng(actualPath);
    EXPECT_EQ(bad, 0) << "pixels off by more than " << TOLERANCE << " (worst " << worst << "); see " << actualPath;
}

}  // namespace
