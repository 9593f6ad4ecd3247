/*
 * Stores the chosen tile style and table background in the settings and frames the current ones.
 * Button numbers double as style indices: the first five are tile styles, the next three
 * backgrounds. Draw reads the choices back through the clamped accessors at each frame, so a press
 * needs no further update for its frame to move.
 */
#include "game/ui/OptionScreen.h"

#include <algorithm>
#include <string>

#include "framework/QuarloGame.h"
#include "framework/services/AppSettings.h"
#include "game/ui/ScreenAccess.h"

namespace game::ui {

using framework::FontMode;
using framework::GameButton;
using framework::VerticalAlign;
using framework::WrappedTextCall;

OptionScreen::OptionScreen(framework::QuarloGame& game)
    : QuarloGameComponent(game), portraitDraw(std::make_shared<framework::DrawMode>(480, 800))
{
}

void OptionScreen::Initialize()
{
    QuarloGameComponent::Initialize();
    // The order must match the constants in the header, since the position in this list is both
    // the button number and, less the group's first number, the stored style.
    InitializeDrawMode(
        portraitDraw,
        std::vector<std::shared_ptr<GameButton>>{
            // The style pictures are whole tiles, a little wide for places
            // 128 units apart: shown at 0.8.
            PlainButton({112, 315}, "domino1", 0.8f), PlainButton({240, 315}, "domino2", 0.8f),
            PlainButton({368, 315}, "domino3", 0.8f), PlainButton({176, 430}, "domino4", 0.8f),
            PlainButton({304, 430}, "domino5", 0.8f), PlainButton({114, 649}, "optionsmenu/background0"),
            PlainButton({240, 649}, "optionsmenu/background1"),
            PlainButton({366, 649}, "optionsmenu/background2"), PlainButton({50, 50}, "backbutton", 0.5f)});
    RegisterDemandAssets({"optionsmenu/background", "optionsmenu/background0", "optionsmenu/background1",
                          "optionsmenu/background2", "optionsmenu/backgroundselector",
                          "optionsmenu/dominoselector"});
}

int OptionScreen::DominoStyle()
{
    // Draw uses the result as an index into the buttons, so an unclamped value could reach past
    // the list.
    return Settings().ClampedDominoStyleIndex();
}

int OptionScreen::BackgroundStyle()
{
    return Settings().ClampedBackgroundStyleIndex();
}

void OptionScreen::Draw(const platform::GameTime&)
{
    DrawAt(*batch, "optionsmenu/background", {0, 0});
    const platform::Color white = platform::Color::White();
    DrawTextGroup(*batch, "fonts/chunkfive40",
                  {WrappedTextCall(game.GetResourceString("DominoStyle"), {40, 187, 400, 50},
                                   FontMode::Center, VerticalAlign::Center, white, false),
                   WrappedTextCall(game.GetResourceString("BackgroundStyle"), {40, 485, 400, 50},
                                   FontMode::Center, VerticalAlign::Center, white, false)});
    // Both frames take their place from the chosen button's centre and are drawn first, so the
    // pictures cover their middle. Background style 2 is button 5 + 2 = 7.
    DrawCentered(*batch, "optionsmenu/dominoselector", DrawMode->Buttons[DominoStyle()]->Center);
    DrawCentered(*batch, "optionsmenu/backgroundselector",
                 DrawMode->Buttons[BACKGROUND_1 + BackgroundStyle()]->Center);
    DrawAllButtons();
}

void OptionScreen::OnVisibleChanged()
{
    QuarloGameComponent::OnVisibleChanged();
    // Runs when the screen appears and moves the back button against the letterbox offset:
    // Translate.Y 60 at scale 0.5 gives 50 - 120 = -70.
    if (Visible() && DrawMode == portraitDraw)
        portraitDraw->Buttons[BACK_BUTTON]->Center = {50 - DrawMode->Translate.X / DrawMode->Scale.X,
                                                      50 - DrawMode->Translate.Y / DrawMode->Scale.Y};
}

void OptionScreen::ButtonSelected(int button)
{
    if (button >= DOMINO_1 && button <= DOMINO_5) {
        // DOMINO_1 is 0, so the button number is already the style index.
        Settings().DominoStyleIndex = button;
    } else if (button >= BACKGROUND_1 && button <= BACKGROUND_3) {
        Settings().BackgroundStyleIndex = button - BACKGROUND_1;
        // Applies the choice to the running game at once, besides storing it: button 6 stores 1
        // and sets "background1".
        game.SetBackgroundImage("background" + std::to_string(button - BACKGROUND_1));
    } else if (button == BACK_BUTTON) {
        game.StartTransition("mainMenu");
    }
}

void OptionScreen::OnBackButton()
{
    game.StartTransition("mainMenu");
}

} // namespace game::ui
