// The window code against a real X server: each test starts its own Xvfb on a
// free display number (and openbox where it needs a window manager), then
// judges by what the window does: mapped, framed within the screen, a click
// reaching the game. This binary runs without SDL_VIDEODRIVER=dummy.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/Game.h"
#include "platform/host/GameHost.h"
#include "platform/host/WindowPlacement.h"
#include "platform/host/X11Window.h"
#include "support/TestSupport.h"

// Last: Xlib's macros (None, Success) would clash with names above.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include "support/XServer.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;
using testsupport::Program;
using testsupport::XServer;

Window XWindowOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE ? info.info.x11.window : 0;
}

bool Inside(const Rectangle& inner, const Rectangle& outer)
{
    return inner.X >= outer.X && inner.Y >= outer.Y && inner.Right() <= outer.Right() &&
           inner.Bottom() <= outer.Bottom();
}

std::string Show(const std::optional<Rectangle>& r)
{
    if (!r)
        return "none";
    return std::to_string(r->Width) + "x" + std::to_string(r->Height) + " at " + std::to_string(r->X) + "," +
           std::to_string(r->Y);
}

// A game whose frames run the test's steps; it ends when the step says so or
// at the deadline (a failure).
class ScriptedGame : public Game {
public:
    using Game::Game;
    void Update(const GameTime&) override
    {
        ++frame;
        if (CurrentInput().Mouse.LeftButton == ButtonState::Pressed)
            clicked = true;
        if (Clock::now() > deadline) {
            timedOut = true;
            Exit();
            return;
        }
        if (Step && Step(frame))
            Exit();
    }
    void Draw(const GameTime&) override {}

    std::function<bool(int)> Step; // true: done
    int frame = 0;
    bool clicked = false;
    bool timedOut = false;
    Clock::time_point deadline = Clock::now() + testsupport::LONG_WAIT_DEADLINE;
};

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_DATA_HOME", (home.Path() / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home.Path() / "cache").c_str(), 1);
    }
    // A test ends only when the map requests it made have: their connections
    // share libXau's buffer with the next test's, while its server still runs.
    void TearDown() override
    {
        EXPECT_TRUE(testsupport::WaitFor([] { return X11MapRequestsInFlight() == 0; }))
            << "a map request is still at work";
    }

    void StartX(int width, int height)
    {
        x = std::make_unique<XServer>(width, height);
        ASSERT_TRUE(x->Running()) << "Xvfb did not start (scripts/deps.sh installs xvfb)";
        screen = {0, 0, width, height};
    }
    void StartManager()
    {
        manager = std::make_unique<Program>(std::vector<std::string>{"openbox", "--sm-disable"});
        ASSERT_TRUE(manager->Started()) << "openbox did not start (scripts/deps.sh installs it)";
    }
    bool WaitForManager() const
    {
        return testsupport::WaitFor([&] { return x->Managed(); }) && x->Manages();
    }
    // xdotool clicks there, its own program; false when it cannot start. Its
    // --sync waits for the pointer to move, which never comes when the pointer
    // is there already (a fresh server's pointer is at the screen's centre).
    bool ClickAt(int screenX, int screenY)
    {
        std::vector<std::string> args{"xdotool"};
        if (x->Pointer() != std::pair(screenX, screenY))
            args.insert(args.end(),
                        {"mousemove", "--sync", std::to_string(screenX), std::to_string(screenY)});
        args.insert(args.end(), {"click", "1"});
        clicker = std::make_unique<Program>(args);
        return clicker->Started();
    }

    testsupport::TempDir home;
    std::unique_ptr<XServer> x;
    std::unique_ptr<Program> manager;
    std::unique_ptr<Program> clicker;
    Rectangle screen;
};

// A start under a manager: mapped at once, framed within the screen, and the
// server's rendering known.
TEST_F(RealWindow, UnderAManagerTheWindowShowsFramedWithinTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(StartX(1920, 1080));
    ASSERT_NO_FATAL_FAILURE(StartManager());
    ASSERT_TRUE(WaitForManager());
    SdlGameHost host;
    EXPECT_TRUE(X11OffersDirectRendering(host.Window()).has_value());
    ScriptedGame game(host.Services());
    std::optional<Rectangle> frame;
    game.Step = [&](int) {
        frame = x->FrameOf(XWindowOf(host.Window()));
        return frame && x->Viewable(XWindowOf(host.Window()));
    };
    host.Run(game);
    ASSERT_FALSE(game.timedOut) << "never framed and mapped";
    EXPECT_TRUE(Inside(*frame, screen)) << Show(frame);
}

// A first start on a 1366x768 screen under a running manager: the frame comes
// at once, leaves the fitted window below the board's size, and the window
// opens maximised, its frame within the screen.
TEST_F(RealWindow, AFirstStartOnALaptopScreenUnderAManagerOpensMaximised)
{
    ASSERT_NO_FATAL_FAILURE(StartX(1366, 768));
    ASSERT_NO_FATAL_FAILURE(StartManager());
    ASSERT_TRUE(WaitForManager());
    SdlGameHost host;
    ScriptedGame game(host.Services());
    std::optional<Rectangle> frame;
    bool maximized = false;
    game.Step = [&](int) {
        frame = x->FrameOf(XWindowOf(host.Window()));
        maximized = x->MaximizedOnServer(XWindowOf(host.Window()));
        return frame && Inside(*frame, screen) && maximized;
    };
    host.Run(game);
    EXPECT_FALSE(game.timedOut) << "never maximised within the screen: " << Show(frame)
                                << (maximized ? ", maximised" : ", not maximised");
}

// No manager at all: SDL's own show maps it at the fitted place.
TEST_F(RealWindow, WithNoManagerTheWindowShowsFitted)
{
    ASSERT_NO_FATAL_FAILURE(StartX(1366, 768));
    SdlGameHost host;
    EXPECT_TRUE(x->Viewable(XWindowOf(host.Window())));
    Rectangle opened;
    SDL_GetWindowPosition(host.Window(), &opened.X, &opened.Y);
    SDL_GetWindowSize(host.Window(), &opened.Width, &opened.Height);
    EXPECT_EQ(Show(opened), Show(FitWindow(screen, {}, 1366, 768)));
}

// A manager that started after the game (as at log-in) frames a window that
// filled the screen: it is fitted again so the frame is on the screen, and the
// first click on the still unfocused window reaches the game.
TEST_F(RealWindow, AManagerStartedAfterTheGameGetsAFittedWindowAndTheFirstClickActs)
{
    ASSERT_NO_FATAL_FAILURE(StartX(1366, 768));
    SdlGameHost host;
    ScriptedGame game(host.Services());
    std::optional<Rectangle> frame;
    bool clickSent = false;
    game.Step = [&](int number) {
        if (number == 2)
            StartManager();
        if (!clickSent) {
            frame = x->FrameOf(XWindowOf(host.Window()));
            // Once the frame lies within the screen and nothing else moves it.
            if (!frame || !Inside(*frame, screen) || !x->Managed())
                return false;
            EXPECT_FALSE(game.clicked);
            clickSent = ClickAt(frame->X + frame->Width / 2, frame->Y + frame->Height / 2);
            return !clickSent;
        }
        return game.clicked;
    };
    host.Run(game);
    EXPECT_FALSE(game.timedOut) << (clickSent ? "the first click never reached the game"
                                              : "the frame never came within the screen: " + Show(frame));
    EXPECT_TRUE(game.clicked);
}

// The same manager started seconds after the game, past the host's wait for
// the frame report (1366x768, the window as large as the screen): the frame
// it adds is still brought within the screen, the window maximised as a first
// start on that screen is.
TEST_F(RealWindow, AManagerStartedLongAfterTheGameStillGetsAFittedWindow)
{
    ASSERT_NO_FATAL_FAILURE(StartX(1366, 768));
    SdlGameHost host;
    ScriptedGame game(host.Services());
    const auto late = Clock::now() + std::chrono::seconds(5);
    std::optional<Rectangle> frame;
    bool maximized = false;
    game.Step = [&](int) {
        if (!manager && Clock::now() > late)
            StartManager();
        frame = x->FrameOf(XWindowOf(host.Window()));
        maximized = x->MaximizedOnServer(XWindowOf(host.Window()));
        return frame && Inside(*frame, screen) && maximized;
    };
    host.Run(game);
    EXPECT_FALSE(game.timedOut) << "the frame never came within the screen maximised: " << Show(frame)
                                << (maximized ? ", maximised" : ", not maximised");
}

int xErrorsSeen = 0;
int CountXError(Display*, XErrorEvent*)
{
    ++xErrorsSeen;
    return 0;
}

// A manager stopped for longer than the map requests wait (a real 6 s and
// more): the start goes on without the window, which shows, framed within the
// screen, once the manager comes back. The X error handler the game had before
// is back once the wait is broken.
TEST_F(RealWindow, AManagerStoppedPastTheRequestsShowsTheWindowWhenItComesBack)
{
    ASSERT_NO_FATAL_FAILURE(StartX(1366, 768));
    ASSERT_NO_FATAL_FAILURE(StartManager());
    ASSERT_TRUE(WaitForManager());
    manager->Signal(SIGSTOP);
    const auto handlerBefore = XSetErrorHandler(CountXError);
    std::optional<SdlGameHost> host;
    ASSERT_NO_THROW(host.emplace());
    const Window window = XWindowOf(host->Window());
    EXPECT_FALSE(x->Viewable(window)) << "the manager was stopped: nothing could map it";
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(host->Window(), &info), SDL_TRUE);
    xErrorsSeen = 0;
    XSetInputFocus(info.info.x11.display, window, RevertToNone, CurrentTime); // BadMatch: not viewable
    XSync(info.info.x11.display, False);
    EXPECT_EQ(xErrorsSeen, 1) << "X errors after the broken wait went past the handler the game had";
    XSetErrorHandler(handlerBefore);
    ScriptedGame game(host->Services());
    std::optional<Rectangle> frame;
    game.Step = [&](int number) {
        if (number == 2)
            manager->Signal(SIGCONT);
        frame = x->FrameOf(window);
        return frame && Inside(*frame, screen) && x->Viewable(window);
    };
    host->Run(game);
    EXPECT_FALSE(game.timedOut) << "not shown framed within the screen: " << Show(frame);
}

// The requests' own connections return while another client holds the server
// grabbed; the request goes out once the grab ends.
TEST_F(RealWindow, TheMapRequestsDoNotWaitOutAServerGrab)
{
    ASSERT_NO_FATAL_FAILURE(StartX(1366, 768));
    SdlGameHost host;
    SDL_HideWindow(host.Window());
    const X11MapRequests requests = X11MapRequestsFor(host.Window());
    ASSERT_TRUE(requests.AskAgain && requests.BreakWait);
    Display* grabber = XOpenDisplay(x->Name().c_str());
    ASSERT_NE(grabber, nullptr);
    XGrabServer(grabber);
    XSync(grabber, False);
    auto asked = std::async(std::launch::async, [&] {
        requests.AskAgain();
        requests.BreakWait();
    });
    const bool returned = asked.wait_for(testsupport::WAIT_DEADLINE) == std::future_status::ready;
    XUngrabServer(grabber);
    XCloseDisplay(grabber);
    asked.wait();
    EXPECT_TRUE(returned) << "the requests waited for the grab to end";
    // No manager: the map asked for again maps the window once the grab is over.
    EXPECT_TRUE(testsupport::WaitFor([&] { return x->Viewable(XWindowOf(host.Window())); }));
}

// Two requests, the second made while the first's connection is still
// opening (held here, as a server grab holds it): the second connection opens
// only once the first has, as the authority reader's shared buffer needs.
TEST_F(RealWindow, TheRequestsConnectionsOpenOneAtATime)
{
    ASSERT_NO_FATAL_FAILURE(StartX(1366, 768));
    SdlGameHost host;
    const X11MapRequests requests = X11MapRequestsFor(host.Window());
    ASSERT_TRUE(requests.AskAgain);
    struct Openings {
        std::mutex mutex;
        std::condition_variable changed;
        int opening = 0, most = 0, opened = 0;
        bool released = false;
    };
    auto openings = std::make_shared<Openings>();
    SetX11SideConnectForTesting([openings](const char* name) {
        {
            std::unique_lock lock(openings->mutex);
            openings->most = std::max(openings->most, ++openings->opening);
            openings->changed.notify_all();
            // Held until the test lets go, or until a second one opens beside it.
            openings->changed.wait_for(lock, testsupport::WAIT_DEADLINE,
                                       [&] { return openings->released || openings->opening > 1; });
            --openings->opening;
            ++openings->opened;
            openings->changed.notify_all();
        }
        return xcb_connect(name, nullptr);
    });
    requests.AskAgain(); // back at its limit, its connection held opening
    requests.AskAgain();
    {
        std::unique_lock lock(openings->mutex);
        openings->released = true;
        openings->changed.notify_all();
        EXPECT_TRUE(openings->changed.wait_for(lock, testsupport::WAIT_DEADLINE,
                                               [&] { return openings->opened == 2; }));
    }
    SetX11SideConnectForTesting({});
    std::lock_guard lock(openings->mutex);
    EXPECT_EQ(openings->most, 1) << "two connections opened at once";
}

// Run as a process of its own by the test below (skipped otherwise): a map
// request waits out a server grab that another client lets go of only as the
// process ends, so the request lands while static destruction runs.
TEST(MapRequestAtExit, Helper)
{
    const char* display = std::getenv("VELMORA_MAP_REQUEST_AT_EXIT");
    if (!display)
        GTEST_SKIP() << "a helper of RealWindow.AnExitDuringAMapRequestEndsCleanly";
    setenv("DISPLAY", display, 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        std::_Exit(3);
    SDL_Window* window = SDL_CreateWindow("helper", 0, 0, 320, 180, SDL_WINDOW_HIDDEN);
    const X11MapRequests requests = X11MapRequestsFor(window);
    Display* grabber = XOpenDisplay(display);
    if (!window || !requests.AskAgain || !grabber)
        std::_Exit(4);
    XGrabServer(grabber);
    XSync(grabber, False);
    struct LetGoAtExit {
        Display* grabber;
        Window window;
        ~LetGoAtExit()
        {
            XUngrabServer(grabber);
            const bool landed = testsupport::WaitFor([&] {
                XWindowAttributes attributes{};
                return XGetWindowAttributes(grabber, window, &attributes) &&
                       attributes.map_state == IsViewable;
            });
            if (!landed)
                std::_Exit(5);
        }
    };
    static LetGoAtExit letGo{grabber, XWindowOf(window)};
    requests.AskAgain(); // back after its limit, its connection still waiting
    std::exit(0);
}

// The process ends promptly and cleanly (under the sanitizers too) when a map
// request's side connection does its work during the exit.
TEST_F(RealWindow, AnExitDuringAMapRequestEndsCleanly)
{
    ASSERT_NO_FATAL_FAILURE(StartX(1366, 768));
    setenv("VELMORA_MAP_REQUEST_AT_EXIT", x->Name().c_str(), 1);
    const std::string output = (home.Path() / "helper.txt").string();
    Program helper({"/proc/self/exe", "--gtest_filter=MapRequestAtExit.Helper"}, output);
    unsetenv("VELMORA_MAP_REQUEST_AT_EXIT");
    ASSERT_TRUE(helper.Started());
    std::optional<int> status;
    EXPECT_TRUE(testsupport::WaitFor([&] { return (status = helper.Ended()).has_value(); }))
        << "the process did not end";
    helper.Kill();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "status " << *status << ": " << testsupport::ReadFile(output);
}

// ---- the benchmarks' floor

#ifdef VELMORA_MINIMAL_SDL
// The renderer a program logs it took.
std::optional<std::string> RendererLine(const std::string& output)
{
    const std::string said = testsupport::ReadFile(output);
    const auto at = said.find("window renderer: ");
    const auto end = said.find('\n', at);
    if (at == std::string::npos || end == std::string::npos)
        return std::nullopt;
    return said.substr(at, end - at);
}

// bench_startup sets the game's start beside minimal_sdl's: on a display whose GL
// draws on the CPU, a floor that took another renderer would be no floor.
TEST_F(RealWindow, TheBenchmarksFloorTakesTheGamesRenderer)
{
    StartX(1366, 768);
    setenv("VELMORA_CONTENT_DIR", testsupport::ContentDir().c_str(), 1);
    const std::string gameOutput = (home.Path() / "game.txt").string();
    Program game({VELMORA_GAME}, gameOutput);
    ASSERT_TRUE(game.Started());
    std::optional<std::string> taken;
    ASSERT_TRUE(testsupport::WaitFor([&] { return (taken = RendererLine(gameOutput)).has_value(); }))
        << testsupport::ReadFile(gameOutput);
    game.Kill();
    const std::string floorOutput = (home.Path() / "floor.txt").string();
    Program floor({VELMORA_MINIMAL_SDL, "--first-frame", "--size", "1366x768"}, floorOutput);
    ASSERT_TRUE(floor.Started());
    std::optional<int> status;
    ASSERT_TRUE(testsupport::WaitFor([&] { return (status = floor.Ended()).has_value(); }));
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << testsupport::ReadFile(floorOutput);
    EXPECT_EQ(RendererLine(floorOutput), taken) << testsupport::ReadFile(floorOutput);
}
#endif

// ---- the game itself, with no screen to show its window on

struct NoScreenCase {
    const char* Name;
    bool DisplaySet; // DISPLAY names a server that is not there, else it is unset
};

void PrintTo(const NoScreenCase& c, std::ostream* os)
{
    *os << c.Name;
}

class NoScreen : public RealWindow, public ::testing::WithParamInterface<NoScreenCase> {};

// Ends at once with a message naming the display and a failing exit code,
// leaving what the player saved as it was.
TEST_P(NoScreen, TheStartEndsWithAMessageAndTouchesNothingSaved)
{
    const std::filesystem::path folder = home.Path() / "data" / "velmora";
    std::filesystem::create_directories(folder);
    const std::string settings = "saved settings, not to be touched";
    const std::string placement = "x=10\ny=20\nwidth=800\nheight=450\nmaximized=0\n";
    {
        std::ofstream(folder / "settingsE.dat", std::ios::binary) << settings;
        std::ofstream(folder / "window-placement", std::ios::binary) << placement;
    }
    // A display number no server holds: its socket and lock are both absent.
    std::string absent;
    for (int n = 4000; absent.empty() && n < 5000; ++n) {
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            absent = ":" + std::to_string(n);
    }
    if (GetParam().DisplaySet)
        setenv("DISPLAY", absent.c_str(), 1);
    else
        unsetenv("DISPLAY");
    setenv("VELMORA_CONTENT_DIR", testsupport::ContentDir().c_str(), 1);
    const std::string output = (home.Path() / "output.txt").string();
    Program game({VELMORA_GAME}, output);
    ASSERT_TRUE(game.Started());
    std::optional<int> status;
    EXPECT_TRUE(testsupport::WaitFor([&] { return (status = game.Ended()).has_value(); }))
        << "the game ran on with no screen";
    game.Kill();
    unsetenv("DISPLAY");
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0);
    const std::string said = testsupport::ReadFile(output);
    EXPECT_NE(said.find("no screen"), std::string::npos) << said;
    if (GetParam().DisplaySet)
        EXPECT_NE(said.find("\"" + absent + "\""), std::string::npos) << said;
    else
        EXPECT_NE(said.find("DISPLAY"), std::string::npos) << said;
    EXPECT_EQ(testsupport::ReadFile(folder / "settingsE.dat"), settings);
    EXPECT_EQ(testsupport::ReadFile(folder / "window-placement"), placement);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files.size(), 2u) << "a file was added";
}

INSTANTIATE_TEST_SUITE_P(Table, NoScreen,
                         ::testing::Values(NoScreenCase{"DisplayWithNoServer", true},
                                           NoScreenCase{"NoDisplayNamed", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
