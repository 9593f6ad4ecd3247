#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/WrappedTextCall.h"
#include "platform/system/Math.h"

namespace framework {

class BMFont;

// One line of laid-out text: where it is drawn, in which font and at which scale.
struct PlacedText {
    const BMFont* Font = nullptr;
    std::string Text;
    platform::Vector2 Position;
    float Scale = 1;
    platform::Color Color;
};

// Greedy wrapping at spaces, shrinking to fit and alignment of text in boxes.
// A box of zero or negative width or height holds no text.
class WrappedText {
public:
    // The single-precision factor of each shrink step.
    static constexpr float SHRINK_FACTOR = 0.9f;

    // Lines of `text` for a box `width` wide at `scale`; every line holds at
    // least one word, so a word wider than the box gets a line of its own.
    static std::vector<std::string> WrapText(std::string_view text, int width, const BMFont& font,
                                             float scale);
    // The scale, 1 at most, at which the text fits `rect`; 0 for an empty box.
    static float GetScale(std::string_view str, platform::Rectangle rect, bool multiline, const BMFont& font);

    // One text in a box with the first suitable of several fonts (null entries skipped).
    static std::vector<PlacedText> Layout(std::string_view str, platform::Rectangle rectOriginal,
                                          FontMode hAlign, VerticalAlign vAlign, platform::Color color,
                                          bool multiline, std::span<BMFont* const> fonts);
    // Several texts in one font at the smallest scale any of them needs.
    static std::vector<PlacedText> LayoutGroup(const BMFont* font,
                                               std::span<const WrappedTextCall> callItems);

    // Placement of wrapped lines, and of one line, in a box at a given scale.
    static void PlaceLines(std::vector<PlacedText>& out, const std::vector<std::string>& lines,
                           const BMFont& font, float scale, platform::Rectangle box, FontMode hAlign,
                           VerticalAlign vAlign, platform::Color color);
    static void PlaceLine(std::vector<PlacedText>& out, std::string_view text, const BMFont& font,
                          float scale, platform::Rectangle box, FontMode hAlign, VerticalAlign vAlign,
                          platform::Color color);
};

} // namespace framework
