#pragma once
// Programs a test starts and an X server of its own: Xvfb on a display
// number it chooses itself, with the questions tests ask of the server.
// Include it last: Xlib's macros (None, Success) clash with other names.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/Math.h"
#include "support/TestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace testsupport {

using platform::Rectangle;

// A started program; ended (SIGKILL) with the object.
class Program {
public:
    // Standard output and error go to `output` (or nowhere).
    explicit Program(std::vector<std::string> args, const std::string& output = "/dev/null",
                     std::vector<std::pair<int, int>> keepFds = {})
    {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        for (auto [from, to] : keepFds)
            posix_spawn_file_actions_adddup2(&actions, from, to);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() { Kill(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return pid > 0; }
    void Signal(int signal) const
    {
        if (pid > 0 && !ended)
            kill(pid, signal);
    }
    // The exit status once it ended by itself.
    std::optional<int> Ended()
    {
        if (pid > 0 && !ended && waitpid(pid, &status, WNOHANG) == pid)
            ended = true;
        return ended ? std::optional<int>(status) : std::nullopt;
    }
    void Kill()
    {
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ended = true;
        }
    }

private:
    pid_t pid = 0;
    int status = 0;
    bool ended = false;
};

// Xvfb on a display number it chooses itself (-displayfd), as DISPLAY for this
// process while the object lives.
class XServer {
public:
    XServer(int width, int height)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        server = std::make_unique<Program>(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"},
            "/dev/null", std::vector<std::pair<int, int>>{{fds[1], 3}});
        close(fds[1]);
        std::string number;
        const auto until = std::chrono::steady_clock::now() + WAIT_DEADLINE;
        while (server->Started() && std::chrono::steady_clock::now() < until &&
               number.find('\n') == std::string::npos) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char buffer[16];
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            number.append(buffer, static_cast<std::size_t>(got));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos)
            return;
        name = ":" + number.substr(0, number.find('\n'));
        setenv("DISPLAY", name.c_str(), 1);
        display = XOpenDisplay(name.c_str());
    }
    ~XServer()
    {
        if (display)
            XCloseDisplay(display);
        server.reset();
        unsetenv("DISPLAY");
    }

    bool Running() const { return display != nullptr; }
    const std::string& Name() const { return name; }
    Display* Connection() const { return display; } // the test's own

    // A window manager has taken over the screen.
    bool Managed() const
    {
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                              XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                           count == 1;
        if (data)
            XFree(data);
        return found;
    }
    // The manager handles maps: a window of the test's own is mapped and framed.
    // (Openbox drops the map requests that come while it is starting: asked again.)
    bool Manages() const
    {
        const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 64, 0, 0, 0);
        const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
        auto asked = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        const bool framed = WaitFor([&] {
            if (std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(200)) {
                XMapWindow(display, probe);
                asked = std::chrono::steady_clock::now();
            }
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            const bool found = XGetWindowProperty(display, probe, extents, 0, 4, False, XA_CARDINAL, &type,
                                                  &format, &count, &after, &data) == Success &&
                               count == 4;
            if (data)
                XFree(data);
            return found && Viewable(probe);
        });
        XDestroyWindow(display, probe);
        XSync(display, False);
        return framed;
    }
    // The window's frame as the server has it (not SDL's idea of it): the client
    // on the root and the extents the manager set; none before it set them.
    std::optional<Rectangle> FrameOf(Window window) const
    {
        const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<Rectangle> frame;
        XWindowAttributes attributes{};
        int x = 0, y = 0;
        Window child = 0;
        if (XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            count == 4 && XGetWindowAttributes(display, window, &attributes) &&
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
            const long* e = reinterpret_cast<const long*>(data); // left, right, top, bottom
            frame = Rectangle{x - static_cast<int>(e[0]), y - static_cast<int>(e[2]),
                              attributes.width + static_cast<int>(e[0] + e[1]),
                              attributes.height + static_cast<int>(e[2] + e[3])};
        }
        if (data)
            XFree(data);
        return frame;
    }
    // Both of the manager's maximised states are on the window.
    bool MaximizedOnServer(Window window) const
    {
        const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
        const Atom vertical = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
        const Atom horizontal = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        int found = 0;
        if (XGetWindowProperty(display, window, state, 0, 16, False, XA_ATOM, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            const long* atoms = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                found |= (static_cast<Atom>(atoms[i]) == vertical ? 1 : 0) |
                         (static_cast<Atom>(atoms[i]) == horizontal ? 2 : 0);
        }
        if (data)
            XFree(data);
        return found == 3;
    }
    // Where the pointer is on the screen.
    std::pair<int, int> Pointer() const
    {
        Window root = 0, child = 0;
        int rootX = -1, rootY = -1, windowX = 0, windowY = 0;
        unsigned int buttons = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY,
                      &buttons);
        return {rootX, rootY};
    }
    bool Viewable(Window window) const
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    }

private:
    std::unique_ptr<Program> server;
    std::string name;
    Display* display = nullptr;
};

} // namespace testsupport
