#pragma once
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/system/Math.h"
#include "platform/drawing/SpriteBatch.h"

namespace platform {

class Texture2D;

class SpriteFontFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A font baked into one glyph sheet with its metrics ("<key>.spritefont"
// beside the sheet "<key>.qoi"): per glyph its cell on the sheet, its offset from the
// pen and the line's top, and its advance. Text may hold line breaks.
class SpriteFont {
public:
    struct Glyph {
        Rectangle Cell; // on the sheet
        int Left = 0;   // from the pen to the cell's left edge
        int Top = 0;    // from the line's top to the cell's top edge
        int Advance = 0;
    };

    // Reads the metrics. Throws SpriteFontFormatError naming sourceName.
    static std::shared_ptr<SpriteFont> Load(std::istream& metrics, const std::string& sourceName,
                                            std::shared_ptr<Texture2D> sheet);

    int LineSpacing = 0;
    float Spacing = 0; // added between characters
    // Drawn for a character the font lacks; none: such characters are skipped.
    std::optional<char32_t> DefaultCharacter;

    const std::unordered_map<char32_t, Glyph>& Glyphs() const { return glyphs; }
    const Texture2D& Sheet() const { return *sheet; }

    // Widest line and LineSpacing times the number of lines.
    Vector2 MeasureString(std::string_view text) const;
    // One quad per glyph; rotation and scale act about position + origin.
    void DrawString(SpriteBatch& batch, std::string_view text, Vector2 position, Color color, float rotation,
                    Vector2 origin, Vector2 scale, SpriteEffects effects, float depth) const;

private:
    const Glyph* Find(char32_t c) const;
    std::unordered_map<char32_t, Glyph> glyphs;
    std::shared_ptr<Texture2D> sheet;
};

} // namespace platform
