/*
 * Shows an SDL window on the calling thread while a second thread times the wait. Each deadline
 * that passes makes that watch thread ask for the window again, and the last one makes it break
 * the wait, so that the blocked show returns. The watch is joined before the result is read or an
 * exception leaves.
 */
#include "platform/host/WindowShowing.h"

#include <SDL.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/system/Log.h"
#include "platform/host/X11Window.h"

namespace platform {

namespace {

// A window manager maps a window in milliseconds; one that lost the request
// never does. Three requests give a manager that was starting time to settle.
constexpr auto SHOW_DEADLINE = std::chrono::seconds(2);
constexpr int SHOW_TRIES = 3;

std::string Seconds(std::chrono::milliseconds time)
{
    const auto tenths = (time.count() + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

} // namespace

bool ShowWithRetries(const ShowSteps& steps, std::chrono::milliseconds deadline, int tries)
{
    if (!steps.BreakWait) {
        steps.Show();
        return true;
    }
    // The real clock, where the steps bring none.
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    // wait_for returns the predicate, so its negation is true only when the deadline ran out. A
    // stop that comes before the wait begins is not lost, since done is checked first.
    const auto waitDeadline = steps.WaitDeadline ? steps.WaitDeadline : std::function<bool()>([&] {
        std::unique_lock lock(mutex);
        return !returned.wait_for(lock, deadline, [&] { return done; });
    });
    const auto stopWaiting = steps.StopWaiting ? steps.StopWaiting : std::function<void()>([&] {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        returned.notify_one();
    });
    bool broken = false; // read once the watch is joined
    std::thread watch([&] {
        // The first request is Show's own. With 3 tries of 2 s, the first two deadlines ask again
        // and the third breaks the wait.
        for (int asked = 1; waitDeadline(); ++asked) {
            const std::string waited = Seconds(deadline * asked);
            if (asked < tries) {
                Log::Write("window: the window manager has not shown the window in " + waited +
                           "; asking again");
                steps.AskAgain();
                continue;
            }
            broken = true;
            Log::Write("window: the window manager has not shown the window in " + waited +
                       "; the game goes on and the window shows when the manager maps it");
            steps.BreakWait();
            return;
        }
    });
    const auto finish = [&] {
        stopWaiting();
        watch.join();
    };
    try {
        steps.Show();
    } catch (...) {
        // A thread destroyed while joinable ends the process, and the watch uses this function's
        // locals.
        finish();
        throw;
    }
    finish();
    return !broken;
}

bool ShowWindowBounded(SDL_Window* window)
{
    const X11MapRequests requests = X11MapRequestsFor(window);
    const bool shown =
        ShowWithRetries({[window] { SDL_ShowWindow(window); }, requests.AskAgain, requests.BreakWait},
                        SHOW_DEADLINE, SHOW_TRIES);
    if (!shown && requests.AfterBrokenWait)
        requests.AfterBrokenWait();
    return shown;
}

} // namespace platform
