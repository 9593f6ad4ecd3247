/*
 * Draws rectangles, lines, message boxes and button textures into a batch the caller has already
 * begun. Plain shapes stretch one white pixel, created once in the constructor, and get their
 * colour from the tint. Buttons look up their texture by key on each draw, so a changed key shows
 * at the next one.
 */
#include "framework/GraphicsUtil.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "framework/AssetHelper.h"
#include "framework/BMFont.h"
#include "framework/GameButton.h"
#include "framework/QuarloSpriteBatch.h"
#include "platform/drawing/SpriteFont.h"
#include "platform/graphics/Texture2D.h"

namespace framework {

using platform::Color;
using platform::Rectangle;
using platform::Vector2;

GraphicsUtil::GraphicsUtil(platform::GraphicsDevice& device)
    : device(device), tex(device.CreateTexture(1, 1, {Color::White().PackedValue()}, "framework/pixel"))
{
}

void GraphicsUtil::DrawRectangle(QuarloSpriteBatch& batch, Rectangle rect, Color color) const
{
    batch.Draw(*tex, rect, std::nullopt, color);
}

void GraphicsUtil::DrawLine(QuarloSpriteBatch& batch, platform::Point start, platform::Point end, Color color,
                            int width) const
{
    float dx = float(end.X - start.X);
    float dy = float(end.Y - start.Y);
    float length = std::sqrt(dx * dx + dy * dy);
    float angle = std::atan2(dy, dx);
    // The band's long side runs along local y; its top-left corner sits half
    // the width to the side of start, so the band is centred on the segment.
    // Rounded half up (not truncated toward zero), so a band going up or left
    // is centred as exactly as one going down or right.
    float half = float(width) / 2;
    // For a line from (10, 10) to (20, 10) with width 4 the angle is 0 and the offset (0, 2), so
    // the corner is (10, 12). Turned by minus 90 degrees, the band covers y from 8 to 12.
    float offsetX = std::floor(-std::sin(angle) * half + 0.5f);
    float offsetY = std::floor(std::cos(angle) * half + 0.5f);
    Vector2 corner{float(start.X) + offsetX, float(start.Y) + offsetY};
    batch.Draw(*tex, corner, std::nullopt, color, angle - std::numbers::pi_v<float> / 2, Vector2{},
               Vector2{float(width), float(int(length + 0.5f))}, platform::SpriteEffects::None, 0);
}

void GraphicsUtil::DrawSimpleMessage(QuarloSpriteBatch& batch, int width, int height, Color borderColor,
                                     Color bodyColor, const platform::SpriteFont& font,
                                     std::string_view text) const
{
    int w = device.BackBufferWidth();
    int h = device.BackBufferHeight();
    // The border is a filled box drawn first, and the body covers all but its outermost unit. A
    // 200x100 box in an 800x600 back buffer puts the border at (299, 249) and the body at (300,
    // 250).
    DrawRectangle(batch, {(w - width - 2) / 2, (h - height - 2) / 2, width + 2, height + 2}, borderColor);
    DrawRectangle(batch, {(w - width) / 2, (h - height) / 2, width, height}, bodyColor);
    Vector2 m = font.MeasureString(text);
    batch.DrawString(font, text, {(float(w) - m.X) * 0.5f, (float(h) - m.Y) * 0.5f}, Color::White());
}

void GraphicsUtil::DrawButton(QuarloSpriteBatch& batch, const GameButton& button, bool selected, bool enabled,
                              std::optional<Color> baseColor, bool hover) const
{
    // The disabled grey replaces baseColor instead of mixing with it.
    Color color = enabled ? baseColor.value_or(Color::White()) : Color(100, 100, 100, 255);
    const std::string& key =
        selected && !button.PressedButtonTex.empty() ? button.PressedButtonTex : button.ButtonTex;
    const platform::Texture2D* texture = AssetHelper::GetTexture(key);
    if (!texture)
        return;
    Vector2 origin(float(texture->Width() / 2), float(texture->Height() / 2));
    auto draw = [&](Color c) {
        batch.platform::SpriteBatch::Draw(*texture, button.Center, std::nullopt, c, 0, origin, button.Scale,
                                          platform::SpriteEffects::None, 0);
    };
    draw(color);
    // The overlay is the same texture drawn again, translucent. Selection wins over hover and also
    // shows on a disabled button; hover does not.
    if (selected)
        draw(Color(255, 255, 255, 135));
    else if (hover && enabled)
        draw(Color(255, 255, 255, 200));
}

Rectangle GraphicsUtil::GetButtonRect(const GameButton& button)
{
    const platform::Texture2D* texture = AssetHelper::GetTexture(button.ButtonTex);
    if (!texture)
        throw std::runtime_error("button texture is not loaded: " + button.ButtonTex);
    // Based on OrigCenter, so moving the button through Center does not change this rectangle.
    // Fractions are cut off: a centre x of 100.7 and a width of 51 give 100 - 25 = 75.
    return {int(button.OrigCenter.X) - texture->Width() / 2, int(button.OrigCenter.Y) - texture->Height() / 2,
            texture->Width(), texture->Height()};
}

} // namespace framework
