#pragma once
#include <optional>
#include <string>

#include "platform/system/Math.h"

namespace framework {

// A texture button of a screen, placed in design coordinates, with an
// optional caption in a bitmap font. Screens keep shared references and may
// move it or change its texts at run time.
class GameButton {
public:
    static constexpr const char* BUTTON_SOUND = "sounds/button";
    static constexpr int DEFAULT_GROUP = -1;

    GameButton(platform::Vector2 position, std::string buttonTex, std::string caption = {},
               std::string font = {}, std::optional<platform::Color> captionColor = std::nullopt,
               bool captionMultiline = false, std::string sound = {}, float scale = 1.0f,
               int groupID = DEFAULT_GROUP, std::optional<platform::Rectangle> textRectangle = std::nullopt);

    platform::Vector2 Center;
    platform::Vector2 OrigCenter;
    std::string ButtonTex;
    std::string Caption;
    // No caption is drawn when empty.
    std::string ButtonFont;
    // Drawn instead of ButtonTex while selected, when set.
    std::string PressedButtonTex;
    platform::Color CaptionColor;
    bool CaptionMultiline;
    // Caption box relative to the texture's top-left corner; none = default box.
    std::optional<platform::Rectangle> TextRectangle;
    int GroupID;
    // Played on press; empty = silent.
    std::string Sound;
    float Scale;

    // Whether a design-space point lies on the scaled texture (edges inclusive).
    // Throws when the texture is not loaded.
    bool Contains(platform::Vector2 point) const;
};

} // namespace framework
