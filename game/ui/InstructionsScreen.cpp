/*
 * Steers the platform's instruction viewer from this dialog's own events. OnResize shows, moves or
 * hides the page depending on the active draw mode, and OnBackButton hides it before popping the
 * dialog. GameType and GameTypeInstructions are read at each OnResize, so a caller sets them
 * before the dialog opens.
 */
#include "game/ui/InstructionsScreen.h"

#include "framework/QuarloGame.h"
#include "framework/services/WindowsPlatformHelper.h"
#include "game/ui/ScreenAccess.h"

namespace game::ui {

using framework::GameButton;
using game::model::VelmoraGameType;

InstructionsScreen::InstructionsScreen(framework::QuarloGame& game)
    : QuarloGameComponent(game), mainDraw(std::make_shared<framework::DrawMode>(1600, 960))
{
}

const char* InstructionsScreen::PageName(VelmoraGameType type)
{
    switch (type) {
    case VelmoraGameType::Muggins:
        return "muggins";
    case VelmoraGameType::Block:
        return "block";
    case VelmoraGameType::Draw:
        return "draw";
    }
    return "";
}

void InstructionsScreen::Initialize()
{
    // The base class is initialized first, then the button list, whose single entry sits at index
    // CLOSE_BUTTON.
    QuarloGameComponent::Initialize();
    InitializeDrawMode(mainDraw, std::vector<std::shared_ptr<GameButton>>{
                                     PlainButton({MARGIN, MARGIN}, "backbutton", 0.5f)});
}

void InstructionsScreen::OnResize()
{
    auto* helper = framework::QuarloGame::PlatformHelper;
    if (!helper)
        return;
    if (DrawMode != mainDraw) {
        helper->HideInstructions();
        return;
    }
    // Twice the margin in window pixels: at scale 0.5 the page starts 120 * 0.5 = 60 pixels from
    // the left.
    const double left = 2.0 * MARGIN * mainDraw->Scale.X;
    if (!GameTypeInstructions) {
        helper->ShowInstructions(left, 0, 0, 0);
        return;
    }
    const std::string name = PageName(GameType);
    if (name.empty())
        return;
    // Named pages need the Windows helper; with another helper the cast gives null and no page is
    // shown.
    if (auto* desktop = dynamic_cast<framework::services::WindowsPlatformHelper*>(helper))
        desktop->ShowNamedInstructions(name, left, 0, 0, 0);
}

void InstructionsScreen::Draw(const platform::GameTime&)
{
    if (!DrawMode->Buttons.empty()) {
        auto& close = *DrawMode->Buttons[CLOSE_BUTTON];
        // Cancels the letterbox offset: Translate.X 80 at scale 0.5 moves the button 160 units
        // left.
        close.Center = {close.OrigCenter.X - DrawMode->Translate.X / DrawMode->Scale.X,
                        close.OrigCenter.Y - DrawMode->Translate.Y / DrawMode->Scale.Y};
    }
    DrawAllButtons();
}

void InstructionsScreen::ButtonSelected(int button)
{
    if (button == CLOSE_BUTTON)
        OnBackButton();
}

void InstructionsScreen::OnBackButton()
{
    if (auto* helper = framework::QuarloGame::PlatformHelper)
        helper->HideInstructions();
    ChildPopOut();
}

} // namespace game::ui
