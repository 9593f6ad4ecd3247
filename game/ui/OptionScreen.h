#pragma once
#include <memory>

#include "framework/DrawMode.h"
#include "framework/QuarloGameComponent.h"

namespace game::ui {

// Tile style and table background; a frame marks each current choice.
class OptionScreen : public framework::QuarloGameComponent {
public:
    static constexpr int DOMINO_1 = 0;
    static constexpr int DOMINO_2 = 1;
    static constexpr int DOMINO_3 = 2;
    static constexpr int DOMINO_4 = 3;
    static constexpr int DOMINO_5 = 4;
    static constexpr int BACKGROUND_1 = 5;
    static constexpr int BACKGROUND_2 = 6;
    static constexpr int BACKGROUND_3 = 7;
    static constexpr int BACK_BUTTON = 8;

    explicit OptionScreen(framework::QuarloGame& game);

    void Initialize() override;
    void Draw(const platform::GameTime& gameTime) override;
    void OnVisibleChanged() override;
    void ButtonSelected(int button) override;
    void OnBackButton() override;

    // The stored choices brought into range (a settings file is outside input).
    static int DominoStyle();
    static int BackgroundStyle();

private:
    std::shared_ptr<framework::DrawMode> portraitDraw;
};

} // namespace game::ui
