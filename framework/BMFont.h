#pragma once
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/graphics/GraphicsDevice.h"
#include "platform/system/Math.h"
#include "platform/graphics/Texture2D.h"

namespace platform {
class SpriteBatch;
}

namespace framework {

// A font descriptor that cannot be read: names the source and the line.
class FontFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A bitmap font read from a text descriptor ("common", "char" and "kerning"
// lines of key=value tokens) with one page texture.
class BMFont {
public:
    struct BMChar {
        char16_t Id = 0;
        platform::Rectangle Rect;
        int XOffset = 0;
        int YOffset = 0;
        int XAdvance = 0;
        int Page = 0;
        // Amount added when the keyed character follows this one.
        std::optional<std::unordered_map<char16_t, int>> Kernings;
    };

    // The user's two-letter language, looked up once.
    class CultureCache {
    public:
        static std::string GetCulture();
        static std::string CultureForFont;
    };

    BMFont();

    // Reads a descriptor; `sourceName` only names it in errors. Glyphs on a page
    // other than 0 are left out (the font has one page texture). The result has
    // no textures. Throws FontFormatError on a key without a value or a value
    // that is not a decimal integer.
    static std::shared_ptr<BMFont> LoadFont(std::istream& descriptor, const std::string& sourceName);
    static std::shared_ptr<BMFont> LoadFont(std::string_view descriptor, const std::string& sourceName);

    void SetFontTextures(std::vector<std::shared_ptr<platform::Texture2D>> textures);
    const std::vector<std::shared_ptr<platform::Texture2D>>& FontTextures() const { return fontTextures; }

    const std::unordered_map<char16_t, BMChar>& CharMap() const { return charMap; }

    // Width of one line of UTF-8 text and the line height; line breaks have no meaning.
    platform::Vector2 MeasureString(std::string_view text) const;

    // Queues one quad per glyph; a rotation turns each glyph about its own origin.
    void DrawString(platform::SpriteBatch& batch, std::string_view text, platform::Vector2 position,
                    platform::Color color, float rotation, platform::Vector2 origin, platform::Vector2 scale,
                    platform::SpriteEffects effect, float depth) const;

    // The culture adjustment of a layout box (identity with the defaults (0, 1)).
    static platform::Rectangle ModifyRectangleBasedOnOffset(const BMFont& font, platform::Rectangle rect);

    // X: vertical offset of layout boxes in design units; Y: their vertical scale.
    platform::Vector2 CultureYOffsetAndYScale{0, 1};
    float LineHeight = 0;
    float Base = 0;

private:
    friend class FontHelper;

    std::vector<std::shared_ptr<platform::Texture2D>> fontTextures;
    std::unordered_map<char16_t, BMChar> charMap;
    // FontHelper's global offset for this font, fixed at its first use.
    mutable std::optional<platform::Vector2> resolvedGlobalOffset;
};

} // namespace framework
