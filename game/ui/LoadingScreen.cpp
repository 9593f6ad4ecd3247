/*
 * Draws the title texture on a 480 by 800 layout that has no buttons of its own.
 */
#include "game/ui/LoadingScreen.h"

#include "framework/AssetHelper.h"
#include "framework/QuarloSpriteBatch.h"
#include "platform/graphics/Texture2D.h"

namespace game::ui {

LoadingScreen::LoadingScreen(framework::QuarloGame& game)
    : QuarloGameComponent(game), portraitDraw(std::make_shared<framework::DrawMode>(480, 800))
{
}

void LoadingScreen::Initialize()
{
    QuarloGameComponent::Initialize();
    InitializeDrawMode(portraitDraw);
}

void LoadingScreen::Draw(const platform::GameTime&)
{
    // The texture pointer is dereferenced, so a frame drawn before the title is available skips
    // it.
    if (framework::AssetHelper::Contains("title")) {
        const platform::Texture2D& title = *framework::AssetHelper::GetTexture("title");
        // Half the texture's size as origin puts its middle at (240, 400), whatever the picture's
        // dimensions.
        batch->platform::SpriteBatch::Draw(title, {240, 400}, std::nullopt, platform::Color::White(), 0,
                                           {title.Width() / 2.0f, title.Height() / 2.0f}, 0.8f,
                                           platform::SpriteEffects::None, 1);
    }
    DrawAllButtons();
}

} // namespace game::ui
