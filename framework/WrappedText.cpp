/*
 * Breaks text at spaces, finds a font or a scale at which it fits its box, and returns positioned
 * lines for the caller to draw. One path tries several fonts for a single text, the other finds
 * one scale for several texts in a single font. Both first adjust the box to the font, and both
 * end in the same two placement methods. Where lines break depends on the scale, so text is
 * wrapped again after each change of scale. Nothing is kept between calls.
 */
#include "framework/WrappedText.h"

#include <algorithm>

#include "framework/BMFont.h"
#include "platform/drawing/Text.h"

namespace framework {

using platform::Rectangle;
using platform::Vector2;

namespace {

void AddLine(std::vector<std::string>& lines, std::string_view line)
{
    // The wrapped pieces carry the space they broke at, and a text ending in a space can leave an
    // empty rest, which is dropped here.
    line = platform::Trim(line);
    if (!line.empty())
        lines.emplace_back(line);
}

// Too big: a line, taken in order, wider than the box, or else the lines taller than it.
bool TooBig(const std::vector<std::string>& lines, const BMFont& font, float scale, Rectangle box)
{
    for (const auto& line : lines) {
        if (font.MeasureString(line).X * scale > float(box.Width))
            return true;
    }
    return font.LineHeight * float(lines.size()) * scale > float(box.Height);
}

} // namespace

std::vector<std::string> WrappedText::WrapText(std::string_view text, int width, const BMFont& font,
                                               float scale)
{
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    size_t start = 0;
    // End of the last accepted candidate of the current line; npos: none yet.
    size_t accepted = std::string_view::npos;
    size_t from = 0;
    while (true) {
        size_t brk = text.find(' ', from);
        if (brk == std::string_view::npos)
            brk = text.size();
        // The first candidate of a line is taken unmeasured, so the start moves on with every line
        // and the loop ends even when a word is too wide. With "aa bb cc" and room for five
        // letters, "aa" is taken, "aa bb" fits, "aa bb cc" does not, and "cc" starts the next
        // line.
        bool fits = accepted == std::string_view::npos ||
                    font.MeasureString(text.substr(start, brk - start)).X * scale <= float(width);
        if (fits) {
            accepted = brk;
            if (brk == text.size()) {
                AddLine(lines, text.substr(start));
                return lines;
            }
            // The start stays put, so the next candidate is the same line with one more word.
            from = brk + 1;
        } else {
            // The line runs through the last accepted space; this break point
            // becomes the first candidate of the next line.
            AddLine(lines, text.substr(start, accepted + 1 - start));
            start = accepted + 1;
            accepted = std::string_view::npos;
            from = start;
        }
    }
}

float WrappedText::GetScale(std::string_view str, Rectangle rect, bool multiline, const BMFont& font)
{
    // No positive scale fits visible text into an empty box, so the shrink loop below would find
    // no end.
    if (rect.Width <= 0 || rect.Height <= 0)
        return 0;
    float w = float(rect.Width);
    float h = float(rect.Height);
    if (!multiline) {
        Vector2 m = font.MeasureString(str);
        // The tighter side decides: text of 200 by 20 in a box of 100 by 40 gives the smaller of
        // 0.5 and 2.
        if (m.X > w || m.Y > h)
            return std::min(w / m.X, h / m.Y);
        return 1;
    }
    float scale = 1;
    // Tries 1, 0.9, 0.81 and so on. Each step wraps anew, because smaller text may get more words
    // on a line and need fewer lines.
    while (TooBig(WrapText(str, rect.Width, font, scale), font, scale, rect) && scale > 0)
        scale *= SHRINK_FACTOR;
    return scale;
}

void WrappedText::PlaceLines(std::vector<PlacedText>& out, const std::vector<std::string>& lines,
                             const BMFont& font, float scale, Rectangle box, FontMode hAlign,
                             VerticalAlign vAlign, platform::Color color)
{
    float n = float(lines.size());
    float y = float(box.Y);
    // Centering uses the full line heights, while Bottom puts the last baseline on the box's lower
    // edge. With Height 100, LineHeight 20, Base 16 and three lines at scale 1, the first line
    // starts at 20 when centered and at 44 for Bottom, where the last starts at 84.
    if (vAlign == VerticalAlign::Center)
        y = float(box.Y + box.Height / 2) - font.LineHeight * n * 0.5f * scale;
    else if (vAlign == VerticalAlign::Bottom)
        y = float(box.Y + box.Height) - ((n - 1) * font.LineHeight + font.Base) * scale;
    for (const auto& line : lines) {
        // Each line is aligned by its own width, not by that of the widest line.
        float w = font.MeasureString(line).X;
        float x = float(box.X);
        if (hAlign == FontMode::Center)
            x = float(box.X + box.Width / 2) - w * 0.5f * scale;
        else if (hAlign == FontMode::RightJustify)
            x = float(box.X + box.Width) - w * scale;
        // The entry points to the font, which must outlive the returned list.
        out.push_back({&font, line, {x, y}, scale, color});
        y += font.LineHeight * scale;
    }
}

void WrappedText::PlaceLine(std::vector<PlacedText>& out, std::string_view text, const BMFont& font,
                            float scale, Rectangle box, FontMode hAlign, VerticalAlign vAlign,
                            platform::Color color)
{
    Vector2 m = font.MeasureString(text);
    float w = m.X * scale;
    float h = m.Y * scale;
    float x = float(box.X);
    float y = float(box.Y);
    // Halves in floating point, whereas PlaceLines halves the box in integers, so in a box of odd
    // width the two centers lie half a unit apart.
    if (hAlign == FontMode::Center)
        x += (float(box.Width) - w) * 0.5f;
    else if (hAlign == FontMode::RightJustify)
        x += float(box.Width) - w;
    // Adding LineHeight - Base to the Bottom position puts the baseline on the lower edge when the
    // measured height is one LineHeight, which matches PlaceLines.
    if (vAlign == VerticalAlign::Center)
        y += (float(box.Height) - h) * 0.5f;
    else if (vAlign == VerticalAlign::Bottom)
        y += (float(box.Height) - h) + (font.LineHeight - font.Base) * scale;
    out.push_back({&font, std::string(text), {x, y}, scale, color});
}

std::vector<PlacedText> WrappedText::Layout(std::string_view str, Rectangle rectOriginal, FontMode hAlign,
                                            VerticalAlign vAlign, platform::Color color, bool multiline,
                                            std::span<BMFont* const> fontList)
{
    std::vector<PlacedText> out;
    std::vector<const BMFont*> fonts;
    for (const BMFont* f : fontList) {
        if (f != nullptr)
            fonts.push_back(f);
    }
    if (fonts.empty())
        return out;

    if (multiline) {
        float scale = 1;
        const BMFont* current = fonts[0];
        size_t i = 0;
        while (true) {
            const BMFont& font = *fonts[i];
            bool last = i + 1 == fonts.size();
            if (&font != current) {
                current = &font;
                scale = 1;
            }
            // The usable box depends on the font, so it is worked out again for each one.
            Rectangle box = BMFont::ModifyRectangleBasedOnOffset(font, rectOriginal);
            if (box.Width <= 0 || box.Height <= 0) {
                if (last)
                    return out; // nothing fits an empty box, at any scale
                ++i;
                continue;
            }
            auto lines = WrapText(str, box.Width, font, scale);
            if (!TooBig(lines, font, scale, box) || scale <= 0) {
                PlaceLines(out, lines, font, scale, box, hAlign, vAlign, color);
                return out;
            }
            // Only the last font shrinks. With two fonts the tries are the first at 1, the second
            // at 1, then the second at 0.9, 0.81 and on.
            if (last)
                scale *= SHRINK_FACTOR;
            else
                ++i;
        }
    }

    // The first font in which the text fits, else the last: its box and
    // measurement are those of the loop's final pass.
    const BMFont* chosen = nullptr;
    Rectangle box;
    Vector2 m;
    for (const BMFont* f : fonts) {
        chosen = f;
        box = BMFont::ModifyRectangleBasedOnOffset(*f, rectOriginal);
        m = f->MeasureString(str);
        // The comparison is strict: text exactly as wide as the box moves on to the next font, but
        // in the last font it is still drawn at scale 1 below.
        if (m.X < float(box.Width) && m.Y < float(box.Height))
            break;
    }
    if (box.Width <= 0 || box.Height <= 0)
        return out;
    float w = float(box.Width);
    float h = float(box.Height);
    // One line needs no stepwise shrinking, since its width and height grow in proportion to the
    // scale and the ratio is exact.
    float scale = (m.X <= w && m.Y <= h) ? 1.0f : std::min(w / m.X, h / m.Y);
    PlaceLine(out, str, *chosen, scale, box, hAlign, vAlign, color);
    return out;
}

std::vector<PlacedText> WrappedText::LayoutGroup(const BMFont* font,
                                                 std::span<const WrappedTextCall> callItems)
{
    std::vector<PlacedText> out;
    if (font == nullptr || callItems.empty())
        return out;
    auto boxOf = [&](const WrappedTextCall& item) {
        return BMFont::ModifyRectangleBasedOnOffset(*font, item.rect);
    };
    // Items with an empty box must stay out of the minimum below, because GetScale gives 0 for
    // them and the whole group would vanish.
    auto usable = [&](const WrappedTextCall& item) {
        Rectangle box = boxOf(item);
        return item.str.has_value() && box.Width > 0 && box.Height > 0;
    };
    // Items that need 1, 0.81 and 0.9 are all drawn at 0.81.
    float scale = 1;
    for (const auto& item : callItems) {
        if (usable(item))
            scale = std::min(scale, GetScale(*item.str, boxOf(item), item.multiline, *font));
    }
    // A second pass is needed because the common scale is known only after the last item. Wrapping
    // at that scale may break lines elsewhere than at the item's own scale.
    for (const auto& item : callItems) {
        if (!usable(item))
            continue;
        Rectangle box = boxOf(item);
        if (item.multiline)
            PlaceLines(out, WrapText(*item.str, box.Width, *font, scale), *font, scale, box, item.hAlign,
                       item.vAlign, item.color);
        else
            PlaceLine(out, *item.str, *font, scale, box, item.hAlign, item.vAlign, item.color);
    }
    return out;
}

} // namespace framework
