/*
 * Loads fonts and textures by key on demand and answers measuring and drawing calls with them.
 * Measure, LineHeight, Baseline and Draw get their font through Font, so whichever call first
 * names a key pays for the load. Failures are cached as null, and the callers turn a null font
 * into zero sizes or no drawing.
 */
#include "framework/BMFontOverlayText.h"

#include "framework/BMFont.h"
#include "platform/system/Utf8.h"
#include "platform/drawing/ContentManager.h"

#include <iostream>

namespace framework {

BMFontOverlayText::BMFontOverlayText(platform::ContentManager& content) : content(content) {}

BMFontOverlayText::~BMFontOverlayText() = default;

const BMFont* BMFontOverlayText::Font(const std::string& key)
{
    auto it = fonts.find(key);
    if (it != fonts.end())
        return it->second.get();
    std::shared_ptr<BMFont> font;
    try {
        // One key names both assets: "fonts/segoeui22" reads the descriptor "fonts/segoeui22.fnt"
        // and the texture "fonts/segoeui22".
        font = BMFont::LoadFont(content.ReadAllText(key + ".fnt"), key + ".fnt");
        font->SetFontTextures({content.LoadTexture(key)});
    } catch (const std::exception& e) {
        std::cerr << "overlay text: cannot load font " << key << ": " << e.what() << "\n";
        // The descriptor may have loaded before the texture threw, so the half-built font is
        // dropped and the key counts as failed.
        font.reset();
    }
    // Stored even when null, so a failed key is neither retried nor logged again. The map's share
    // also keeps the returned raw pointer valid.
    fonts[key] = font;
    return font.get();
}

std::shared_ptr<platform::Texture2D> BMFontOverlayText::Image(const std::string& key)
{
    auto it = images.find(key);
    if (it != images.end())
        return it->second;
    std::shared_ptr<platform::Texture2D> texture;
    try {
        texture = content.LoadTexture(key);
    } catch (const std::exception& e) {
        std::cerr << "overlay text: cannot load texture " << key << ": " << e.what() << "\n";
    }
    images[key] = texture;
    return texture;
}

platform::Vector2 BMFontOverlayText::Measure(const std::string& font, std::string_view text)
{
    const BMFont* f = Font(font);
    if (!f)
        return {};
    // MeasureString pads by the first glyph's offset on both sides; layout wants
    // the advance, so words placed side by side are spaced evenly.
    platform::Vector2 size = f->MeasureString(text);
    // Only the first UTF-16 unit corrects the width: with a measured width of 50 and an XOffset of
    // 3, the result is 44.
    bool first = true;
    platform::ForEachUtf16Unit(platform::Utf8Prefix(text, 1), [&](char16_t unit) {
        if (!first)
            return;
        first = false;
        auto it = f->CharMap().find(unit);
        if (it != f->CharMap().end())
            size.X -= 2.0f * it->second.XOffset;
    });
    return size;
}

float BMFontOverlayText::LineHeight(const std::string& font)
{
    const BMFont* f = Font(font);
    return f ? f->LineHeight : 0.0f;
}

float BMFontOverlayText::Baseline(const std::string& font)
{
    const BMFont* f = Font(font);
    return f ? f->Base : 0.0f;
}

void BMFontOverlayText::Draw(platform::SpriteBatch& batch, const std::string& font, std::string_view text,
                             platform::Vector2 position, platform::Color color, float scale)
{
    const BMFont* f = Font(font);
    if (!f || text.empty())
        return;
    f->DrawString(batch, text, position, color, 0.0f, {0, 0}, {scale, scale}, platform::SpriteEffects::None,
                  0.0f);
}

} // namespace framework
