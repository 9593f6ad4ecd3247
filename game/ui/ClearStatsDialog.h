#pragma once
#include <memory>

#include "framework/DrawMode.h"
#include "framework/QuarloGameComponent.h"

namespace game::ui {

// The main menu's question whether to set the statistics back to zero.
class ClearStatsDialog : public framework::QuarloGameComponent {
public:
    static constexpr int YES_BUTTOON = 0;
    static constexpr int NO_BUTTON = 1;
    static constexpr int MAIN_BUTTON_GROUP_ID = 666;

    explicit ClearStatsDialog(framework::QuarloGame& game);

    void Initialize() override;
    void Draw(const platform::GameTime& gameTime) override;
    void ButtonSelected(int button) override;
    void OnBackButton() override;

    // The YES and NO buttons of the menus' yes/no questions.
    static std::vector<std::shared_ptr<framework::GameButton>> YesNoButtons();

private:
    std::shared_ptr<framework::DrawMode> portraitDraw;
};

} // namespace game::ui
