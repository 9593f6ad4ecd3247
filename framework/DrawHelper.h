#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/WrappedTextCall.h"
#include "platform/system/Math.h"

namespace platform {
class Texture2D;
}

namespace framework {

class DrawMode;
class QuarloSpriteBatch;

// Stateless drawing shortcuts: textures by asset key centred on a point,
// rectangle arithmetic in design coordinates (floats truncate toward zero),
// and wrapped text by font key.
class DrawHelper {
public:
    static void DrawAssetCentered(QuarloSpriteBatch& batch, const std::string& texture,
                                  platform::Vector2 position);
    static void DrawAssetCentered(QuarloSpriteBatch& batch, const std::string& texture,
                                  platform::Vector2 position, platform::Color color);
    // Stretched over CenterRect(position, width * scale, height * scale).
    static void DrawAssetCentered(QuarloSpriteBatch& batch, const std::string& asset,
                                  platform::Vector2 position, float scale);
    static void DrawAssetCentered(QuarloSpriteBatch& batch, const platform::Texture2D& texture,
                                  platform::Vector2 position, float scale, platform::Color color);

    static platform::Rectangle CenterRect(float centerX, float centerY, float width, float height);
    static platform::Rectangle CenterRect(platform::Vector2 center, float width, float height);
    static platform::Rectangle CenterRect(platform::Vector2 center, platform::Vector2 size);
    static platform::Rectangle CenterRect(platform::Vector2 center, const platform::Texture2D& texture);
    static platform::Rectangle CenterRect(platform::Vector2 center, const std::string& asset);
    static platform::Rectangle Rect(float x, float y, float width, float height);
    static platform::Rectangle Rect(platform::Vector2 topLeft, platform::Vector2 bottomRight);
    static platform::Vector2 TopLeft(platform::Rectangle rect);
    static platform::Vector2 BottomRight(platform::Rectangle rect);
    static platform::Rectangle Offseted(platform::Rectangle rect, platform::Vector2 offset);
    // Corner moved by value / 2, size shrunk by value.
    static platform::Rectangle Shrink(platform::Rectangle rect, int value);
    // The whole window in the mode's design coordinates, one unit to spare on every side.
    static platform::Rectangle Bounds(const DrawMode& drawMode);

    // Centred vertically; white when no colour is given.
    static WrappedTextCall CreateWrappedString(std::optional<std::string> text, platform::Rectangle rect,
                                               bool multiline, FontMode fontMode,
                                               std::optional<platform::Color> color = std::nullopt);
    // The texts at one common scale in the bitmap font of key `font`.
    static void DrawWrappedString(QuarloSpriteBatch& batch, const std::string& font,
                                  std::span<const WrappedTextCall> texts);
    static void DrawWrappedString(QuarloSpriteBatch& batch, std::string_view text, platform::Rectangle rect,
                                  const std::string& font, bool multiline, FontMode fontMode,
                                  std::optional<platform::Color> color = std::nullopt);
};

} // namespace framework
