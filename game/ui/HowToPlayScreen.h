#pragma once
#include <memory>

#include "framework/DrawMode.h"
#include "framework/QuarloGameComponent.h"

namespace game::ui {

class InstructionsScreen;

// A rules overview with the variants' pages and a picture of the controls.
// Registered as "howToPlay"; the menus reach the rules through their own
// rules dialogs, so nothing slides to it.
class HowToPlayScreen : public framework::QuarloGameComponent {
public:
    static constexpr int MUGGINS_BUTTON = 0;
    static constexpr int BLOCK_BUTTON = 1;
    static constexpr int DRAW_BUTTON = 2;
    static constexpr int CONTROLS_BUTTON = 3;
    static constexpr int TUTORIAL_BUTTON = 4;
    static constexpr int MAIN_MENU_BUTTON = 5;
    static constexpr int BACK_BUTTON = 6;
    static constexpr int MAIN_BUTTON_GROUP_ID = 665;

    explicit HowToPlayScreen(framework::QuarloGame& game);
    ~HowToPlayScreen() override;

    bool ShowingTutorial = false;

    void Initialize() override;
    void Draw(const platform::GameTime& gameTime) override;
    void OnVisibleChanged() override;
    void OnResize() override;
    void ButtonSelected(int button) override;
    framework::GameButtonState GetButtonState(int button) override;
    void OnBackButton() override;

private:
    void PlaceBackButton();

    std::shared_ptr<framework::DrawMode> portraitDraw;
    std::unique_ptr<InstructionsScreen> instructionsDialog;
};

} // namespace game::ui
