/*
 * Reads a text bitmap-font descriptor into a table of glyphs keyed by UTF-16 unit, then measures
 * and draws strings with it. LoadFont picks the kind of each line by its prefix, and LineReader
 * turns the wanted keys into integers or throws FontFormatError with the source and line number.
 * MeasureString and DrawString both walk the text through ForEachGlyph, so they skip the same
 * glyphs and apply the same kerning. A texture must be set with SetFontTextures before DrawString
 * has any effect. The culture helpers at the end stand apart from this path.
 */
#include "framework/BMFont.h"

#include <charconv>
#include <cstdlib>
#include <istream>
#include <sstream>

#include "platform/system/Utf8.h"
#include "platform/drawing/SpriteBatch.h"

namespace framework {

using platform::Rectangle;
using platform::Vector2;

// Empty means not determined yet; GetCulture fills it once and later changes to the environment
// are not seen.
std::string BMFont::CultureCache::CultureForFont;

namespace {

enum class LineKind { Info, Common, Char, Kerning, Other };

LineKind KindOf(std::string_view line)
{
    // Plain prefix tests in this order: "chars" is a char line, "kernings" a kerning line.
    if (line.starts_with("info"))
        return LineKind::Info;
    if (line.starts_with("common"))
        return LineKind::Common;
    if (line.starts_with("char"))
        return LineKind::Char;
    if (line.starts_with("kerning"))
        return LineKind::Kerning;
    // Blank lines end up here as well, and LoadFont ignores them.
    return LineKind::Other;
}

// Splits at every '=', space and tab; repeated separators give empty tokens.
std::vector<std::string_view> Tokens(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    // Running i up to size() makes the end of the line count as a separator, so the last token is
    // kept. "x=5 y=7" gives x, 5, y, 7, and a blank line gives one empty token.
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == '=' || line[i] == ' ' || line[i] == '\t') {
            out.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Holds views into the line and a reference to the source name, so it must not outlive either;
// LoadFont makes a new one for each line.
class LineReader {
public:
    LineReader(const std::string& source, int lineNumber, std::string_view line)
        : source(source), lineNumber(lineNumber), tokens(Tokens(line))
    {
    }

    // Calls set(key, value) for each token that is one of `keys`, with the token after it.
    template <class F> void Read(std::initializer_list<std::string_view> keys, F set)
    {
        // Keys may come in any order and unknown tokens are passed over. A key given twice calls
        // set twice, so with the setters in LoadFont the later value wins.
        for (size_t i = 0; i < tokens.size(); ++i) {
            bool isKey = false;
            for (auto k : keys)
                isKey = isKey || tokens[i] == k;
            if (!isKey)
                continue;
            // Only a key at the very end of the line gets here. "x=" is followed by an empty token
            // and fails in Parse instead.
            if (i + 1 >= tokens.size())
                Fail("key '" + std::string(tokens[i]) + "' has no value");
            set(tokens[i], Parse(tokens[i], tokens[i + 1]));
            ++i;
        }
    }

private:
    int Parse(std::string_view key, std::string_view value) const
    {
        std::string_view digits = value;
        // from_chars accepts a minus sign but no plus, so a leading plus is removed first.
        if (digits.starts_with('+'))
            digits.remove_prefix(1);
        int result = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
        // The whole token has to be a number that fits an int: "12px", an empty value and an
        // overflow all fail.
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
            Fail("value '" + std::string(value) + "' of key '" + std::string(key) +
                 "' is not a decimal integer");
        return result;
    }

    [[noreturn]] void Fail(const std::string& what) const
    {
        throw FontFormatError(source + ":" + std::to_string(lineNumber) + ": " + what);
    }

    const std::string& source;
    int lineNumber;
    std::vector<std::string_view> tokens;
};

// Kerning of `glyph` after `previous` (0 when there is none).
int KerningAfter(const BMFont::BMChar* previous, char16_t glyph)
{
    // Pairs are stored with their first glyph, and a glyph without any has no map at all.
    if (previous == nullptr || !previous->Kernings)
        return 0;
    auto it = previous->Kernings->find(glyph);
    return it == previous->Kernings->end() ? 0 : it->second;
}

// Calls f(glyph, kerning before it) for each glyph of the text the font has;
// a missing glyph is skipped and breaks the kerning chain.
template <class F>
void ForEachGlyph(const std::unordered_map<char16_t, BMFont::BMChar>& charMap, std::string_view text, F&& f)
{
    const BMFont::BMChar* previous = nullptr;
    // Works on UTF-16 units, so a character beyond the 16-bit range arrives as two surrogates,
    // each looked up by itself.
    platform::ForEachUtf16Unit(text, [&](char16_t unit) {
        auto it = charMap.find(unit);
        if (it == charMap.end()) {
            // In "AxV" with no glyph for x, V is placed without the kerning of the pair A and V.
            previous = nullptr;
            return;
        }
        f(it->second, KerningAfter(previous, unit));
        previous = &it->second;
    });
}

} // namespace

BMFont::BMFont() = default;

std::shared_ptr<BMFont> BMFont::LoadFont(std::string_view descriptor, const std::string& sourceName)
{
    std::istringstream in{std::string(descriptor)};
    return LoadFont(in, sourceName);
}

std::shared_ptr<BMFont> BMFont::LoadFont(std::istream& descriptor, const std::string& sourceName)
{
    auto font = std::make_shared<BMFont>();
    std::string line;
    int lineNumber = 0;
    while (std::getline(descriptor, line)) {
        ++lineNumber;
        // Files with CRLF line ends leave a '\r' on the last token, which would make a number
        // there fail in Parse.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        LineReader reader(sourceName, lineNumber, line);
        switch (KindOf(line)) {
        case LineKind::Common:
            reader.Read({"lineHeight", "base"}, [&](std::string_view key, int v) {
                (key == "lineHeight" ? font->LineHeight : font->Base) = float(v);
            });
            break;
        case LineKind::Char: {
            // If two lines carry the same id, the first one stays, because try_emplace does not
            // replace.
            BMChar c;
            reader.Read({"id", "x", "y", "width", "height", "xoffset", "yoffset", "xadvance", "page"},
                        [&](std::string_view key, int v) {
                            // Id 65601 is 0x10041, so it is stored as 0x41, the letter A.
                            if (key == "id")
                                c.Id = char16_t(uint32_t(v) & 0xFFFF); // ids alias on their low 16 bits
                            else if (key == "x")
                                c.Rect.X = v;
                            else if (key == "y")
                                c.Rect.Y = v;
                            else if (key == "width")
                                c.Rect.Width = v;
                            else if (key == "height")
                                c.Rect.Height = v;
                            else if (key == "xoffset")
                                c.XOffset = v;
                            else if (key == "yoffset")
                                c.YOffset = v;
                            else if (key == "xadvance")
                                c.XAdvance = v;
                            else
                                c.Page = v;
                        });
            // One page texture only: a glyph elsewhere is missing, never an out-of-range draw.
            if (c.Page == 0)
                font->charMap.try_emplace(c.Id, c);
            break;
        }
        case LineKind::Kerning: {
            int first = 0, second = 0, amount = 0;
            reader.Read({"first", "second", "amount"}, [&](std::string_view key, int v) {
                (key == "first" ? first : key == "second" ? second : amount) = v;
            });
            // Zero doubles as "not given", so a line that lacks one of the three keys is dropped,
            // and so is an amount of 0.
            if (first == 0 || second == 0 || amount == 0)
                break;
            // The first glyph must already be in the table, so kerning lines count only after the
            // char line they refer to. The second glyph is not checked.
            auto it = font->charMap.find(char16_t(uint32_t(first) & 0xFFFF));
            if (it == font->charMap.end())
                break;
            if (!it->second.Kernings)
                it->second.Kernings.emplace();
            (*it->second.Kernings)[char16_t(uint32_t(second) & 0xFFFF)] = amount;
            break;
        }
        case LineKind::Info:
        case LineKind::Other:
            break;
        }
    }
    // getline stops in the same way at the end of the file and on a read error; bad() tells them
    // apart, so a cut-off font is not returned as complete.
    if (descriptor.bad())
        throw FontFormatError(sourceName + ": read error");
    return font;
}

// Replaces the earlier set; drawing uses only the first texture, matching the page 0 glyphs that
// LoadFont keeps.
void BMFont::SetFontTextures(std::vector<std::shared_ptr<platform::Texture2D>> textures)
{
    fontTextures = std::move(textures);
}

Vector2 BMFont::MeasureString(std::string_view text) const
{
    int width = 0;
    int firstOffset = 0;
    bool any = false;
    ForEachGlyph(charMap, text, [&](const BMChar& glyph, int kerning) {
        width += glyph.XAdvance + kerning;
        if (!any) {
            firstOffset = glyph.XOffset;
            any = true;
        }
    });
    // The first glyph's offset is added once for each side. Advances 10 and 12, kerning -1 and a
    // first offset of 2 give 21 + 4 = 25. Text without a known glyph has width 0 but still the
    // full line height.
    return {any ? float(width + 2 * firstOffset) : 0.0f, LineHeight};
}

void BMFont::DrawString(platform::SpriteBatch& batch, std::string_view text, Vector2 position,
                        platform::Color color, float rotation, Vector2 origin, Vector2 scale,
                        platform::SpriteEffects effect, float depth) const
{
    // Without a page texture the text is silently left out.
    if (fontTextures.empty() || !fontTextures[0])
        return;
    const platform::Texture2D& page = *fontTextures[0];
    // Counts in unscaled font units; scale is applied only when a glyph is placed.
    int cursor = 0;
    ForEachGlyph(charMap, text, [&](const BMChar& glyph, int k) {
        // With X 100, scale 2, glyph offset 3, cursor 10 and kerning -1, the glyph goes to 100 + 2
        // * 12 = 124.
        Vector2 at{position.X + scale.X * float(glyph.XOffset + cursor + k),
                   position.Y + scale.Y * float(glyph.YOffset)};
        batch.Draw(page, at, glyph.Rect, color, rotation, origin, scale, effect, depth);
        // The kerning is added here too, so the glyphs that follow shift along with this one.
        cursor += glyph.XAdvance + k;
    });
}

Rectangle BMFont::ModifyRectangleBasedOnOffset(const BMFont& font, Rectangle rect)
{
    float o = font.CultureYOffsetAndYScale.X;
    float s = font.CultureYOffsetAndYScale.Y;
    // The height lost to scaling is taken off at both the top and the bottom, which keeps the
    // middle in place apart from the offset. Height 40, scale 0.75 and offset 3 give d = 10: Y
    // moves down by 13 and the height becomes 20.
    int d = rect.Height - int(float(rect.Height) * s);
    return {rect.X, rect.Y + int(o) + d, rect.Width, rect.Height - 2 * d};
}

std::string BMFont::CultureCache::GetCulture()
{
    if (!CultureForFont.empty())
        return CultureForFont;
    std::string language;
    // The first variable that is set and not empty decides, so LANGUAGE overrides the others.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0') {
            language = v;
            break;
        }
    }
    // LANGUAGE is a colon-separated list: its first entry counts.
    language = language.substr(0, language.find(':'));
    // "C", "POSIX" and anything shorter than a two-letter code mean English.
    if (language.size() < 2 || language == "POSIX" || language.starts_with("C."))
        CultureForFont = "en";
    else
        CultureForFont = language.substr(0, 2);
    // "de_AT.UTF-8" gives "de", "fr:en" gives "fr", and with none of the variables set the result
    // is "en".
    return CultureForFont;
}

} // namespace framework
