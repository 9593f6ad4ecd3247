/*
 * Reads a font's text metrics into a glyph table, then measures and draws UTF-8 text with it. Load
 * parses line by line through Number and checks the values before a glyph is stored. MeasureString
 * and DrawString walk the decoded text by the same rules, looking each character up through Find,
 * so a change to spacing or line breaks in one must be made in the other. DrawString sends its
 * quads through a SpriteBatch, which must already be begun.
 */
#include "platform/drawing/SpriteFont.h"

#include "platform/graphics/Texture2D.h"
#include "platform/system/Utf8.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

namespace platform {

namespace {

// Finds the integer after "key=" in a metrics line. The leading space in the token makes the key
// match as a whole word, so "c" is not found inside another key's name. An absent optional key
// gives 0; a malformed value throws even when the key is optional.
int Number(const std::string& line, const std::string& key, const std::string& source, bool required = true)
{
    std::string token = " " + key + "=";
    size_t at = (" " + line).find(token);
    if (at == std::string::npos) {
        if (required)
            throw SpriteFontFormatError(source + ": \"" + key + "\" missing in: " + line);
        return 0;
    }
    // The search ran on a copy with one space put in front, hence the - 1. In "glyph c=65" the
    // token " c=" is found at 6, and 6 + 3 - 1 = 8 is where "65" starts in line.
    const char* begin = line.data() + at + token.size() - 1;
    const char* end = line.data() + line.size();
    int value = 0;
    auto [p, ec] = std::from_chars(begin, end, value);
    // The number must end at a space or the line's end, so "12px" is refused rather than read as
    // 12.
    if (ec != std::errc() || (p != end && *p != ' '))
        throw SpriteFontFormatError(source + ": \"" + key + "\" is not an integer in: " + line);
    return value;
}

} // namespace

std::shared_ptr<SpriteFont> SpriteFont::Load(std::istream& metrics, const std::string& sourceName,
                                             std::shared_ptr<Texture2D> sheet)
{
    auto font = std::make_shared<SpriteFont>();
    font->sheet = std::move(sheet);
    std::string line;
    bool header = false;
    while (std::getline(metrics, line)) {
        // getline leaves the CR of a CRLF file, which would make Number refuse the last value of
        // the line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("spritefont ", 0) == 0) {
            header = true;
            font->LineSpacing = Number(line, "lineSpacing", sourceName);
            font->Spacing = float(Number(line, "spacing", sourceName, false));
            // Tested here because Number's 0 for an absent key would look like a default character
            // of code 0.
            if (line.find(" default=") != std::string::npos)
                font->DefaultCharacter = char32_t(Number(line, "default", sourceName));
        } else if (line.rfind("glyph ", 0) == 0) {
            int code = Number(line, "c", sourceName);
            if (code < 0 || code > 0x10FFFF)
                throw SpriteFontFormatError(sourceName + ": bad character code in: " + line);
            Glyph g;
            g.Cell = {Number(line, "x", sourceName), Number(line, "y", sourceName),
                      Number(line, "w", sourceName), Number(line, "h", sourceName)};
            g.Left = Number(line, "left", sourceName);
            g.Top = Number(line, "top", sourceName);
            g.Advance = Number(line, "advance", sourceName);
            if (g.Cell.Width < 0 || g.Cell.Height < 0)
                throw SpriteFontFormatError(sourceName + ": negative glyph size in: " + line);
            // A code given twice keeps its last glyph.
            font->glyphs[char32_t(code)] = g;
        }
    }
    if (!header)
        throw SpriteFontFormatError(sourceName + ": no \"spritefont\" line");
    return font;
}

// Falls back to the default character's glyph; null when that is unset or has no glyph either, and
// callers then skip the character.
const SpriteFont::Glyph* SpriteFont::Find(char32_t c) const
{
    if (auto it = glyphs.find(c); it != glyphs.end())
        return &it->second;
    if (DefaultCharacter)
        if (auto it = glyphs.find(*DefaultCharacter); it != glyphs.end())
            return &it->second;
    return nullptr;
}

Vector2 SpriteFont::MeasureString(std::string_view text) const
{
    if (text.empty())
        return {0, 0};
    float widest = 0, width = 0;
    // Text that is not empty has at least one line, and each LF adds one, so "a" followed by LF
    // measures two lines high.
    int lines = 1;
    bool first = true;
    for (char32_t c : DecodeUtf8(text)) {
        if (c == U'\r')
            continue;
        if (c == U'\n') {
            widest = std::max(widest, width);
            width = 0;
            first = true;
            ++lines;
            continue;
        }
        const Glyph* g = Find(c);
        if (!g)
            continue;
        // Spacing goes between drawn glyphs only: advances 5 and 6 with Spacing 1 give 5 + 1 + 6 =
        // 12. A skipped character adds neither.
        width += (first ? 0 : Spacing) + float(g->Advance);
        first = false;
    }
    return {std::max(widest, width), float(lines * LineSpacing)};
}

void SpriteFont::DrawString(SpriteBatch& batch, std::string_view text, Vector2 position, Color color,
                            float rotation, Vector2 origin, Vector2 scale, SpriteEffects effects,
                            float depth) const
{
    const float cs = std::cos(rotation), sn = std::sin(rotation);
    float penX = 0, penY = 0;
    bool first = true;
    for (char32_t c : DecodeUtf8(text)) {
        if (c == U'\r')
            continue;
        if (c == U'\n') {
            penX = 0;
            penY += float(LineSpacing);
            first = true;
            continue;
        }
        const Glyph* g = Find(c);
        if (!g)
            continue;
        if (!first)
            penX += Spacing;
        first = false;
        // A glyph with an empty cell, such as a space may have, draws nothing but still advances
        // the pen.
        if (g->Cell.Width > 0 && g->Cell.Height > 0) {
            // The glyph's corner relative to the origin, scaled, then turned.
            float lx = (penX + float(g->Left) - origin.X) * scale.X;
            float ly = (penY + float(g->Top) - origin.Y) * scale.Y;
            // The point origin of the text lands on position. With a quarter turn (cs 0, sn 1), a
            // corner at lx 10, ly 0 goes to position + (0, 10).
            Vector2 at{position.X + lx * cs - ly * sn, position.Y + lx * sn + ly * cs};
            batch.Draw(*sheet, at, g->Cell, color, rotation, Vector2{}, scale, effects, depth);
        }
        penX += float(g->Advance);
    }
}

} // namespace platform
