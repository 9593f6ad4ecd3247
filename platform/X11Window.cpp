#include "platform/X11Window.h"

#include <SDL_syswm.h> // with Xlib, as SDL is built with its X11 driver

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace platform {

namespace {

bool OnX11(SDL_Window* window, SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
           info.info.x11.display;
}

int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

// Runs the job on a thread of its own and waits for it up to the limit. A job
// still blocked then (in XOpenDisplay, or XCloseDisplay's round trip, while
// another client holds the server grabbed) is left to finish when the server
// answers; it owns all it uses.
bool RunWithin(std::function<void()> job, std::chrono::milliseconds limit)
{
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    try {
        std::thread([state, job = std::move(job)] {
            try {
                job();
            } catch (...) {
                // nothing a lost request can put right
            }
            {
                std::lock_guard lock(state->mutex);
                state->done = true;
            }
            state->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return false; // no thread to spare: the request is not made
    }
    std::unique_lock lock(state->mutex);
    return state->finished.wait_for(lock, limit, [&] { return state->done; });
}

} // namespace

std::optional<bool> X11OffersDirectRendering(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!OnX11(window, info))
        return std::nullopt;
    int count = 0;
    char** names = XListExtensions(info.info.x11.display, &count);
    bool direct = false;
    for (int i = 0; i < count && !direct; ++i) {
        const std::string name = names[i];
        direct = name == "DRI3" || name == "DRI2" || name == "NV-GLX";
    }
    if (names)
        XFreeExtensionList(names);
    return direct;
}

X11MapRequests X11MapRequestsFor(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!OnX11(window, info))
        return {};
    const char* shown = XDisplayString(info.info.x11.display);
    const std::string displayName = shown ? shown : "";
    const Window target = info.info.x11.window;
    // Each call is rare (a lost request) and short: a connection of its own,
    // bounded in time. (No connection: the server is gone, and the game's own
    // with it.)
    const auto over = [displayName](std::function<void(Display*)> request) {
        RunWithin(
            [displayName, request = std::move(request)] {
                if (Display* display = XOpenDisplay(displayName.c_str())) {
                    request(display);
                    XCloseDisplay(display); // flushes
                }
            },
            X11_REQUEST_LIMIT);
    };
    X11MapRequests requests;
    requests.AskAgain = [over, target] { over([target](Display* display) { XMapRaised(display, target); }); };
    requests.BreakWait = [over, target] {
        XSetErrorHandler(IgnoreError);
        over([target](Display* display) {
            XEvent event{};
            event.xmap.type = MapNotify;
            event.xmap.display = display;
            event.xmap.event = target;
            event.xmap.window = target;
            // SDL selects StructureNotify on its windows: the event reaches its wait.
            XSendEvent(display, target, False, StructureNotifyMask, &event);
        });
    };
    return requests;
}

} // namespace platform
