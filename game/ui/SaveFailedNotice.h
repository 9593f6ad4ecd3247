#pragma once
#include <memory>

#include "framework/DrawMode.h"
#include "framework/QuarloGameComponent.h"

namespace game::ui {

// A band across the top of the window, over every screen and dialog, that
// tells the player their progress is not being saved. It takes no input, so
// it never stands between the player and the game or a quit, and goes by
// itself after SHOWN_FOR_SECONDS.
class SaveFailedNotice : public framework::QuarloGameComponent {
public:
    static constexpr double SHOWN_FOR_SECONDS = 10;
    static constexpr const char* TEXT_KEY = "SaveFailed";
    // The band in design coordinates.
    static constexpr platform::Rectangle BAND{133, 16, 1100, 96};

    explicit SaveFailedNotice(framework::QuarloGame& game);

    void Initialize() override;
    // Shows it for SHOWN_FOR_SECONDS from now.
    void Show();
    void Update(const platform::GameTime& gameTime) override;
    void Draw(const platform::GameTime& gameTime) override;

private:
    std::shared_ptr<framework::DrawMode> mainDraw;
    double shownSeconds = 0;
};

} // namespace game::ui
