/*
 * Builds the menu's buttons and child dialogs, then routes each press to a transition, a dialog or
 * a setting. Initialize has to run before Update and Draw, which use the promotion objects
 * unchecked. What a button looks like is derived from the settings and the board model in
 * GetButtonState, so handlers change the state and leave the buttons alone. ShowingRateTask links
 * the menu with the review popup and keeps a second launch from starting while one is pending.
 */
#include "game/ui/MainMenu.h"

#include <cmath>

#include "framework/QuarloGame.h"
#include "framework/services/AppSettings.h"
#include "framework/services/QuarloSettings.h"
#include "game/model/GameModel.h"
#include "game/ui/ClearStatsDialog.h"
#include "game/ui/InstructionsScreen.h"
#include "game/ui/ReviewPopup.h"
#include "game/ui/ScreenAccess.h"
#include "game/ui/ScreenConstants.h"
#include "promo/ads/AdCrossPromoDialogUI.h"
#include "promo/ads/AdPopupDialogUI.h"
#include "promo/ads/GridButtonWidget.h"

namespace game::ui {

using framework::FontMode;
using framework::GameButton;
using framework::GameButtonState;
using framework::VerticalAlign;
using framework::WrappedTextCall;
using platform::Rectangle;

const platform::Color MainMenu::FONT_COLOR{21, 120, 209};

namespace {

// The bottom row's places with the review button: review, settings, sounds.
constexpr float REVIEW_X = 89, SETTINGS_X = 240, SOUNDS_X = 390, ROW_Y = 748;
constexpr float MENU_CENTRE_X = 240;

} // namespace

MainMenu::MainMenu(framework::QuarloGame& game)
    : QuarloGameComponent(game), portraitDraw(std::make_shared<framework::DrawMode>(480, 800))
{
}

// Defined here, where the dialog and promotion headers are included: unique_ptr needs complete
// types to delete, and the header has just forward declarations.
MainMenu::~MainMenu() = default;

void MainMenu::Initialize()
{
    QuarloGameComponent::Initialize();
    // The bottom row is review, settings, sounds. Without a review page the other two close
    // up about the centre line at the pitch they keep between them, leaving no hole.
    const bool review = ScreenConstants::ReviewOffered();
    // The pitch is 390 - 240 = 150, so without a review page settings goes to 240 - 75 = 165 and
    // sounds to 240 + 75 = 315.
    const float pitch = SOUNDS_X - SETTINGS_X;
    const float settingsX = review ? SETTINGS_X : MENU_CENTRE_X - pitch / 2;
    const float soundsX = review ? SOUNDS_X : MENU_CENTRE_X + pitch / 2;
    // A button's place in this list is the number ButtonSelected and GetButtonState receive, so
    // the order must match the constants in the header. That is why sounds (4) comes before
    // settings (5) although it stands to the right of it. The review button stays in the list even
    // when it is not offered, or the later numbers would shift.
    InitializeDrawMode(
        portraitDraw,
        std::vector<std::shared_ptr<GameButton>>{
            CaptionButton(game, {240, 316}, "mainmenu/newgame", "NewGameButton", {40, 15, 220, 52},
                          MAIN_BUTTON_GROUP_ID, false),
            CaptionButton(game, {240, 402}, "mainmenu/continue", "ContinueButton", {50, 6, 200, 50},
                          MAIN_BUTTON_GROUP_ID, false),
            CaptionButton(game, {240, 488}, "mainmenu/howto", "HowToPlayButton", {50, 6, 200, 50},
                          MAIN_BUTTON_GROUP_ID, false),
            CaptionButton(game, {REVIEW_X, ROW_Y}, "mainmenu/reviewbutton", "ReviewButton", {20, -2, 110, 55},
                          GameButton::DEFAULT_GROUP, true),
            CaptionButton(game, {soundsX, ROW_Y}, "mainmenu/sounds", "Sounds", {20, 4, 120, 40}, 5, true),
            CaptionButton(game, {settingsX, ROW_Y}, "mainmenu/optionsbutton", "SettingsCharmSettings",
                          {20, 4, 120, 40}, 5, true),
            CaptionButton(game, {360, 670}, "mainmenu/clearstats", "Clear", {17, 2, 120, 26},
                          GameButton::DEFAULT_GROUP, false)});

    clearStatsDialog = std::make_unique<ClearStatsDialog>(game);
    RegisterChild(*clearStatsDialog);
    reviewDialog = std::make_unique<ReviewPopup>(game);
    RegisterChild(*reviewDialog);
    instructionsScreen = std::make_unique<InstructionsScreen>(game);
    RegisterChild(*instructionsScreen);

    // The dialog is created before the grid button widget, which is handed a reference to it.
    // Members are destroyed in reverse order of declaration, so the widget, declared last, goes
    // first.
    crossPromoAdDialog =
        std::make_unique<promo::ads::AdCrossPromoDialogUI>(game, promo::ads::PromoLibraryCalls::Library());
    crossPromoGridButtonWidget = std::make_unique<promo::ads::GridButtonWidget>(
        *this, promo::ads::AdCrossPromoDialogUI::CommonAssets::GridButtonDefault,
        promo::ads::AdCrossPromoDialogUI::CommonAssets::GridButtonGlow, 1.4f, 1.0f, *crossPromoAdDialog,
        std::string(GameButton::BUTTON_SOUND), promo::ads::PromoLibraryCalls::Library());
    RegisterChild(*crossPromoAdDialog);
    popupAdDialog = std::make_unique<promo::ads::AdPopupDialogUI>(game, promo::ads::PopupLibraryCalls::Library());
    RegisterChild(*popupAdDialog);
}

void MainMenu::Update(const platform::GameTime& gameTime)
{
    QuarloGameComponent::Update(gameTime);
    // Only while the menu itself is updated: an open dialog stops both.
    crossPromoGridButtonWidget->Update(game, gameTime);
    popupAdDialog->CheckIfPopupShouldBeShown(gameTime, false);
}

platform::Vector2 MainMenu::GridButtonPosition() const
{
    // Translate is in window pixels and is divided by the scale to get design units. With
    // Translate.Y 40 and scale 0.5, y is 42.5 - 80 + 50 = 12.5, which lands 92.5 units below the
    // window's top. Before a draw mode is set, the untranslated 92.5 is used.
    const float y = DrawMode ? 42.5f - DrawMode->Translate.Y / DrawMode->Scale.Y + 50.0f : 92.5f;
    return {float(portraitDraw->BaseWidth - 50), y};
}

void MainMenu::OnEnabledChanged()
{
    QuarloGameComponent::OnEnabledChanged();
    const auto& settings = Settings();
    // The test for more than zero wins matters because 0 % 5 is also 0 and would prompt a player
    // who has not won yet. Wins of 5, 10 and 15 qualify, and the prompt returns whenever the menu
    // is enabled again at such a count, until ReviewedGameAlready is set.
    if (Enabled() && ScreenConstants::ReviewOffered() && !settings.ReviewedGameAlready &&
        settings.GamesWins > 0 && settings.GamesWins % 5 == 0)
        reviewDialog->ChildFadeIn();
}

std::string MainMenu::WinPercentage(int wins, int played)
{
    // Without this a new player's zero games would be a division by zero.
    if (played <= 0)
        return "0%";
    // nearbyint rounds in the default mode: to nearest, halves to even.
    const double percent = std::nearbyint(wins * 100.0 / played);
    // The value is whole by now; the cast drops the decimals to_string would print for a double. 7
    // wins of 8 give 87.5 and "88%", 5 of 8 give 62.5 and "62%".
    return std::to_string(static_cast<long long>(percent)) + "%";
}

void MainMenu::Draw(const platform::GameTime& gameTime)
{
    const auto& settings = Settings();
    const platform::Color white = platform::Color::White();
    DrawWithOrigin(*batch, "title", {248, 153}, {327, 203}, 2.0f / 3.0f);
    DrawCentered(*batch, "mainmenu/stats", {240, 627});
    DrawText(*batch, "fonts/chunkfive40", game.GetResourceString("Statistics"), {185, 554, 110, 30},
             FontMode::Center, VerticalAlign::Center, white);
    const platform::Color label(51, 51, 51);
    DrawTextGroup(*batch, "fonts/myriardbold40",
                  {WrappedTextCall(game.GetResourceString("Won"), {50, 612, 120, 24}, FontMode::LeftJustify,
                                   VerticalAlign::Center, label, false),
                   WrappedTextCall(game.GetResourceString("Played"), {50, 645, 120, 24},
                                   FontMode::LeftJustify, VerticalAlign::Center, label, false)});
    DrawTextGroup(*batch, "fonts/myriardbold40",
                  {WrappedTextCall(std::to_string(settings.GamesWins), {175, 612, 100, 22}, FontMode::Center,
                                   VerticalAlign::Center, FONT_COLOR, false),
                   WrappedTextCall(std::to_string(settings.GamesPlayed), {175, 645, 100, 22},
                                   FontMode::Center, VerticalAlign::Center, FONT_COLOR, false)});
    DrawText(*batch, "fonts/calibribold", WinPercentage(settings.GamesWins, settings.GamesPlayed),
             {300, 585, 130, 60}, FontMode::Center, VerticalAlign::Bottom, FONT_COLOR);
    DrawAllButtons();
    // Drawn after the buttons, so it lies on top of them.
    crossPromoGridButtonWidget->Draw(game, *batch, gameTime, GridButtonPosition(), 0.5f);
}

void MainMenu::StartReviewLaunch()
{
    // Repeated here although the button is hidden without a review page, because ReviewPopup calls
    // this method too.
    if (ShowingRateTask || !ScreenConstants::ReviewOffered())
        return;
    // Set before the launch is queued, so a second press in the meantime returns at the guard
    // above.
    ShowingRateTask = true;
    framework::QuarloGame* owner = &game;
    // The callback captures the game and not this menu, and posts its work to the game thread,
    // where the settings and the flag are changed.
    ScreenConstants::QueueReviewLaunch([owner](bool launched) {
        // Back on the game thread: this menu is still the one registered.
        owner->EnqueueTaskOnGameThread([owner, launched] {
            // The cast gives null if the item is absent or of another type. A successful launch is
            // recorded without needing the menu; a failed one clears the flag so that the player
            // can try again.
            auto* menu = dynamic_cast<MainMenu*>(owner->Item("mainMenu"));
            if (launched)
                Settings().ReviewedGameAlready = true;
            else if (menu)
                menu->ShowingRateTask = false;
        });
    });
}

void MainMenu::ButtonSelected(int button)
{
    switch (button) {
    case START_GAME_BUTTON:
        game.StartTransition("newGame");
        break;
    case CONTINUE_GAME_BUTTON:
        // Does not check for a game to resume; it relies on GetButtonState making the button
        // non-clickable when there is none.
        game.StartTransition("gameModel");
        break;
    case HOW_TO_PLAY_BUTTON:
        instructionsScreen->ChildFadeIn();
        break;
    case REVIEW_BUTTON:
        StartReviewLaunch();
        break;
    case SOUND_BUTTON:
        FrameworkSettings().SFXEnabled = !FrameworkSettings().SFXEnabled;
        break;
    case OPTIONS_BUTTON:
        game.StartTransition("optionsMenu");
        break;
    case CLEAR_BUTTON:
        clearStatsDialog->ChildFadeIn();
        break;
    default:
        break;
    }
}

GameButtonState MainMenu::GetButtonState(int button)
{
    // Grey here still means clickable: a player who turned the sound off has to be able to press
    // the button again to turn it on.
    if (button == SOUND_BUTTON)
        return FrameworkSettings().SFXEnabled ? GameButtonState::ClickableNormal
                                              : GameButtonState::ClickableGrey;
    if (button == REVIEW_BUTTON) // no review page, no button
        return ScreenConstants::ReviewOffered() ? GameButtonState::ClickableNormal
                                                : GameButtonState::NonClickableInvisible;
    if (button == CONTINUE_GAME_BUTTON) {
        // The board model may be null, which counts as no game in progress.
        const game::model::GameModel* board = BoardModel(game);
        return board && board->GameInProgress ? GameButtonState::ClickableNormal
                                              : GameButtonState::NonClickableGrey;
    }
    return GameButtonState::ClickableNormal;
}

} // namespace game::ui
