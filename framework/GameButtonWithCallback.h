#pragma once
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/GameButton.h"
#include "framework/GameButtonState.h"

namespace framework {

class GameButtonWithCallback;

using OnButtonClicked = std::function<void(GameButtonWithCallback&)>;
using OnButtonHolding = std::function<void(GameButtonWithCallback&)>;
using OnButtonHover = std::function<void(GameButtonWithCallback&)>;

// The three optional callbacks of a callback button.
struct Callbacks {
    OnButtonClicked OnClickCallback;
    OnButtonHolding OnHoldCallback;
    OnButtonHover OnHoverCallback;
};

// A button that keeps its own state, touch binding and callbacks; a screen's
// CallbackButtonManager presses, selects and draws it. A click is refused
// when the holding touch travelled further than the allowed distance.
class GameButtonWithCallback : public GameButton {
public:
    static constexpr int INVALID_KEYBOARD_INDEX = -1;
    static constexpr int INVALID_TOUCH_ID = -1;

    GameButtonWithCallback(float allowClickIfTouchMovedLessThanThisAmountOfPixels, Callbacks callbacks,
                           GameButtonState initialState, platform::Vector2 position, std::string buttonTex,
                           std::string caption = {}, std::string font = {},
                           std::optional<platform::Color> captionColor = std::nullopt,
                           bool captionMultiline = false, std::string sound = {}, float scale = 1.0f,
                           std::optional<platform::Rectangle> textRectangle = std::nullopt,
                           bool canKeyboardSelectThisButton = true);

    void OnClick();
    void OnHold();
    void OnHover();

    Callbacks CallbackDesc;
    int KeyboardOrderIndex = INVALID_KEYBOARD_INDEX;
    GameButtonState State;
    int TouchID = INVALID_TOUCH_ID;
    bool IsSelected = false;
    bool IsMouseHovering = false;
    // Gates the keyboard focus for a ClickableNormal button only.
    bool CanKeyboardSelectThisButton;
    std::any UserData;
    // Largest distance (design units) the holding touch may travel and still click.
    float AllowClickIfTouchMovedLessThanThisAmountOfPixels;
    // Distance the holding touch travelled: the sum of its steps' lengths.
    float AmountPixelsTouchMovedWhileHoldingButton = 0;
};

} // namespace framework
