#pragma once
#include <functional>
#include <memory>

#include "framework/DrawMode.h"
#include "framework/QuarloGameComponent.h"

namespace framework {
class InputDialog;
}

namespace game::ui {

// The board's dialog at the end of every round: per seat the name, the round's
// points, the round winner's bonus, the game total and the tiles left in the
// hand. CONTINUE deals the next round, or returns to the main menu when the
// game is over; a tap on a name renames that seat.
class GameOverDialog : public framework::QuarloGameComponent {
public:
    static constexpr int CONTINUE_BUTTON = 0;
    static constexpr int NAME_BUTTON_1 = 1;
    static constexpr int NAME_BUTTON_2 = 2;
    static constexpr int NAME_BUTTON_3 = 3;
    static constexpr int NAME_BUTTON_4 = 4;

    // Draws one tile face: top and bottom values, centre, scale, rotation, tint.
    using DominoDrawer = std::function<void(int top, int bottom, platform::Vector2 centre, float scale,
                                            float rotation, platform::Color color)>;

    GameOverDialog(framework::QuarloGame& game, DominoDrawer drawDomino);
    ~GameOverDialog() override;

    void Initialize() override;
    void Draw(const platform::GameTime& gameTime) override;
    void ButtonSelected(int button) override;
    framework::GameButtonState GetButtonState(int button) override;
    void OnBackButton() override;

    void RenamePlayer();
    framework::InputDialog* RenameDialog() const { return renameInputDialog.get(); }

private:
    void OnRenameAccepted();
    void OnRenameRejected();
    // The seat's name as the settings hold it (the player's own when missing).
    std::string SeatName(size_t seat) const;
    int PlayerCount() const;

    std::shared_ptr<framework::DrawMode> portraitDraw;
    DominoDrawer drawDomino;
    std::shared_ptr<framework::InputDialog> renameInputDialog;
    int renameIndex = 0;
    int renameAcceptedId = 0, renameRejectedId = 0;
};

} // namespace game::ui
