#pragma once
#include <chrono>
#include <functional>
#include <optional>

struct SDL_Window;
struct xcb_connection_t;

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
// limit), each over a connection of its own. Each returns within
// X11_REQUEST_LIMIT however the server answers (one that another client
// holds grabbed answers no new connection); the request then goes out when
// the server takes it, or never. Empty when the window is not on X11. Made
// on the main thread.
inline constexpr std::chrono::seconds X11_REQUEST_LIMIT{1};
struct X11MapRequests {
    // Asks for the window to be mapped again, as a window manager that lost
    // the first request needs.
    std::function<void()> AskAgain;
    // Sends the window a MapNotify, which ends SDL's wait though the window is
    // not mapped yet: it shows when the manager maps it.
    std::function<void()> BreakWait;
    // On the main thread once a broken wait has returned: the errors of what
    // SDL asked of the still unmapped window on its way out (a focus it cannot
    // take) are read and ignored, rather than ending the game in Xlib's
    // handler; then the previous handler is back.
    std::function<void()> AfterBrokenWait;
};
X11MapRequests X11MapRequestsFor(SDL_Window* window);
// How many of those requests are still at work, past their caller's limit
// or not; any thread.
int X11MapRequestsInFlight();
// While set, a connection to the X server that breaks (the server ended, as
// at the end of an X session, or a forwarding dropped) runs `lost` on the
// thread that met it, then ends the process with status 1: Xlib's handler
// must not return, and nothing of the display may be used any more. Empty
// puts Xlib's own handler back. Main thread.
void SetX11DisplayLostHandler(std::function<void()> lost);

// For tests: what opens those requests' connections in place of xcb_connect
// (empty: xcb_connect again). Any thread.
void SetX11SideConnectForTesting(std::function<xcb_connection_t*(const char* displayName)> connect);

} // namespace platform
