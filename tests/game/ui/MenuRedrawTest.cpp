// The main menu on the software renderer, redrawn only where a button's press
// look changed, holds the very pixels a whole redraw gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

#include "framework/services/AppSettings.h"
#include "game/ui/VelmoraSession.h"
#include "platform/graphics/SdlGraphicsDevice.h"

#include <SDL.h>

namespace {

using game::ui::MainMenu;
using velmoratest::VelmoraSession;

struct PressOffCase {
    const char* Name;
    int Width, Height;
    int Button;
};

void PrintTo(const PressOffCase& c, std::ostream* os)
{
    *os << c.Name;
}

class MenuPartialRedraw : public ::testing::TestWithParam<PressOffCase> {};

// Press on a button, slide off it, release and let the press look fade: the
// statistics panel beside it crosses the edge of the area drawn again.
TEST_P(MenuPartialRedraw, PressOffLeavesTheWholeRedrawsPixels)
{
    const PressOffCase& c = GetParam();
    VelmoraSession s(false, c.Width, c.Height);
    ASSERT_TRUE(s.RunTo("mainMenu"));
    framework::services::AppSettingsManager::AppSettings()->GamesWins = 37;
    framework::services::AppSettingsManager::AppSettings()->GamesPlayed = 81;
    platform::SdlGraphicsDevice& device = *s.Host().Sdl();
    device.SkipUnchangedFrames(true);
    // At rest: a frame that changes nothing is skipped.
    const auto settle = [&] {
        return s.RunFramesUntil(
            [&, skipped = device.SkippedFrames()]() mutable {
                const bool idle = device.SkippedFrames() > skipped;
                skipped = device.SkippedFrames();
                return idle;
            },
            500);
    };
    ASSERT_TRUE(settle());
    // A mark behind the device's back, far from the button: it stays while
    // only part of the frame is drawn again.
    SDL_SetRenderDrawBlendMode(device.Renderer(), SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(device.Renderer(), 255, 0, 255, 255);
    const SDL_Rect mark{0, 0, 1, 1};
    SDL_RenderFillRect(device.Renderer(), &mark);

    const platform::Vector2 on = s.Menu().DrawMode->Buttons.at(c.Button)->Center;
    const auto at = [&](platform::Vector2 design, bool down) {
        const platform::Vector2 w = sample::SampleSession::ToWindow(s.Menu(), design);
        return sample::MouseAt(w.X, w.Y, down);
    };
    const platform::Vector2 away = on + platform::Vector2(0, -60);
    s.Frame(at(on, true));
    s.Frame(at(on, true));
    s.Frame(at(away, true));
    s.Frame(at(away, false));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(s.On("mainMenu")) << "the release off the button pressed nothing";
    const platform::Rectangle whole{0, 0, c.Width, c.Height};
    const auto partly = device.ReadPixels(whole);
    ASSERT_EQ(partly.at(0), 0xffff00ffu) << "the press-off drew the whole frame again";

    device.Invalidate();
    s.Frame();
    const auto wholly = device.ReadPixels(whole);
    ASSERT_EQ(partly.size(), wholly.size());
    ASSERT_FALSE(partly.empty());
    int worst = 0, wrong = 0, firstX = -1, firstY = -1;
    for (size_t i = 1; i < partly.size(); ++i) {
        int d = 0;
        for (int shift : {0, 8, 16})
            d = std::max(d, std::abs(int(partly[i] >> shift & 0xff) - int(wholly[i] >> shift & 0xff)));
        if (d <= 1)
            continue;
        if (wrong++ == 0)
            firstX = int(i) % c.Width, firstY = int(i) / c.Width;
        worst = std::max(worst, d);
    }
    EXPECT_EQ(wrong, 0) << "worst " << worst << ", the first at (" << firstX << ", " << firstY << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Screens, MenuPartialRedraw,
    ::testing::Values(PressOffCase{"NewGame1920", 1920, 1080, MainMenu::START_GAME_BUTTON},
                      PressOffCase{"NewGame1366", 1366, 768, MainMenu::START_GAME_BUTTON},
                      PressOffCase{"Clear1366", 1366, 768, MainMenu::CLEAR_BUTTON},
                      PressOffCase{"NewGame1024", 1024, 768, MainMenu::START_GAME_BUTTON},
                      PressOffCase{"Clear1024", 1024, 768, MainMenu::CLEAR_BUTTON}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
