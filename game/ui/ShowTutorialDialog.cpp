/*
 * Puts the tutorial question for the current variant and carries out the answer. Initialize sets
 * up the buttons and the pictures loaded on demand, Draw paints them with the question, and the
 * back button ends in ButtonSelected just as the two buttons do. That method marks the variant as
 * asked, starts a game with or without the tutorial, moves to the board and pops the dialog out.
 */
#include "game/ui/ShowTutorialDialog.h"

#include "framework/QuarloGame.h"
#include "framework/services/AppSettings.h"
#include "game/model/GameModel.h"
#include "game/ui/ClearStatsDialog.h"
#include "game/ui/ScreenAccess.h"

namespace game::ui {

using framework::FontMode;
using framework::VerticalAlign;
using game::model::VelmoraGameType;

ShowTutorialDialog::ShowTutorialDialog(framework::QuarloGame& game)
    : QuarloGameComponent(game), portraitDraw(std::make_shared<framework::DrawMode>(480, 800))
{
}

void ShowTutorialDialog::Initialize()
{
    InitializeDrawMode(portraitDraw, ClearStatsDialog::YesNoButtons());
    RegisterDemandAssets({"mainmenu/yesbutton", "mainmenu/nobutton", "mainmenu/clearstatsdialog"});
    QuarloGameComponent::Initialize();
}

std::string ShowTutorialDialog::QuestionText() const
{
    std::string text = game.GetResourceString("LearnToPlay");
    const std::string name = game.GetResourceString(Settings().CurrentModeResourceString());
    const size_t at = text.find("{0}");
    // A text without the placeholder is shown as it stands. The 3 is the length of "{0}", and only
    // its first occurrence is replaced.
    if (at != std::string::npos)
        text.replace(at, 3, name);
    return text;
}

void ShowTutorialDialog::Draw(const platform::GameTime&)
{
    DrawCentered(*batch, "mainmenu/clearstatsdialog", {240, 400});
    DrawText(*batch, "fonts/chunkfive40", QuestionText(), {65, 310, 350, 70}, FontMode::Center,
             VerticalAlign::Center, platform::Color::White(), true);
    DrawAllButtons();
}

void ShowTutorialDialog::ButtonSelected(int button)
{
    auto& settings = Settings();
    // Marked before the answer is looked at, so a No counts as asked too.
    switch (settings.GameType) {
    case VelmoraGameType::Muggins:
        settings.HasAskedForMugginsTutorial = true;
        break;
    case VelmoraGameType::Draw:
        settings.HasAskedForDrawTutorial = true;
        break;
    default:
        settings.HasAskedForBlockTutorial = true;
        break;
    }
    if (game::model::GameModel* board = BoardModel(game)) {
        if (button == YES_BUTTON) {
            board->NewGame(true);
            game.StartTransition("gameModel");
            board->TutorialDoNext(false);
        } else {
            board->NewGame(false);
            game.StartTransition("gameModel");
        }
    }
    ChildPopOut();
}

void ShowTutorialDialog::OnBackButton()
{
    // Going back counts as a No: the game still starts, without the tutorial.
    ButtonSelected(NO_BUTTON);
    QuarloGameComponent::OnBackButton();
}

} // namespace game::ui
