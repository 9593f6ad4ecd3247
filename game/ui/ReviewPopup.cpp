/*
 * Asks the player for a review and leaves the launch itself to the main menu. The review and star
 * buttons both lead to MainMenu::StartReviewLaunch, which guards against double launches and
 * records the result. The popup keeps no state of its own about the review.
 */
#include "game/ui/ReviewPopup.h"

#include "framework/QuarloGame.h"
#include "game/ui/MainMenu.h"
#include "game/ui/ScreenAccess.h"

namespace game::ui {

using framework::FontMode;
using framework::GameButton;
using framework::VerticalAlign;
using framework::WrappedTextCall;

ReviewPopup::ReviewPopup(framework::QuarloGame& game)
    : QuarloGameComponent(game), mainDraw(std::make_shared<framework::DrawMode>(480, 800))
{
}

MainMenu* ReviewPopup::Menu() const
{
    // Looked up at each use; null if the item is missing or is not a MainMenu.
    return dynamic_cast<MainMenu*>(game.Item("mainMenu"));
}

void ReviewPopup::Initialize()
{
    QuarloGameComponent::Initialize();
    // The list order gives the numbers ButtonSelected compares with its constants.
    InitializeDrawMode(
        mainDraw,
        std::vector<std::shared_ptr<GameButton>>{
            CaptionButton(game, {240, 570}, "reviewdialog/reviewbutton", "ReviewButton", {25, -2, 210, 72}),
            PlainButton({240, 445}, "reviewdialog/starbutton"), PlainButton({390, 205}, "closebutton")});
    RegisterDemandAssets(
        {"reviewdialog/dialog", "reviewdialog/starbutton", "reviewdialog/reviewbutton", "closebutton"});
}

void ReviewPopup::Draw(const platform::GameTime&)
{
    DrawCentered(*batch, "reviewdialog/dialog", {240, 400});
    const platform::Color white = platform::Color::White();
    DrawTextGroup(*batch, "fonts/chunkfive40",
                  {WrappedTextCall(game.GetResourceString("Review1"), {70, 330, 340, 80}, FontMode::Center,
                                   VerticalAlign::Center, white, true),
                   WrappedTextCall(game.GetResourceString("Review2"), {70, 480, 340, 40}, FontMode::Center,
                                   VerticalAlign::Center, white, false)});
    DrawAllButtons();
}

void ReviewPopup::ButtonSelected(int button)
{
    if (button == OKAY_BUTTON || button == STAR_BUTTON) {
        MainMenu* menu = Menu();
        // With no menu or a launch already pending, the press is ignored and the popup stays open.
        if (!menu || menu->ShowingRateTask)
            return;
        // The launch is queued, not awaited, so the popup closes before its outcome is known.
        menu->StartReviewLaunch();
        ChildPopOut();
    } else if (button == CLOSE_BUTTON) {
        ChildPopOut();
    }
}

void ReviewPopup::OnBackButton()
{
    // Back counts as a press of the close button, so both ways out share one path.
    ButtonSelected(CLOSE_BUTTON);
}

} // namespace game::ui
