/*
 * Draws sprites and text under a transform that callers can move, scale, save and restore while
 * drawing. The transform and the clipping choice are handed over in Begin, so each operation that
 * changes them ends the running batch and begins another. Text calls for both font kinds meet in
 * shared templates that measure, align and shorten, then return to the DrawString overload of that
 * font. Wrapped text is laid out by WrappedText and drawn here piece by piece.
 */
#include "framework/QuarloSpriteBatch.h"

#include <stdexcept>

#include "framework/AssetHelper.h"
#include "framework/BMFont.h"
#include "framework/FontHelper.h"
#include "platform/system/Utf8.h"
#include "framework/WrappedText.h"
#include "platform/drawing/SpriteFont.h"

namespace framework {

using platform::Color;
using platform::Matrix;
using platform::Rectangle;
using platform::SpriteEffects;
using platform::Vector2;

// The two raster states differ in this flag; Begin picks one by isClipping.
QuarloSpriteBatch::QuarloSpriteBatch(platform::GraphicsDevice& device) : platform::SpriteBatch(device)
{
    scissorRaster.ScissorTestEnable = true;
}

// Reads transform and isClipping at this moment. A matrix given to SetTransform therefore takes
// effect at the next Begin, not within the running batch.
void QuarloSpriteBatch::Begin()
{
    platform::SpriteBatch::Begin(platform::SpriteSortMode::Deferred, platform::BlendState::AlphaBlend,
                                 isClipping ? scissorRaster : defaultRaster, transform);
}

void QuarloSpriteBatch::End()
{
    platform::SpriteBatch::End();
}

void QuarloSpriteBatch::Restart()
{
    End();
    Begin();
}

// Copies the transform only; clipping is not part of a saved context. Nothing is restarted, as the
// current transform stays the same.
void QuarloSpriteBatch::SaveContext()
{
    contextList.push_back(transform);
}

void QuarloSpriteBatch::RestoreContext()
{
    // Checked before End, so the batch is still begun when this throws.
    if (contextList.empty())
        throw std::logic_error("RestoreContext without a saved context");
    End();
    transform = contextList.back();
    contextList.pop_back();
    Begin();
}

void QuarloSpriteBatch::TranslateContext(Vector2 trans)
{
    End();
    // Vectors are rows here, so the left factor applies first. If the transform doubles, a
    // translation by 10 takes x = 1 to 11 and then to 22: the shift is in local units.
    transform = Matrix::CreateTranslation(trans.X, trans.Y, 0) * transform;
    Begin();
}

void QuarloSpriteBatch::ScaleContext(Vector2 scale)
{
    End();
    // With a current translation of 100, a scale of 2 takes x = 5 to 10 and then to 110, so
    // scaling is about the local origin.
    transform = Matrix::CreateScale(scale.X, scale.Y, 0) * transform;
    Begin();
}

void QuarloSpriteBatch::MatrixContext(const Matrix& matrix)
{
    End();
    // The reverse order of the two methods above: with a current translation of 100, a matrix that
    // doubles takes x = 5 to 105 and then to 210.
    transform = transform * matrix;
    Begin();
}

// Sets one scissor rectangle, replacing an earlier one and not intersecting with it. Clipping
// therefore does not nest, and one StopClipping ends it altogether.
void QuarloSpriteBatch::StartClipping(Rectangle baseRect)
{
    End();
    isClipping = true;
    const Matrix& m = transform;
    auto map = [&](float x, float y) {
        return Vector2{x * m.M11 + y * m.M21 + m.M41, x * m.M12 + y * m.M22 + m.M42};
    };
    // Only two opposite corners are mapped, which describes the whole area as long as the
    // transform just translates and scales by positive factors. Position and size are rounded
    // separately: x 11 and width 21 at scale 1.5 map to 16.5 and 48, giving left 17 and width 32.
    Vector2 p1 = map(float(baseRect.X), float(baseRect.Y));
    Vector2 p2 = map(float(baseRect.X + baseRect.Width), float(baseRect.Y + baseRect.Height));
    // 0.5 is added, then the value is truncated toward zero.
    Device().SetScissorRectangle(
        {int(p1.X + 0.5f), int(p1.Y + 0.5f), int(p2.X - p1.X + 0.5f), int(p2.Y - p1.Y + 0.5f)});
    Begin();
}

void QuarloSpriteBatch::StopClipping()
{
    End();
    isClipping = false;
    Begin();
}

void QuarloSpriteBatch::Draw(const std::string& texture2DPath, Vector2 pos, float scale)
{
    Draw(texture2DPath, pos, Vector2{scale, scale}, Color::White());
}

void QuarloSpriteBatch::Draw(const std::string& texture2DPath, Vector2 pos, Vector2 scale)
{
    Draw(texture2DPath, pos, scale, Color::White());
}

void QuarloSpriteBatch::Draw(const std::string& texture2DPath, Vector2 pos, float scale, Color color)
{
    Draw(texture2DPath, pos, Vector2{scale, scale}, color);
}

void QuarloSpriteBatch::Draw(const std::string& texture2DPath, Vector2 pos, Vector2 scale, Color color)
{
    platform::Texture2D* tex = AssetHelper::GetTexture(texture2DPath);
    if (tex == nullptr)
        throw std::invalid_argument("asset \"" + texture2DPath + "\" is not a texture");
    // The origin is in unscaled texture pixels, so the centre stays on pos at any scale. A texture
    // of 100 by 40 at scale 2 reaches 100 to either side of pos and 40 above and below.
    Vector2 origin{float(tex->Width()) / 2, float(tex->Height()) / 2};
    platform::SpriteBatch::Draw(*tex, pos, std::nullopt, color, 0, origin, scale, SpriteEffects::None, 0);
}

void QuarloSpriteBatch::DrawAssetCentered(const platform::Texture2D& asset, Vector2 position, Color color)
{
    Vector2 topLeft = position - Vector2{float(asset.Width()) / 2, float(asset.Height()) / 2};
    platform::SpriteBatch::Draw(asset, topLeft, color);
}

// The font's offset is added to the position, so callers pass the place they want without
// correcting for the font.
void QuarloSpriteBatch::DrawString(const BMFont& font, std::string_view text, Vector2 position, Color color)
{
    Vector2 o = FontHelper::GetGlobalFontOffset(font);
    font.DrawString(*this, text, position + o, color, 0, Vector2{}, Vector2::One(), SpriteEffects::None, 1);
}

void QuarloSpriteBatch::DrawString(const BMFont& font, std::string_view text, Vector2 position, Color color,
                                   float rotation, Vector2 origin, float scale, SpriteEffects effect,
                                   float depth)
{
    // The offset grows with the text to keep its proportion, but it is added to the position and
    // so does not turn with rotation.
    Vector2 o = FontHelper::GetGlobalFontOffset(font);
    font.DrawString(*this, text, position + o * scale, color, rotation, origin, Vector2{scale, scale}, effect,
                    depth);
}

void QuarloSpriteBatch::DrawString(const BMFont& font, std::string_view text, Vector2 position, Color color,
                                   float rotation, Vector2 origin, Vector2 scale, SpriteEffects effect,
                                   float depth)
{
    Vector2 o = FontHelper::GetGlobalFontOffset(font);
    font.DrawString(*this, text, position + o * scale, color, rotation, origin, scale, effect, depth);
}

namespace {

// Aligned and fitted text, the same for both kinds of font.
template <class Font>
void DrawAligned(QuarloSpriteBatch& batch, const Font& font, std::string_view text, Vector2 position,
                 Color color, float shareX, float shareY)
{
    // The shares say which part of the text's box lies on position: 0 the left or top edge, 0.5
    // the middle, 1 the right or bottom. Text of 80 by 20 at (100, 50) starts at (60, 40) for
    // shares of 0.5 and at (20, 50) for 1 and 0.
    Vector2 m = font.MeasureString(text);
    batch.DrawString(font, text, {position.X - m.X * shareX, position.Y - m.Y * shareY}, color);
}

// Shortens from the end, one character per round, until text and dots fit. It always drops at
// least one character, so it is meant for text already found too wide. If characters and dots are
// 10 wide each and the width is 75, ten characters become four plus the dots, 70 wide.
template <class Font> std::string Truncate(std::string_view str, int width, const Font& font)
{
    static constexpr std::string_view DOTS = "...";
    // Lengths are counted by the Utf8 helpers and not in bytes, as one character can take several
    // bytes.
    const size_t textLength = platform::Utf8Length(str);
    // Characters of the text kept in front of the dots.
    size_t kept = textLength;
    std::string s;
    do {
        // The dots alone may still be too wide; without this exit kept would wrap below zero.
        if (kept == 0)
            break; // only "..." is left
        --kept;
        // A text of four characters or fewer goes round just once, whatever the width: "abcd"
        // becomes "abc...".
        s = std::string(platform::Utf8Prefix(str, kept)) + std::string(DOTS);
    } while (textLength > 4 && font.MeasureString(s).X > float(width));
    // Happens for an empty input, where the loop breaks before s is built.
    if (s.empty())
        s = DOTS;
    return s;
}

template <class Font>
bool DrawFitted(QuarloSpriteBatch& batch, std::string_view str, Vector2 pos, FontMode mode, int width,
                Color color, std::span<Font* const> fonts)
{
    // An empty text draws nothing, fitting or not.
    if (str.empty())
        return false;
    // The order of fonts is the order of preference: the first that fits wins, and the last one
    // that is not null serves for the shortened text. Null entries are skipped.
    const Font* chosen = nullptr;
    const Font* last = nullptr;
    for (const Font* f : fonts) {
        if (f == nullptr)
            continue;
        last = f;
        // The comparison is strict, so text exactly as wide as the limit moves on to the next
        // font; Truncate, in contrast, accepts an equal width.
        if (f->MeasureString(str).X < float(width)) {
            chosen = f;
            break;
        }
    }
    // Without a usable font nothing is drawn, and the result is false as for text that was not
    // cut.
    if (last == nullptr)
        return false;
    bool truncated = chosen == nullptr;
    std::string s = truncated ? Truncate(str, width, *last) : std::string(str);
    const Font& font = truncated ? *last : *chosen;
    // Center centres on both axes, whereas the other two modes take pos.Y as the top edge.
    switch (mode) {
    case FontMode::LeftJustify:
        DrawAligned(batch, font, s, pos, color, 0, 0);
        break;
    case FontMode::Center:
        DrawAligned(batch, font, s, pos, color, 0.5f, 0.5f);
        break;
    case FontMode::RightJustify:
        DrawAligned(batch, font, s, pos, color, 1, 0);
        break;
    }
    return truncated;
}

} // namespace

void QuarloSpriteBatch::DrawCenteredString(const BMFont& font, std::string_view text, Vector2 position,
                                           Color color)
{
    DrawAligned(*this, font, text, position, color, 0.5f, 0.5f);
}

// Here position.Y is the top edge of the text.
void QuarloSpriteBatch::DrawXCenteredString(const BMFont& font, std::string_view text, Vector2 position,
                                            Color color)
{
    DrawAligned(*this, font, text, position, color, 0.5f, 0);
}

void QuarloSpriteBatch::DrawYCenteredString(const BMFont& font, std::string_view text, Vector2 position,
                                            Color color)
{
    DrawAligned(*this, font, text, position, color, 0, 0.5f);
}

// Here position is the top right corner of the text.
void QuarloSpriteBatch::DrawRightJustifiedString(const BMFont& font, std::string_view text, Vector2 position,
                                                 Color color)
{
    DrawAligned(*this, font, text, position, color, 1, 0);
}

// Does not test whether str fits as it stands; even then its last character gives way to the dots.
std::string QuarloSpriteBatch::TruncateToFit(std::string_view str, int width, const BMFont& font)
{
    return Truncate(str, width, font);
}

bool QuarloSpriteBatch::DrawFittedString(std::string_view str, Vector2 pos, FontMode mode, int width,
                                         Color color, std::span<BMFont* const> fonts)
{
    return DrawFitted(*this, str, pos, mode, width, color, fonts);
}

// ---- sprite fonts ----

void QuarloSpriteBatch::DrawString(const platform::SpriteFont& font, std::string_view text, Vector2 position,
                                   Color color)
{
    // No global offset is added here, unlike for bitmap fonts, and the depth passed on is 0
    // instead of 1.
    font.DrawString(*this, text, position, color, 0, Vector2{}, Vector2::One(), SpriteEffects::None, 0);
}

void QuarloSpriteBatch::DrawString(const platform::SpriteFont& font, std::string_view text, Vector2 position,
                                   Color color, float rotation, Vector2 origin, float scale,
                                   SpriteEffects effect, float depth)
{
    font.DrawString(*this, text, position, color, rotation, origin, Vector2{scale, scale}, effect, depth);
}

void QuarloSpriteBatch::DrawCenteredString(const platform::SpriteFont& font, std::string_view text,
                                           Vector2 position, Color color)
{
    DrawAligned(*this, font, text, position, color, 0.5f, 0.5f);
}

void QuarloSpriteBatch::DrawXCenteredString(const platform::SpriteFont& font, std::string_view text,
                                            Vector2 position, Color color)
{
    DrawAligned(*this, font, text, position, color, 0.5f, 0);
}

void QuarloSpriteBatch::DrawYCenteredString(const platform::SpriteFont& font, std::string_view text,
                                            Vector2 position, Color color)
{
    DrawAligned(*this, font, text, position, color, 0, 0.5f);
}

void QuarloSpriteBatch::DrawRightJustifiedString(const platform::SpriteFont& font, std::string_view text,
                                                 Vector2 position, Color color)
{
    DrawAligned(*this, font, text, position, color, 1, 0);
}

std::string QuarloSpriteBatch::TruncateToFit(std::string_view str, int width,
                                             const platform::SpriteFont& font)
{
    return Truncate(str, width, font);
}

bool QuarloSpriteBatch::DrawFittedString(std::string_view str, Vector2 pos, FontMode mode, int width,
                                         Color color, std::span<platform::SpriteFont* const> fonts)
{
    return DrawFitted(*this, str, pos, mode, width, color, fonts);
}

std::vector<std::string> QuarloSpriteBatch::WrapText(std::string_view text, int width, const BMFont& font,
                                                     float scale)
{
    return WrappedText::WrapText(text, width, font, scale);
}

float QuarloSpriteBatch::getScale(std::string_view str, Rectangle rect, bool multiline, const BMFont& font)
{
    return WrappedText::GetScale(str, rect, multiline, font);
}

void QuarloSpriteBatch::DrawWrappedString(std::string_view str, Rectangle rectOriginal, FontMode hAlign,
                                          VerticalAlign vAlign, Color color, bool multiline,
                                          std::span<BMFont* const> fonts)
{
    // Each piece brings its own font, position, colour and scale. Passing the scale to DrawString
    // lets the font's offset shrink or grow with the piece.
    for (const auto& p : WrappedText::Layout(str, rectOriginal, hAlign, vAlign, color, multiline, fonts))
        DrawString(*p.Font, p.Text, p.Position, p.Color, 0, Vector2{}, p.Scale, SpriteEffects::None, 1);
}

// All items are laid out in a single call with one font, and then drawn like the pieces above.
void QuarloSpriteBatch::DrawWrappedString(const BMFont* font, std::span<const WrappedTextCall> callItems)
{
    for (const auto& p : WrappedText::LayoutGroup(font, callItems))
        DrawString(*p.Font, p.Text, p.Position, p.Color, 0, Vector2{}, p.Scale, SpriteEffects::None, 1);
}

} // namespace framework
