/*
 * Runs a timed band drawn over the screen: Show restarts the clock and turns the component on,
 * Update adds elapsed game time and turns it off again at the limit.
 */
#include "game/ui/SaveFailedNotice.h"

#include "framework/GraphicsUtil.h"
#include "framework/QuarloGame.h"
#include "game/ui/ScreenAccess.h"

namespace game::ui {

SaveFailedNotice::SaveFailedNotice(framework::QuarloGame& game)
    : QuarloGameComponent(game), mainDraw(std::make_shared<framework::DrawMode>(1366, 768))
{
}

void SaveFailedNotice::Initialize()
{
    InitializeDrawMode(mainDraw);
    QuarloGameComponent::Initialize();
}

void SaveFailedNotice::Show()
{
    // Starting from zero means that a second Show after 7 seconds keeps the band up for a full 10
    // more.
    shownSeconds = 0;
    game.SetupDrawMode(*this);
    SetEnabled(true);
    SetVisible(true);
}

void SaveFailedNotice::Update(const platform::GameTime& gameTime)
{
    shownSeconds += gameTime.ElapsedGameTime.TotalSeconds();
    if (shownSeconds >= SHOWN_FOR_SECONDS) {
        SetEnabled(false);
        SetVisible(false);
    }
}

void SaveFailedNotice::Draw(const platform::GameTime&)
{
    game.Util->DrawRectangle(*batch, BAND, platform::Color(0, 0, 0, 224));
    // The text box is the band less 24 units at each side and 8 above and below: 1052 by 80.
    DrawText(*batch, "fonts/calibribold40", game.GetResourceString(TEXT_KEY),
             {BAND.X + 24, BAND.Y + 8, BAND.Width - 48, BAND.Height - 16}, framework::FontMode::Center,
             framework::VerticalAlign::Center, platform::Color::White(), true);
}

} // namespace game::ui
