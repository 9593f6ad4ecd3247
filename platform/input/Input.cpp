/*
 * Keeps one bit per key; None and out-of-range values always read as up, and setting them does
 * nothing.
 */
#include "platform/input/Input.h"

namespace platform {

bool KeyboardState::IsKeyDown(Keys key) const
{
    auto i = static_cast<size_t>(key);
    return key != Keys::None && i < down.size() && down[i];
}

void KeyboardState::SetKey(Keys key, bool isDown)
{
    auto i = static_cast<size_t>(key);
    if (key == Keys::None || i >= down.size())
        return;
    down[i] = isDown;
}

} // namespace platform
