#pragma once
#include <functional>
#include <optional>

struct SDL_Window;

namespace platform {

// What SDL does not tell of a window on X11, asked of the X server itself.
// For a window elsewhere (Wayland, the dummy driver) each answers "not known".

// Whether the window's X server offers GL direct rendering (DRI2, DRI3 or
// NVIDIA's GLX): without it a GL can only draw on the CPU (Mesa's software
// rasteriser under Xvfb, a VNC or remote-desktop server). Empty when the
// window is not on X11. One round trip; main thread.
std::optional<bool> X11OffersDirectRendering(SDL_Window* window);

// Calls about a window's map that any thread may make while the main thread
// waits in SDL_ShowWindow (SDL 2.26 waits for the MapNotify without a time
// limit), each over a connection of its own. Empty when the window is not on
// X11. Made on the main thread.
struct X11MapRequests {
    // Asks for the window to be mapped again, as a window manager that lost
    // the first request needs.
    std::function<void()> AskAgain;
    // Sends the window a MapNotify, which ends SDL's wait though the window is
    // not mapped. X errors of the requests SDL then makes of an unmapped
    // window are ignored from then on, so that the start can fail with a
    // message rather than end in Xlib's handler.
    std::function<void()> BreakWait;
};
X11MapRequests X11MapRequestsFor(SDL_Window* window);

} // namespace platform
