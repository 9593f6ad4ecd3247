#pragma once
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/system/Math.h"

namespace framework {

class GameButton;

// One design resolution of a component, with the uniform scale and letterbox
// offset that fit it into the window.
class DrawMode {
public:
    DrawMode(int baseWidth, int baseHeight);

    int BaseWidth;
    int BaseHeight;
    // Window-pixel position of the design origin.
    platform::Vector2 Translate;
    // Window pixels per design unit; zero until first fitted.
    platform::Vector2 Scale;
    std::vector<std::shared_ptr<GameButton>> Buttons;
    // Buttons by caption group; absent until buttons are registered.
    std::optional<std::map<int, std::vector<std::shared_ptr<GameButton>>>> ButtonGroupMapping;
    // The slide offset of the current frame; the zero matrix until first set.
    platform::Matrix TransitionTransform;

    // Design point p lands at p * Scale + Translate.
    platform::Matrix Transform() const;
    float PaddingWidth() const;
    float PaddingHeight() const;
    // The window's top-left corner in design coordinates.
    platform::Vector2 ScreenTopLeft() const;
    // The size of the visible area in design units (a size, not a corner).
    platform::Vector2 ScreenBottomRight() const;

    // Fits the mode into a window of w x h pixels; returns its distance in
    // aspect ratio from the window.
    double Fit(float windowWidth, float windowHeight);
};

} // namespace framework
