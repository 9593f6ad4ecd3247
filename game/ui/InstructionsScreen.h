#pragma once
#include <memory>

#include "framework/DrawMode.h"
#include "framework/QuarloGameComponent.h"
#include "game/model/VelmoraGameType.h"

namespace game::ui {

// Opens the rules page over the game and closes it again: the page is the
// platform's viewer, this dialog only keeps the close button in the strip the
// page leaves free at the left.
class InstructionsScreen : public framework::QuarloGameComponent {
public:
    static constexpr int CLOSE_BUTTON = 0;
    static constexpr int MARGIN = 60;

    explicit InstructionsScreen(framework::QuarloGame& game);

    // The variant whose page is shown when GameTypeInstructions is set.
    game::model::VelmoraGameType GameType = game::model::VelmoraGameType::Muggins;
    bool GameTypeInstructions = false;

    void Initialize() override;
    void Draw(const platform::GameTime& gameTime) override;
    void OnResize() override;
    void ButtonSelected(int button) override;
    void OnBackButton() override;

    // "muggins", "block", "draw", or empty for another value.
    static const char* PageName(game::model::VelmoraGameType type);

private:
    std::shared_ptr<framework::DrawMode> mainDraw;
};

} // namespace game::ui
