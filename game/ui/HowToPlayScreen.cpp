/*
 * Shows a menu of rules buttons that can switch to a picture of the controls. One flag,
 * ShowingTutorial, selects between the two: ButtonSelected changes it, and Draw, GetButtonState
 * and OnBackButton read it, so what is drawn and what can be tapped stay in step. Initialize has
 * to run first, as it creates the buttons and the rules dialog that the other methods use.
 */
#include "game/ui/HowToPlayScreen.h"

#include <exception>

#include "framework/QuarloGame.h"
#include "framework/QuarloSpriteBatch.h"
#include "game/ui/InstructionsScreen.h"
#include "game/ui/ScreenAccess.h"

namespace game::ui {

using framework::FontMode;
using framework::GameButton;
using framework::GameButtonState;
using framework::VerticalAlign;
using platform::Rectangle;

// The design space is landscape, 1366 by 768, whatever the field's name suggests.
HowToPlayScreen::HowToPlayScreen(framework::QuarloGame& game)
    : QuarloGameComponent(game), portraitDraw(std::make_shared<framework::DrawMode>(1366, 768))
{
}

// Defined here because the header only declares InstructionsScreen, and destroying the unique_ptr
// needs the complete type.
HowToPlayScreen::~HowToPlayScreen() = default;

void HowToPlayScreen::Initialize()
{
    QuarloGameComponent::Initialize();
    // The list order must match the button constants in the header, from MUGGINS_BUTTON at 0 to
    // BACK_BUTTON at 6.
    InitializeDrawMode(portraitDraw,
                       std::vector<std::shared_ptr<GameButton>>{
                           CaptionButton(game, {683, 350}, "newgame/muggins", "Muggins", {115, 10, 140, 38},
                                         MAIN_BUTTON_GROUP_ID, false),
                           CaptionButton(game, {683, 430}, "newgame/block", "Block", {115, 10, 140, 38},
                                         MAIN_BUTTON_GROUP_ID, false),
                           CaptionButton(game, {683, 510}, "newgame/draw", "Draw", {115, 10, 140, 38},
                                         MAIN_BUTTON_GROUP_ID, false),
                           CaptionButton(game, {683, 590}, "howtoplay/controls", "HowToPlayButton",
                                         {50, 17, 200, 52}, GameButton::DEFAULT_GROUP, true),
                           PlainButton({683, 400}, "gamemodel/tutorial", 1.0f),
                           CaptionButton(game, {683, 690}, "mainmenu/newgame", "MainMenu", {50, 20, 200, 52},
                                         GameButton::DEFAULT_GROUP, false),
                           PlainButton({50, 50}, "backbutton", 0.5f)});
    // This screen keeps ownership of the dialog; RegisterChild is given only a reference to it.
    instructionsDialog = std::make_unique<InstructionsScreen>(game);
    RegisterChild(*instructionsDialog);
    RegisterDemandAssets({"howtoplay/title", "howtoplay/controls"});
}

void HowToPlayScreen::Draw(const platform::GameTime&)
{
    // Returns before DrawAllButtons, so the picture stands alone on black.
    if (ShowingTutorial) {
        game.Graphics().Clear(platform::Color::Black());
        DrawCentered(*batch, "gamemodel/tutorial", {683, 384});
        return;
    }
    DrawWithOrigin(*batch, "title", {683, 125}, {327, 203}, 2.0f / 3.0f);
    DrawCentered(*batch, "howtoplay/title", {683, 260});
    try {
        DrawText(*batch, "fonts/segoeui22", game.GetVersionString(), {100, 690, 600, 24},
                 FontMode::LeftJustify, VerticalAlign::Center, platform::Color::White());
    } catch (const std::exception&) {
        // Without a version the screen is drawn without it.
    }
    DrawAllButtons();
}

void HowToPlayScreen::PlaceBackButton()
{
    // With another draw mode active, its scale and translation would give a wrong place for this
    // layout's button.
    if (DrawMode != portraitDraw)
        return;
    // Cancels the letterbox margin, keeping the button 50 design units from the window's edges.
    // With scale 0.5 and translation 100, x becomes 50 - 200 = -150, which lands at -150 * 0.5 +
    // 100 = 25 pixels, or 50 units.
    portraitDraw->Buttons[BACK_BUTTON]->Center = {50 - DrawMode->Translate.X / DrawMode->Scale.X,
                                                  50 - DrawMode->Translate.Y / DrawMode->Scale.Y};
}

void HowToPlayScreen::OnResize()
{
    PlaceBackButton();
}

void HowToPlayScreen::OnVisibleChanged()
{
    QuarloGameComponent::OnVisibleChanged();
    // Cleared on both showing and hiding, so the screen opens on its menu.
    ShowingTutorial = false;
    // Placed again here because a resize under another draw mode leaves the button where it was.
    if (Visible())
        PlaceBackButton();
}

void HowToPlayScreen::ButtonSelected(int button)
{
    switch (button) {
    case MUGGINS_BUTTON:
    case BLOCK_BUTTON:
    case DRAW_BUTTON:
        instructionsDialog->ChildFadeIn();
        break;
    case CONTROLS_BUTTON:
        ShowingTutorial = true;
        break;
    case TUTORIAL_BUTTON:
        ShowingTutorial = false;
        break;
    case MAIN_MENU_BUTTON:
        game.StartTransition("mainMenu");
        break;
    // This cannot loop: OnBackButton calls back with the tutorial or main menu button, never with
    // BACK_BUTTON.
    case BACK_BUTTON:
        OnBackButton();
        break;
    default:
        break;
    }
}

// Over the picture only the tutorial button reacts, and a tap on it closes the picture; on the
// menu it is the one button that does not react.
GameButtonState HowToPlayScreen::GetButtonState(int button)
{
    if (ShowingTutorial)
        return button == TUTORIAL_BUTTON ? GameButtonState::ClickableInvisible
                                         : GameButtonState::NonClickableInvisible;
    return button == TUTORIAL_BUTTON ? GameButtonState::NonClickableInvisible
                                     : GameButtonState::ClickableNormal;
}

// Steps back one level at a time: from the picture to the menu, then from the menu to the main
// menu.
void HowToPlayScreen::OnBackButton()
{
    ButtonSelected(ShowingTutorial ? TUTORIAL_BUTTON : MAIN_MENU_BUTTON);
}

} // namespace game::ui
