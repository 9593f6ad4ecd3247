#pragma once
#include <optional>

#include "platform/system/Math.h"

namespace platform {

// The logical DPI of the game's window: 96 times the drawable size over the
// window size (2x on a doubled display); 96 when there is no window.
float LogicalDpi();

// The size in pixels of the display that shows the game's window; none
// without a window or when the system does not say.
std::optional<Vector2> RawScreenSize();

} // namespace platform
