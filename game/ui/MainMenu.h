#pragma once
#include <memory>
#include <string>

#include "framework/DrawMode.h"
#include "framework/QuarloGameComponent.h"

namespace promo::ads {
class AdCrossPromoDialogUI;
class AdPopupDialogUI;
class GridButtonWidget;
} // namespace promo::ads

namespace game::ui {

class ClearStatsDialog;
class InstructionsScreen;
class ReviewPopup;

// The hub of the game: title, new game, continue, rules, review, sound,
// options, the statistics and the clear-statistics question. Offers the
// review prompt when it becomes the screen at every fifth win. Hosts the
// cross-promotion grid button with its carousel dialog, and the pop-up
// promotion, which it asks about at each of its updates.
class MainMenu : public framework::QuarloGameComponent {
public:
    static constexpr int START_GAME_BUTTON = 0;
    static constexpr int CONTINUE_GAME_BUTTON = 1;
    static constexpr int HOW_TO_PLAY_BUTTON = 2;
    static constexpr int REVIEW_BUTTON = 3;
    static constexpr int SOUND_BUTTON = 4;
    static constexpr int OPTIONS_BUTTON = 5;
    static constexpr int CLEAR_BUTTON = 6;
    static constexpr int MAIN_BUTTON_GROUP_ID = 666;
    static const platform::Color FONT_COLOR;

    explicit MainMenu(framework::QuarloGame& game);
    ~MainMenu() override;

    void Initialize() override;
    void Update(const platform::GameTime& gameTime) override;
    void OnEnabledChanged() override;
    void Draw(const platform::GameTime& gameTime) override;
    void ButtonSelected(int button) override;
    framework::GameButtonState GetButtonState(int button) override;

    // "75%": wins over games, halves to the even neighbour; "0%" without games.
    static std::string WinPercentage(int wins, int played);

    // Hands the review page to the UI thread unless a launch is pending or
    // the build has no page. The player counts as having reviewed once the
    // page was handed to the desktop; a failed launch keeps the prompt on offer.
    void StartReviewLaunch();

    // A review launch is pending or under way; cleared on activation.
    bool ShowingRateTask = false;

    ClearStatsDialog& ClearStats() const { return *clearStatsDialog; }
    ReviewPopup& Review() const { return *reviewDialog; }
    InstructionsScreen& Instructions() const { return *instructionsScreen; }
    promo::ads::AdCrossPromoDialogUI& CrossPromoDialog() const { return *crossPromoAdDialog; }
    promo::ads::AdPopupDialogUI& PopupDialog() const { return *popupAdDialog; }
    promo::ads::GridButtonWidget& GridButton() const { return *crossPromoGridButtonWidget; }
    // Where the grid button is drawn: 92.5 design units below the window's top.
    platform::Vector2 GridButtonPosition() const;

private:
    std::shared_ptr<framework::DrawMode> portraitDraw;
    std::unique_ptr<ClearStatsDialog> clearStatsDialog;
    std::unique_ptr<ReviewPopup> reviewDialog;
    std::unique_ptr<InstructionsScreen> instructionsScreen;
    std::unique_ptr<promo::ads::AdCrossPromoDialogUI> crossPromoAdDialog;
    std::unique_ptr<promo::ads::AdPopupDialogUI> popupAdDialog;
    std::unique_ptr<promo::ads::GridButtonWidget> crossPromoGridButtonWidget;
};

} // namespace game::ui
