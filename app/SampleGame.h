#pragma once
#include <memory>

#include "framework/QuarloGame.h"

namespace framework {
class BMFont;
}

namespace app {

// A one-screen game: the table background and the game's title.
class SampleGame : public framework::QuarloGame {
public:
    explicit SampleGame(platform::GameServices& services);
    ~SampleGame() override;

    // One screen and no asset list: the framework's loading sequence is skipped.
    void Initialize() override;
    void Update(const platform::GameTime& gameTime) override;
    void Draw(const platform::GameTime& gameTime) override;
    int FramesDrawn() const { return framesDrawn; }

private:
    std::shared_ptr<platform::Texture2D> background;
    std::shared_ptr<framework::BMFont> titleFont;
    bool loaded = false;
    int framesDrawn = 0;
};

} // namespace app
