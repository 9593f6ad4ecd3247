/*
 * Asks whether to clear the statistics and pops itself out after either answer. Initialize
 * registers the images and the two buttons, and Draw lays the panel out in portrait coordinates of
 * 480 by 800. ButtonSelected zeroes the games played and won for Yes alone; the back button goes
 * through the same method as a No.
 */
#include "game/ui/ClearStatsDialog.h"

#include "framework/QuarloGame.h"
#include "framework/services/AppSettings.h"
#include "game/ui/ScreenAccess.h"

namespace game::ui {

using framework::FontMode;
using framework::GameButton;
using framework::VerticalAlign;

ClearStatsDialog::ClearStatsDialog(framework::QuarloGame& game)
    : QuarloGameComponent(game), portraitDraw(std::make_shared<framework::DrawMode>(480, 800))
{
}

std::vector<std::shared_ptr<GameButton>> ClearStatsDialog::YesNoButtons()
{
    auto& game = *framework::QuarloGame::Instance;
    // The order gives the buttons their numbers: Yes must stay first and No second, to match
    // YES_BUTTOON and NO_BUTTON.
    return {
        CaptionButton(game, {335, 440}, "mainmenu/yesbutton", "Yes", {19, 3, 112, 40}, MAIN_BUTTON_GROUP_ID),
        CaptionButton(game, {145, 440}, "mainmenu/nobutton", "No", {19, 3, 112, 40}, MAIN_BUTTON_GROUP_ID)};
}

void ClearStatsDialog::Initialize()
{
    InitializeDrawMode(portraitDraw, YesNoButtons());
    RegisterDemandAssets({"mainmenu/yesbutton", "mainmenu/nobutton", "mainmenu/clearstatsdialog"});
    QuarloGameComponent::Initialize();
}

void ClearStatsDialog::Draw(const platform::GameTime&)
{
    DrawCentered(*batch, "mainmenu/clearstatsdialog", {240, 400});
    DrawText(*batch, "fonts/chunkfive40", game.GetResourceString("ClearStatistics"), {65, 310, 350, 70},
             FontMode::Center, VerticalAlign::Center, platform::Color::White(), true);
    DrawAllButtons();
}

void ClearStatsDialog::ButtonSelected(int button)
{
    if (button == YES_BUTTOON) {
        Settings().GamesPlayed = 0;
        Settings().GamesWins = 0;
    }
    ChildPopOut();
}

void ClearStatsDialog::OnBackButton()
{
    ButtonSelected(NO_BUTTON);
    QuarloGameComponent::OnBackButton();
}

} // namespace game::ui
