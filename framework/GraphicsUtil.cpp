#include "framework/GraphicsUtil.h"

#include <cmath>
#include <numbers>

#include "framework/BMFont.h"
#include "framework/QuarloSpriteBatch.h"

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
    float offsetX = std::floor(-std::sin(angle) * half + 0.5f);
    float offsetY = std::floor(std::cos(angle) * half + 0.5f);
    Vector2 corner{float(start.X) + offsetX, float(start.Y) + offsetY};
    batch.Draw(*tex, corner, std::nullopt, color, angle - std::numbers::pi_v<float> / 2, Vector2{},
               Vector2{float(width), float(int(length + 0.5f))}, platform::SpriteEffects::None, 0);
}

void GraphicsUtil::DrawSimpleMessage(QuarloSpriteBatch& batch, int width, int height, Color borderColor,
                                     Color bodyColor, const BMFont& font, std::string_view text) const
{
    int w = device.BackBufferWidth();
    int h = device.BackBufferHeight();
    DrawRectangle(batch, {(w - width - 2) / 2, (h - height - 2) / 2, width + 2, height + 2}, borderColor);
    DrawRectangle(batch, {(w - width) / 2, (h - height) / 2, width, height}, bodyColor);
    Vector2 m = font.MeasureString(text);
    batch.DrawString(font, text, {(float(w) - m.X) * 0.5f, (float(h) - m.Y) * 0.5f}, Color::White());
}

} // namespace framework
