#pragma once
#include <memory>

#include "framework/DrawMode.h"
#include "framework/QuarloGameComponent.h"

namespace game::ui {

class InstructionsScreen;
class ShowTutorialDialog;

// Players, victory limit and variant of the next game, each variant's rules,
// and START. Choices go into the settings at once.
class NewGameScreen : public framework::QuarloGameComponent {
public:
    static constexpr int TWO_PLAYERS_BUTTON = 0;
    static constexpr int THREE_PLAYERS_BUTTON = 1;
    static constexpr int FOUR_PLAYERS_BUTTON = 2;
    static constexpr int FIFTY_BUTTON = 3;
    static constexpr int ONE_HUNDRED_BUTTON = 4;
    static constexpr int TWO_HUNDRED_BUTTON = 5;
    static constexpr int MUGGINS_BUTTON = 6;
    static constexpr int MUGGINS_HELP_BUTTON = 7;
    static constexpr int BLOCK_BUTTON = 8;
    static constexpr int BLOCK_HELP_BUTTON = 9;
    static constexpr int DRAW_BUTTON = 10;
    static constexpr int DRAW_HELP_BUTTON = 11;
    static constexpr int START_GAME_BUTTON = 12;
    static constexpr int BACK_BUTTON = 13;
    static constexpr int MAIN_BUTTON_GROUP_ID = 666;

    explicit NewGameScreen(framework::QuarloGame& game);
    ~NewGameScreen() override;

    void Initialize() override;
    void Draw(const platform::GameTime& gameTime) override;
    void OnVisibleChanged() override;
    void OnResize() override;
    void ButtonSelected(int button) override;
    framework::GameButtonState GetButtonState(int button) override;
    void OnBackButton() override;

    ShowTutorialDialog& TutorialQuestion() const { return *tutorialDialog; }
    InstructionsScreen& Instructions() const { return *instructionsDialog; }

    // Brings a count, limit or variant that the settings file holds out of
    // range back into range, so it chooses a button and starts a real game.
    static void ClampChoices();

private:
    void PlaceBackButton();

    std::shared_ptr<framework::DrawMode> portraitDraw;
    std::unique_ptr<InstructionsScreen> instructionsDialog;
    std::unique_ptr<ShowTutorialDialog> tutorialDialog;
};

} // namespace game::ui
