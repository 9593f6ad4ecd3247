#pragma once
#include <memory>

#include "framework/DrawMode.h"
#include "framework/QuarloGameComponent.h"

namespace game::ui {

class MainMenu;

// The main menu's prompt to review the game, offered at every fifth win.
class ReviewPopup : public framework::QuarloGameComponent {
public:
    explicit ReviewPopup(framework::QuarloGame& game);

    int OKAY_BUTTON = 0;
    int STAR_BUTTON = 1;
    int CLOSE_BUTTON = 2;

    void Initialize() override;
    void Draw(const platform::GameTime& gameTime) override;
    void ButtonSelected(int button) override;
    void OnBackButton() override;

    // The component registered as "mainMenu".
    MainMenu* Menu() const;

private:
    std::shared_ptr<framework::DrawMode> mainDraw;
};

} // namespace game::ui
