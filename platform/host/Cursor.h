#pragma once

namespace platform {

enum class SystemCursor { Arrow, Hand };

// The mouse cursor over the game's window (main thread). Without a video
// system (tests) only the choice is kept.
void SetSystemCursor(SystemCursor cursor);
SystemCursor CurrentSystemCursor();

} // namespace platform
