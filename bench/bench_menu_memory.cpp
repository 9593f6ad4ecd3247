// Peak memory of the main menu in a window on a 1920x1080 screen with a window
// manager, beside a bare SDL program's window of the same size, both in one run:
// the benchmark starts its own Xvfb and openbox, then each program in turn as a
// new process on a fresh data folder (the kinds taking turns over the runs),
// and each reads its own peak since its exec (VmHWM) when it ends:
//   - the game on its main menu (a first start: no settings file), kept there a
//     few seconds after the menu first shows;
//   - the same, its window then resized through seven sizes and back to its own;
//   - the same first start with the promotion client on: the service key set
//     and the service at the address of the tests' fake service
//     (tests/fake_promo_service, its own process: the session, three offers
//     with their images, a pop-up, the in-house banners), as a build with a
//     service address and key runs;
//   - bench/minimal_sdl --streaming at the size the game's window settled at:
//     SDL's renderer on the window (the platform's choice: the software one on
//     the window's own pixels, on Xvfb), one window-sized streaming texture
//     drawn each frame.
// Run by hand from a Release build:
//     build/release/bench/bench_menu_memory [runs]     (3 by default)
#include "PeakMemory.h"
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/App.h"
#include "framework/QuarloGameComponent.h"
#include "game/ui/VelmoraGame.h"
#include "platform/host/UiDispatcher.h"
#include "promo/DrovelLib.h"

#include <SDL.h>

// Last: Xlib's macros (None, Success) would clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int SCREEN_W = 1920, SCREEN_H = 1080;
constexpr auto HOLD = 4s;       // on the menu, after it first shows and after the last resize
constexpr auto STEP_LIMIT = 3s; // a resize the window manager refuses is given up

// The game's own window: the one shown.
SDL_Window* ShownWindow()
{
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id); w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN))
            return w;
    return nullptr;
}

// The game, held on its main menu; at the end it writes its peak and its
// window's size to the result file and ends the process.
class MenuProbe : public game::ui::VelmoraGame {
public:
    MenuProbe(platform::GameServices& services, bool resize, std::string result)
        : VelmoraGame(services), resize(resize), result(std::move(result))
    {
    }
    void Draw(const platform::GameTime& gameTime) override
    {
        VelmoraGame::Draw(gameTime);
        auto* menu = Item("mainMenu");
        if (!menu || !menu->Visible() || done)
            return;
        const auto now = Clock::now();
        if (!since) {
            since = now;
            return;
        }
        const platform::Rectangle bounds = Window().ClientBounds();
        const bool settled = step == 0 || (bounds.Width == want.Width && bounds.Height == want.Height);
        if (resize && step <= SIZES && (settled ? now - *since >= 1s : now - *since >= STEP_LIMIT)) {
            // Seven sizes of the screen's, then the window's own again.
            static constexpr int SCALES[SIZES] = {90, 75, 60, 85, 70, 95, 80};
            if (step == 0)
                own = bounds;
            want = step < SIZES ? platform::Rectangle{0, 0, own.Width * SCALES[step] / 100,
                                                      own.Height * SCALES[step] / 100}
                                : own;
            if (SDL_Window* window = ShownWindow())
                SDL_SetWindowSize(window, want.Width, want.Height);
            ++step;
            since = now;
            return;
        }
        if ((resize && step <= SIZES) || now - *since < HOLD)
            return;
        done = true;
        const std::string file = result;
        platform::UiDispatcher::Main().RunAsync([file, bounds] {
            if (std::FILE* out = std::fopen(file.c_str(), "w")) {
                std::fprintf(out, "%ld %d %d\n", PeakKiBSinceExec(), bounds.Width, bounds.Height);
                std::fclose(out);
            }
            _exit(0);
        });
    }

private:
    static constexpr int SIZES = 7;
    bool resize;
    std::string result;
    std::optional<Clock::time_point> since;
    platform::Rectangle own, want;
    int step = 0;
    bool done = false;
};

// base: the promotion service's address, empty for a game without the client.
int Child(bool resize, const std::string& base, const std::string& result)
{
    if (!base.empty()) {
        promo::DrovelLib::Options options;
        options.ProductionBase = base;
        promo::DrovelLib::ResetForTesting(options);
        game::ui::VelmoraGame::DROVEL_APP_KEY = "ABCDEFGHIJ0123456789abcdefghij01";
    }
    app::App application(
        [resize, result](platform::GameServices& services) -> std::unique_ptr<platform::Game> {
            return std::make_unique<MenuProbe>(services, resize, result);
        });
    return application.Main({});
}

pid_t Spawn(const std::vector<std::string>& args, const fs::path& log,
            std::vector<std::pair<int, int>> fds = {})
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    for (auto [from, to] : fds)
        posix_spawn_file_actions_adddup2(&actions, from, to);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

[[noreturn]] void Fail(const std::string& what, const fs::path& log = {})
{
    std::fprintf(stderr, "bench_menu_memory: %s\n", what.c_str());
    if (!log.empty()) {
        std::ifstream text(log);
        std::fprintf(stderr, "%s", std::string(std::istreambuf_iterator<char>(text), {}).c_str());
    }
    std::exit(1);
}

// Xvfb on a display number of its own choice, and openbox on it, until this goes.
class XScreen {
public:
    explicit XScreen(const fs::path& logs)
    {
        int fds[2];
        if (pipe(fds) != 0)
            Fail("no pipe");
        const std::string size = std::to_string(SCREEN_W) + "x" + std::to_string(SCREEN_H) + "x24";
        server = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp"},
                       logs / "xvfb.log", {{fds[1], 3}});
        close(fds[1]);
        std::string number;
        const auto until = Clock::now() + 30s;
        while (server && Clock::now() < until && number.find('\n') == std::string::npos) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char buffer[16];
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            number.append(buffer, static_cast<size_t>(got));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos)
            Fail("Xvfb did not start", logs / "xvfb.log");
        name = ":" + number.substr(0, number.find('\n'));
        setenv("DISPLAY", name.c_str(), 1);
        display = XOpenDisplay(name.c_str());
        if (!display)
            Fail("cannot open " + name);
        manager = Spawn({"openbox", "--sm-disable"}, logs / "openbox.log");
        if (!manager || !WaitUntilManaged())
            Fail("openbox did not take the screen", logs / "openbox.log");
    }
    ~XScreen()
    {
        XCloseDisplay(display);
        for (pid_t pid : {manager, server})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }
    const std::string& Name() const { return name; }

private:
    // The manager frames a window of our own (openbox drops the maps that come
    // while it starts: asked again).
    bool WaitUntilManaged() const
    {
        const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 64, 0, 0, 0);
        const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
        bool framed = false;
        for (const auto until = Clock::now() + 30s; !framed && Clock::now() < until;
             std::this_thread::sleep_for(200ms)) {
            XMapWindow(display, probe);
            XSync(display, False);
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            framed = XGetWindowProperty(display, probe, extents, 0, 4, False, XA_CARDINAL, &type, &format,
                                        &count, &after, &data) == Success &&
                     count == 4;
            if (data)
                XFree(data);
        }
        XDestroyWindow(display, probe);
        XSync(display, False);
        return framed;
    }

    pid_t server = 0, manager = 0;
    std::string name;
    Display* display = nullptr;
};

// The tests' fake promotion service as its own process (the game's children
// carry none of its code), which prints its address first, then one line a request.
class FakeService {
public:
    FakeService(const std::string& program, fs::path log) : log(std::move(log))
    {
        pid = Spawn({program}, this->log);
        for (const auto until = Clock::now() + 30s; pid > 0 && base.empty() && Clock::now() < until;
             std::this_thread::sleep_for(50ms)) {
            std::ifstream in(this->log);
            std::string line;
            if (std::getline(in, line) && line.starts_with("http://") && !in.eof())
                base = line;
        }
        if (base.empty())
            Fail("the fake service did not start", this->log);
    }
    ~FakeService() { Stop(); }
    const std::string& Base() const { return base; }
    void Stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = 0;
        }
    }
    // Lines of its log that hold the text.
    size_t Count(const std::string& text) const
    {
        std::ifstream in(log);
        size_t n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.find(text) != std::string::npos;
        return n;
    }

private:
    fs::path log;
    pid_t pid = 0;
    std::string base;
};

struct Sample {
    long PeakKiB = 0;
    int Width = 0, Height = 0;
};

Sample RunOnce(const std::vector<std::string>& command, const fs::path& root)
{
    const fs::path data = root / "data", result = root / "result.txt", log = root / "child.log";
    fs::remove_all(data);
    fs::create_directories(data);
    fs::remove(result);
    std::vector<std::string> args = command;
    args.push_back(result.string());
    const pid_t pid = Spawn(args, log);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail(command[0] + " " + command[1] + " failed (status " + std::to_string(status) + "); its output:",
             log);
    Sample s;
    std::ifstream in(result);
    if (!(in >> s.PeakKiB >> s.Width >> s.Height))
        Fail(command[0] + " wrote no figures; its output:", log);
    return s;
}

double MiB(long kib)
{
    return double(kib) / 1024.0;
}

void Report(const char* what, const std::vector<Sample>& samples, const std::vector<Sample>& floor)
{
    auto peaks = [](const std::vector<Sample>& v) {
        std::vector<long> p;
        for (const auto& s : v)
            p.push_back(s.PeakKiB);
        std::sort(p.begin(), p.end());
        return p;
    };
    const auto p = peaks(samples), f = peaks(floor);
    const long median = p[(p.size() - 1) / 2], floorMedian = f[(f.size() - 1) / 2];
    std::printf("%-40s peak median %6.1f MiB  min %6.1f  max %6.1f  (%.2fx minimal)  window %dx%d\n", what,
                MiB(median), MiB(p.front()), MiB(p.back()), double(median) / double(floorMedian),
                samples.back().Width, samples.back().Height);
}

} // namespace

int main(int argc, char** argv)
{
    // A child: --menu|--resize [--client BASE] RESULT
    if (argc >= 3 && (std::string(argv[1]) == "--menu" || std::string(argv[1]) == "--resize")) {
        if (!std::getenv("VELMORA_CONTENT_DIR"))
            setenv("VELMORA_CONTENT_DIR", VELMORA_CONTENT_DIR, 1);
        const bool client = argc == 5 && std::string(argv[2]) == "--client";
        if (argc != 3 && !client)
            return 2;
        return Child(std::string(argv[1]) == "--resize", client ? argv[3] : "", argv[argc - 1]);
    }
    if (argc > 2 || (argc == 2 && std::atoi(argv[1]) <= 0)) {
        std::fprintf(stderr, "usage: bench_menu_memory [runs]\n");
        return 2;
    }
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const fs::path self = fs::canonical("/proc/self/exe");
    const std::string minimal = (self.parent_path() / "minimal_sdl").string();
#ifdef VELMORA_FAKE_SERVICE
    const std::string fake = VELMORA_FAKE_SERVICE;
#else
    const std::string fake; // a build without the tests: no client case
#endif
    const fs::path root =
        fs::temp_directory_path() / ("velmora-bench-menu-memory-" + std::to_string(getpid()));
    fs::create_directories(root);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "data" / "cache").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_VIDEODRIVER");
    std::vector<Sample> menu, resized, client, floor;
    size_t sessions = 0, fetched = 0;
    {
        XScreen screen(root);
        std::optional<FakeService> service;
        if (!fake.empty())
            service.emplace(fake, root / "fake-service.log");
        for (int i = 0; i < runs; ++i) {
            menu.push_back(RunOnce({self.string(), "--menu"}, root));
            resized.push_back(RunOnce({self.string(), "--resize"}, root));
            if (service)
                client.push_back(RunOnce({self.string(), "--menu", "--client", service->Base()}, root));
            const std::string size =
                std::to_string(menu.back().Width) + "x" + std::to_string(menu.back().Height);
            floor.push_back(
                RunOnce({minimal, "--size", size, "--seconds", "5", "--streaming", "--peak"}, root));
        }
        std::printf("%d runs each, Xvfb %dx%d with openbox (%s)\n", runs, SCREEN_W, SCREEN_H,
                    screen.Name().c_str());
        if (service) {
            service->Stop();
            sessions = service->Count(" /session ");
            fetched = service->Count("image host: GET ");
        }
    }
    fs::remove_all(root);
    Report("minimal SDL, window-sized streaming", floor, floor);
    Report("velmora, main menu, client off", menu, floor);
    Report("velmora, main menu through seven sizes", resized, floor);
    if (fake.empty()) {
        std::printf("no client case: this build has no fake service (VELMORA_TESTS off)\n");
        return 0;
    }
    Report("velmora, main menu, client on", client, floor);
    // Evidence that the client's runs met the service and fetched its images.
    std::printf("client on: %zu session requests, %zu images fetched\n", sessions, fetched);
    return sessions < size_t(runs) ? 1 : 0;
}
