#pragma once
#include <memory>

#include "framework/DrawMode.h"
#include "framework/QuarloGameComponent.h"

namespace game::ui {

// Shown while the content loads: the title picture, centred on the background.
class LoadingScreen : public framework::QuarloGameComponent {
public:
    explicit LoadingScreen(framework::QuarloGame& game);

    void Initialize() override;
    void Draw(const platform::GameTime& gameTime) override;

private:
    std::shared_ptr<framework::DrawMode> portraitDraw;
};

} // namespace game::ui
