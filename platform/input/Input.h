#pragma once
#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/Math.h"

namespace platform {

enum class TouchLocationState { Invalid = 0, Moved = 1, Pressed = 2, Released = 3 };

struct TouchLocation {
    int Id = 0;
    TouchLocationState State = TouchLocationState::Invalid;
    Vector2 Position; // window pixels
    TouchLocationState PreviousState = TouchLocationState::Invalid;
    Vector2 PreviousPosition;
    bool HasPrevious = false;
    // Where the stroke went down, while it has stayed within a tap's slop of
    // that point; none once it strayed, or when its start is not known.
    std::optional<Vector2> TapStart{};
    // Released because the window lost the focus, not lifted by the player:
    // the stroke is over, but nothing may act on its end.
    bool Cancelled = false;

    // Released about where it went down: a tap, not the end of a drag.
    bool IsTap() const { return State == TouchLocationState::Released && !Cancelled && TapStart.has_value(); }
};

using TouchCollection = std::vector<TouchLocation>;

enum class ButtonState { Released, Pressed };

struct MouseState {
    int X = 0;
    int Y = 0;
    int ScrollWheelValue = 0; // accumulated since start, 120 per notch, up is positive
    ButtonState LeftButton = ButtonState::Released;
    ButtonState RightButton = ButtonState::Released;
    // The left button went up in this frame because the window lost the
    // focus: as TouchLocation::Cancelled.
    bool LeftCancelled = false;
};

// clang-format off
enum class Keys {
    None,
    Escape, Enter, Space, Tab, Back /* backspace */, Delete, Insert,
    Left, Right, Up, Down, Home, End, PageUp, PageDown,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    D0, D1, D2, D3, D4, D5, D6, D7, D8, D9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    OemMinus, OemPlus, OemComma, OemPeriod,
    Count,  // number of keys, not a key
};
// clang-format on

struct KeyboardState {
    bool IsKeyDown(Keys key) const;
    bool IsKeyUp(Keys key) const { return !IsKeyDown(key); }
    void SetKey(Keys key, bool down);

private:
    std::bitset<static_cast<size_t>(Keys::Count)> down;
};

struct GamePadState {
    bool BackDown = false;
};

// What the host read from the event queue for one frame.
struct InputSnapshot {
    TouchCollection Touches;
    MouseState Mouse;
    KeyboardState Keyboard;
    GamePadState GamePad;
    std::string TextInput; // UTF-8 typed this frame
};

} // namespace platform
