#pragma once

namespace platform {

// The logical DPI of the game's window: 96 times the drawable size over the
// window size (2x on a doubled display); 96 when there is no window.
float LogicalDpi();

} // namespace platform
