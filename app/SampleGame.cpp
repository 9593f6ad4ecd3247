/*
 * Draws a background and a centred title, loading both on the first draw rather than through the
 * framework's asset loading. Initialize and Update go straight to the platform base class, past
 * QuarloGame. Missing assets don't stop the screen: each draw tests what it has and at least
 * clears to the main colour.
 */
#include "app/SampleGame.h"

#include "BuildConfig.h"
#include "app/GameFactory.h"
#include "framework/BMFont.h"
#include "platform/SpriteBatch.h"

#include <iostream>

namespace app {

SampleGame::SampleGame(platform::GameServices& services)
    : QuarloGame(services, config::GAME_NAME, ORIENTATION_LANDSCAPE_LEFT | ORIENTATION_LANDSCAPE_RIGHT,
                 platform::Color(29, 42, 101), platform::Color(215, 160, 75), false)
{
}

SampleGame::~SampleGame() = default;

void SampleGame::Initialize()
{
    platform::Game::Initialize();
}

void SampleGame::Update(const platform::GameTime& gameTime)
{
    platform::Game::Update(gameTime);
}

void SampleGame::Draw(const platform::GameTime&)
{
    if (!loaded) {
        // Set before loading, so a failure is logged once and not retried every frame. The
        // background comes first: if it throws, the font is not attempted; if the font file
        // throws, the background still shows.
        loaded = true;
        try {
            background = Content().LoadTexture("background0");
            titleFont = framework::BMFont::LoadFont(Content().ReadAllText("fonts/calibribold40.fnt"),
                                                    "calibribold40");
            titleFont->SetFontTextures({Content().LoadTexture("fonts/calibribold40")});
        } catch (const std::exception& e) {
            std::cerr << "sample screen: " << e.what() << "\n";
        }
    }
    Graphics().Clear(MAIN_COLOR);
    platform::SpriteBatch batch(Graphics());
    batch.Begin();
    const int w = Graphics().BackBufferWidth(), h = Graphics().BackBufferHeight();
    if (background)
        batch.Draw(*background, platform::Rectangle{0, 0, w, h}, std::nullopt, platform::Color::White());
    if (titleFont) {
        const std::string title = config::GAME_NAME;
        platform::Vector2 size = titleFont->MeasureString(title);
        // Centred across, and around a third of the height: a 300x40 title on 1366x768 starts at
        // (533, 236).
        titleFont->DrawString(batch, title, {(w - size.X) / 2.0f, h / 3.0f - size.Y / 2.0f},
                              platform::Color::White(), 0.0f, {0, 0}, {1, 1}, platform::SpriteEffects::None,
                              0.0f);
    }
    batch.End();
    ++framesDrawn;
}

GameFactory SampleGameFactory()
{
    return [](platform::GameServices& services) -> std::unique_ptr<platform::Game> {
        return std::make_unique<SampleGame>(services);
    };
}

} // namespace app
