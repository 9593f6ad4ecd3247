#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/system/Math.h"

namespace framework {

// Horizontal alignment of text.
enum class FontMode { LeftJustify = 0, RightJustify = 1, Center = 2 };

enum class VerticalAlign { Top = 0, Center = 1, Bottom = 2 };

// One text of a group drawn at one common scale.
struct WrappedTextCall {
    WrappedTextCall(std::optional<std::string> str, platform::Rectangle rect, FontMode hAlign,
                    VerticalAlign vAlign, platform::Color color, bool multiline,
                    std::function<platform::Vector2(platform::Vector2)> beforeDraw = {})
        : str(std::move(str)), rect(rect), hAlign(hAlign), vAlign(vAlign), color(color), multiline(multiline),
          beforeDraw(std::move(beforeDraw))
    {
    }

    std::optional<std::string> str; // an item without text is skipped
    platform::Rectangle rect;       // the box in design coordinates
    FontMode hAlign;
    VerticalAlign vAlign;
    platform::Color color;
    bool multiline;
    // Carried with the call; the layout does not call it.
    std::function<platform::Vector2(platform::Vector2)> beforeDraw;
};

} // namespace framework
