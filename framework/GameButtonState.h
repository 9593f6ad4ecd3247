#pragma once
#include <cstdint>

namespace framework {

// How a button looks and whether it reacts.
enum class GameButtonState : int32_t {
    ClickableNormal = 0,
    ClickableGrey = 1,
    ClickableHighlighted = 2,
    ClickableInvisible = 3,
    NonClickableNormal = 4,
    NonClickableGrey = 5,
    NonClickableHighlighted = 6,
    NonClickableInvisible = 7,
};

// Touch and mouse presses reach the button (the invisible hot area included).
constexpr bool IsClickable(GameButtonState s)
{
    return s == GameButtonState::ClickableNormal || s == GameButtonState::ClickableGrey ||
           s == GameButtonState::ClickableHighlighted || s == GameButtonState::ClickableInvisible;
}

// The button may take the keyboard focus.
constexpr bool IsFocusable(GameButtonState s)
{
    return s == GameButtonState::ClickableNormal || s == GameButtonState::ClickableGrey ||
           s == GameButtonState::ClickableHighlighted;
}

constexpr bool IsInvisible(GameButtonState s)
{
    return s == GameButtonState::ClickableInvisible || s == GameButtonState::NonClickableInvisible;
}

constexpr bool IsGrey(GameButtonState s)
{
    return s == GameButtonState::ClickableGrey || s == GameButtonState::NonClickableGrey;
}

constexpr bool IsHighlighted(GameButtonState s)
{
    return s == GameButtonState::ClickableHighlighted || s == GameButtonState::NonClickableHighlighted;
}

// Drawn in full colour rather than greyed out.
constexpr bool IsDrawnEnabled(GameButtonState s)
{
    return s == GameButtonState::ClickableNormal || s == GameButtonState::ClickableHighlighted ||
           s == GameButtonState::NonClickableNormal || s == GameButtonState::NonClickableHighlighted;
}

} // namespace framework
