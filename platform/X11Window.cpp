#include "platform/X11Window.h"

#include <SDL_syswm.h> // with Xlib, as SDL is built with its X11 driver

#include <string>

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
    // Each call is rare (a lost request) and short: a connection of its own.
    // (No connection: the server is gone, and the game's own with it.)
    const auto over = [displayName](const std::function<void(Display*)>& request) {
        if (Display* display = XOpenDisplay(displayName.c_str())) {
            request(display);
            XCloseDisplay(display); // flushes
        }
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
