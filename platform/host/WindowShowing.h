#pragma once
#include <chrono>
#include <functional>

struct SDL_Window;

namespace platform {

// Showing a window without waiting for ever. On X11, SDL_ShowWindow waits for
// the window manager to map the window, with no time limit; a manager that
// loses the request (one still starting, as in a session that starts the game
// at log-in) kept the game waiting for good, its window never shown. Now each
// deadline that passes asks the manager again, and after the last the wait is
// broken off and the game runs on: a manager that is only busy maps the
// window when it comes back to it.

// The parts of a show, so the asking again can be tested without a window manager.
struct ShowSteps {
    std::function<void()> Show;      // returns once the window is shown
    std::function<void()> AskAgain;  // from another thread: asks for the window to be shown again
    std::function<void()> BreakWait; // from another thread: makes a waiting Show return
    // The watch's clock, for tests that decide when a deadline has passed (both or neither; without
    // them, the real clock): WaitDeadline waits one deadline and is true once it passed, false once
    // StopWaiting was called, which the show does when it returns.
    std::function<bool()> WaitDeadline;
    std::function<void()> StopWaiting;
};

// Shows, asking again after each deadline until `tries` requests went
// unanswered; then breaks the wait off (logged). False when it was broken
// off: the window is not mapped yet. Without a BreakWait (a driver whose show
// does not wait), only shows.
bool ShowWithRetries(const ShowSteps& steps, std::chrono::milliseconds deadline, int tries);

// SDL_ShowWindow, bounded so where the video driver waits (X11); as ShowWithRetries.
bool ShowWindowBounded(SDL_Window* window);

} // namespace platform
