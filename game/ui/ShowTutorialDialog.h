#pragma once
#include <memory>
#include <string>

#include "framework/DrawMode.h"
#include "framework/QuarloGameComponent.h"

namespace game::ui {

// Asked at the first start of each variant: learn it with the tutorial?
// Either answer starts the game.
class ShowTutorialDialog : public framework::QuarloGameComponent {
public:
    static constexpr int YES_BUTTON = 0;
    static constexpr int NO_BUTTON = 1;
    static constexpr int MAIN_BUTTON_GROUP_ID = 666;

    explicit ShowTutorialDialog(framework::QuarloGame& game);

    void Initialize() override;
    void Draw(const platform::GameTime& gameTime) override;
    void ButtonSelected(int button) override;
    void OnBackButton() override;

    // The "LearnToPlay" text with the variant's name in place of {0}.
    std::string QuestionText() const;

private:
    std::shared_ptr<framework::DrawMode> portraitDraw;
};

} // namespace game::ui
