#pragma once
#include <memory>
#include <optional>
#include <string_view>

#include "platform/graphics/GraphicsDevice.h"
#include "platform/system/Math.h"

namespace platform {
class SpriteFont;
}

namespace framework {

class BMFont;
class GameButton;
class QuarloSpriteBatch;

// Everyday drawing shortcuts over a one-pixel white texture.
class GraphicsUtil {
public:
    explicit GraphicsUtil(platform::GraphicsDevice& device);

    void DrawRectangle(QuarloSpriteBatch& batch, platform::Rectangle rect, platform::Color color) const;
    // A band `width` units thick centred on the segment from start to end.
    void DrawLine(QuarloSpriteBatch& batch, platform::Point start, platform::Point end, platform::Color color,
                  int width) const;
    // A box with a one-unit border centred in the back buffer, the text centred
    // in the back buffer in white.
    void DrawSimpleMessage(QuarloSpriteBatch& batch, int width, int height, platform::Color borderColor,
                           platform::Color bodyColor, const platform::SpriteFont& font,
                           std::string_view text) const;

    // One button texture with its state looks: greyed when not enabled, the
    // pressed texture and a white overlay when selected, a lighter overlay on
    // hover. No caption.
    void DrawButton(QuarloSpriteBatch& batch, const GameButton& button, bool selected, bool enabled,
                    std::optional<platform::Color> baseColor, bool hover) const;
    // The texture's rectangle at the button's construction centre (Scale not applied).
    // Throws when the texture is not loaded.
    static platform::Rectangle GetButtonRect(const GameButton& button);

    const platform::Texture2D& Pixel() const { return *tex; }

private:
    platform::GraphicsDevice& device;
    std::shared_ptr<platform::Texture2D> tex;
};

} // namespace framework
