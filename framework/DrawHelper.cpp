/*
 * Resolves asset keys to textures and fonts, computes integer rectangles and hands the result to
 * the sprite batch. Nothing is kept between calls. The overloads funnel into a few core versions:
 * centred rectangles end in the four-float CenterRect, and scaled drawing ends in the Texture2D
 * version of DrawAssetCentered.
 */
#include "framework/DrawHelper.h"

#include <stdexcept>

#include "framework/AssetHelper.h"
#include "framework/BMFont.h"
#include "framework/DrawMode.h"
#include "framework/QuarloSpriteBatch.h"

namespace framework {

using platform::Color;
using platform::Rectangle;
using platform::Vector2;

namespace {
// Turns a null lookup into an exception naming the key, so callers can use the reference without a
// check.
const platform::Texture2D& TextureOf(const std::string& key)
{
    platform::Texture2D* tex = AssetHelper::GetTexture(key);
    if (tex == nullptr)
        throw std::invalid_argument("asset \"" + key + "\" is not a texture");
    return *tex;
}
} // namespace

void DrawHelper::DrawAssetCentered(QuarloSpriteBatch& batch, const std::string& texture, Vector2 position)
{
    DrawAssetCentered(batch, texture, position, Color::White());
}

void DrawHelper::DrawAssetCentered(QuarloSpriteBatch& batch, const std::string& texture, Vector2 position,
                                   Color color)
{
    // Without a scale the batch does the centring itself; the scaled overloads go through
    // CenterRect and a destination rectangle instead.
    batch.DrawAssetCentered(TextureOf(texture), position, color);
}

void DrawHelper::DrawAssetCentered(QuarloSpriteBatch& batch, const std::string& asset, Vector2 position,
                                   float scale)
{
    DrawAssetCentered(batch, TextureOf(asset), position, scale, Color::White());
}

void DrawHelper::DrawAssetCentered(QuarloSpriteBatch& batch, const platform::Texture2D& texture,
                                   Vector2 position, float scale, Color color)
{
    // A 101 wide texture at scale 0.5 centred on x = 100 is 50.5 wide: the left edge 74.75 becomes
    // 74 and the width 50.
    Rectangle dest = CenterRect(position, float(texture.Width()) * scale, float(texture.Height()) * scale);
    batch.Draw(texture, dest, std::nullopt, color);
}

Rectangle DrawHelper::CenterRect(float centerX, float centerY, float width, float height)
{
    // Corner and size are truncated separately, and toward zero, so negative corners move right:
    // centre 0 with width 5 gives X = -2, not -3.
    return {int(centerX - width / 2), int(centerY - height / 2), int(width), int(height)};
}

Rectangle DrawHelper::CenterRect(Vector2 center, float width, float height)
{
    return CenterRect(center.X, center.Y, width, height);
}

Rectangle DrawHelper::CenterRect(Vector2 center, Vector2 size)
{
    return CenterRect(center.X, center.Y, size.X, size.Y);
}

Rectangle DrawHelper::CenterRect(Vector2 center, const platform::Texture2D& texture)
{
    return CenterRect(center.X, center.Y, float(texture.Width()), float(texture.Height()));
}

Rectangle DrawHelper::CenterRect(Vector2 center, const std::string& asset)
{
    return CenterRect(center, TextureOf(asset));
}

Rectangle DrawHelper::Rect(float x, float y, float width, float height)
{
    return {int(x), int(y), int(width), int(height)};
}

Rectangle DrawHelper::Rect(Vector2 topLeft, Vector2 bottomRight)
{
    // The size is truncated from the exact difference, so the right edge may fall short: x from
    // 1.5 to 4 gives X = 1 and width 2, ending at 3.
    Vector2 size = bottomRight - topLeft;
    return {int(topLeft.X), int(topLeft.Y), int(size.X), int(size.Y)};
}

Vector2 DrawHelper::TopLeft(Rectangle rect)
{
    return {float(rect.X), float(rect.Y)};
}

Vector2 DrawHelper::BottomRight(Rectangle rect)
{
    // This is the exclusive edge: X = 10 with width 5 gives 15, one past the last covered unit.
    return {float(rect.X + rect.Width), float(rect.Y + rect.Height)};
}

Rectangle DrawHelper::Offseted(Rectangle rect, Vector2 offset)
{
    // The sum is truncated, not the offset: X = 10 moved by -0.5 gives 9. The size is unchanged.
    return {int(float(rect.X) + offset.X), int(float(rect.Y) + offset.Y), rect.Width, rect.Height};
}

Rectangle DrawHelper::Shrink(Rectangle rect, int value)
{
    // An odd value takes the extra unit from the right and bottom: 5 removes 2 on the left and 3
    // on the right.
    return {rect.X + value / 2, rect.Y + value / 2, rect.Width - value, rect.Height - value};
}

Rectangle DrawHelper::Bounds(const DrawMode& drawMode)
{
    // Dividing by the scale turns the translation into design units, so neither scale may be zero.
    // With Translate.X = 100, Scale.X = 0.5 and BaseWidth = 800, px is 200, X is -201 and the
    // width 1202, so the right edge is 1001.
    float px = drawMode.Translate.X / drawMode.Scale.X;
    float py = drawMode.Translate.Y / drawMode.Scale.Y;
    return {int(-1 - px), int(-1 - py), int(float(drawMode.BaseWidth) + 2 * px + 2),
            int(float(drawMode.BaseHeight) + 2 * py + 2)};
}

WrappedTextCall DrawHelper::CreateWrappedString(std::optional<std::string> text, Rectangle rect,
                                                bool multiline, FontMode fontMode, std::optional<Color> color)
{
    // An absent text is passed on as absent, not replaced by an empty string.
    return WrappedTextCall(std::move(text), rect, fontMode, VerticalAlign::Center,
                           color.value_or(Color::White()), multiline);
}

void DrawHelper::DrawWrappedString(QuarloSpriteBatch& batch, const std::string& font,
                                   std::span<const WrappedTextCall> texts)
{
    batch.DrawWrappedString(AssetHelper::GetBMFont(font), texts);
}

void DrawHelper::DrawWrappedString(QuarloSpriteBatch& batch, std::string_view text, Rectangle rect,
                                   const std::string& font, bool multiline, FontMode fontMode,
                                   std::optional<Color> color)
{
    // The batch call takes a list of fonts here, so the single font is wrapped in an array that
    // lives just for this call.
    BMFont* fonts[] = {AssetHelper::GetBMFont(font)};
    batch.DrawWrappedString(text, rect, fontMode, VerticalAlign::Center, color.value_or(Color::White()),
                            multiline, fonts);
}

} // namespace framework
