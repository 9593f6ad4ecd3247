#include "platform/host/X11Window.h"

#include <SDL_syswm.h> // with Xlib, as SDL is built with its X11 driver

#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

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

// Read only on the thread that set it (Xlib's calls are the main thread's).
std::function<void()>& DisplayLost()
{
    static auto* lost = new std::function<void()>; // never destroyed: a connection may break at exit
    return *lost;
}

int OnDisplayLost(Display*)
{
    // A second break met while the first is handled ends at once.
    static bool handling = false;
    if (!handling) {
        handling = true;
        try {
            if (DisplayLost())
                DisplayLost()();
        } catch (...) {
            // ending all the same
        }
    }
    // Not exit(): the workers still run, and static destruction must not go on under them.
    std::_Exit(1);
}

// libXau, which xcb_connect reads the server's authority with, keeps the
// file's name in a buffer of its own: the side connections open one at a
// time. Never destroyed, as a connection may still be opening at exit.
std::mutex& ConnectLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

using SideConnect = std::function<xcb_connection_t*(const char*)>;

// Never destroyed, as ConnectLock.
std::mutex& SideConnectLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}
std::shared_ptr<const SideConnect>& SideConnectForTesting()
{
    static auto* connect = new std::shared_ptr<const SideConnect>;
    return *connect;
}

xcb_connection_t* ConnectSide(const char* displayName)
{
    std::shared_ptr<const SideConnect> connect;
    {
        std::lock_guard lock(SideConnectLock());
        connect = SideConnectForTesting();
    }
    return connect ? (*connect)(displayName) : xcb_connect(displayName, nullptr);
}

std::atomic<int>& InFlight()
{
    static auto* count = new std::atomic<int>(0); // never destroyed: a job may end after exit began
    return *count;
}

// Runs the job on a thread of its own and waits for it up to the limit. A job
// still blocked then (opening its connection, or in its round trip, while
// another client holds the server grabbed) is left to finish when the server
// answers; it owns all it uses, and what it shares outlives static destruction.
bool RunWithin(std::function<void()> job, std::chrono::milliseconds limit)
{
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    InFlight().fetch_add(1);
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
            InFlight().fetch_sub(1);
        }).detach();
    } catch (const std::system_error&) {
        InFlight().fetch_sub(1);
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
    // Each call is rare (a lost request) and short: a connection of its own,
    // bounded in time. On xcb, which fails a connection the server dropped
    // rather than ending the process from this thread as Xlib's handler does.
    const auto over = [displayName](std::function<void(xcb_connection_t*)> request) {
        RunWithin(
            [displayName, request = std::move(request)] {
                xcb_connection_t* connection = nullptr;
                {
                    // Held while another client's grab holds the server's answer back,
                    // so a later request waits its turn (its caller does not).
                    std::lock_guard lock(ConnectLock());
                    connection = ConnectSide(displayName.c_str());
                }
                if (!xcb_connection_has_error(connection)) {
                    request(connection);
                    // A round trip: the request was taken before the connection goes.
                    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
                }
                xcb_disconnect(connection);
            },
            X11_REQUEST_LIMIT);
    };
    const auto target = static_cast<xcb_window_t>(info.info.x11.window);
    X11MapRequests requests;
    requests.AskAgain = [over, target] {
        over([target](xcb_connection_t* connection) {
            const uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(connection, target, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            xcb_map_window(connection, target);
        });
    };
    requests.BreakWait = [over, target] {
        over([target](xcb_connection_t* connection) {
            xcb_map_notify_event_t event{};
            event.response_type = XCB_MAP_NOTIFY;
            event.event = target;
            event.window = target;
            char wire[32] = {}; // every event goes out as 32 bytes
            std::memcpy(wire, &event, sizeof event);
            // SDL selects StructureNotify on its windows: the event reaches its wait.
            xcb_send_event(connection, false, target, XCB_EVENT_MASK_STRUCTURE_NOTIFY, wire);
        });
    };
    Display* display = info.info.x11.display;
    requests.AfterBrokenWait = [display] {
        const auto previous = XSetErrorHandler(IgnoreError);
        XSync(display, False);
        XSetErrorHandler(previous);
    };
    return requests;
}

void SetX11DisplayLostHandler(std::function<void()> lost)
{
    static XIOErrorHandler xlibs = nullptr;
    static bool ours = false;
    DisplayLost() = std::move(lost);
    if (DisplayLost() && !ours) {
        xlibs = XSetIOErrorHandler(OnDisplayLost);
        ours = true;
    } else if (!DisplayLost() && ours) {
        XSetIOErrorHandler(xlibs);
        ours = false;
    }
}

int X11MapRequestsInFlight()
{
    return InFlight().load();
}

void SetX11SideConnectForTesting(std::function<xcb_connection_t*(const char* displayName)> connect)
{
    auto replaced = connect ? std::make_shared<const SideConnect>(std::move(connect)) : nullptr;
    std::lock_guard lock(SideConnectLock());
    SideConnectForTesting() = std::move(replaced);
}

} // namespace platform
