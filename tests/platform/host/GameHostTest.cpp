/*
 * Tests the game loop through two hosts: a headless one stepped frame by frame with scripted input
 * and time, and the SDL one running its own loop. A fake game writes its callbacks as text lines
 * in the order they come and offers hooks through which a test acts from inside a frame; the tests
 * then compare the recorded lines. A game is built from its host's services, so the host is
 * declared first and outlives it. The SDL tests feed closes, focus and sizes in through the real
 * event queue or signals. They touch process-wide state, so the fixture restores the data folder
 * variable and the cleaning switch after each test.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/files/AtomicFile.h"
#include "platform/system/FileDescriptor.h"
#include "platform/files/Paths.h"
#include "platform/host/GameHost.h"
#include "platform/host/WindowPlacement.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/graphics/SdlGraphicsDevice.h"
#include "platform/drawing/SpriteBatch.h"
#include "platform/host/UiDispatcher.h"
#include "support/TestSupport.h"

using namespace platform;

namespace {

// Logs what the host makes it do; OnFrame runs inside each Update.
class FakeGame : public Game {
public:
    explicit FakeGame(GameServices& services) : Game(services)
    {
        // Subscribed in the constructor, so a size change is logged from the start, before
        // Initialize as well. The handler reads the bounds from the window, so the line shows the
        // size already in force when the event is raised.
        Window().ClientSizeChanged.Subscribe([this] {
            auto b = Window().ClientBounds();
            Log("size " + std::to_string(b.Width) + "x" + std::to_string(b.Height));
        });
    }

    void Initialize() override
    {
        // Logged before the hook and the base call, so this line comes first whatever they cause.
        Log("initialize");
        if (OnInitialize)
            OnInitialize();
        Game::Initialize();
    }
    void Update(const GameTime& time) override
    {
        // Stays set through the OnFrame hook. A host that delivered a close or focus change from
        // inside the hook would be caught by LifeEvent.
        inUpdate = true;
        ++frame;
        Log("update");
        // Time and input are copied before the hook runs, so OnFrame can read this frame's values
        // from lastTime and lastInput.
        lastTime = time;
        lastInput = CurrentInput();
        if (OnFrame)
            OnFrame(frame);
        inUpdate = false;
    }
    void Draw(const GameTime&) override { Log("draw"); }
    void OnActivated() override
    {
        LifeEvent("activated");
        Game::OnActivated();
    }
    void OnDeactivated() override
    {
        LifeEvent("deactivated");
        // Runs after the line is logged and before the base handler, which lets a test save a file
        // in the middle of a quit.
        if (OnDeactivate)
            OnDeactivate();
        Game::OnDeactivated();
    }
    void OnSuspending() override
    {
        LifeEvent("suspending");
        Game::OnSuspending();
    }

    void Log(const std::string& s) { log.push_back(s); }
    // Writes to both lists: life holds only activation and suspension, so a test can compare that
    // sequence without knowing how many frames ran, while log shows where it fell among the
    // updates and draws.
    void LifeEvent(const std::string& s)
    {
        if (inUpdate)
            raisedDuringUpdate = true;
        life.push_back(s);
        Log(s);
    }

    std::function<void()> OnInitialize;
    std::function<void()> OnDeactivate;
    std::function<void(int)> OnFrame;
    std::vector<std::string> log;
    std::vector<std::string> life;
    bool inUpdate = false;
    // Latched: once set it is not cleared, so a single check after the run covers all of its
    // frames.
    bool raisedDuringUpdate = false;
    // Raised before OnFrame is called, so the hook sees 1 in the first frame.
    int frame = 0;
    GameTime lastTime;
    InputSnapshot lastInput;
};

TEST(HeadlessGameHost, RunsTheLoopInOrderWithScriptedInputAndTime)
{
    HeadlessGameHost host(320, 200, true);
    FakeGame game(host.Services());
    // Queued during Update but run after Draw and before RunFrame returns, as the order "update",
    // "draw", "job" below shows. The job holds references to locals of this test, so it must not
    // be left in the process-wide queue.
    game.OnFrame = [&](int) { UiDispatcher::Main().RunAsync([&] { game.Log("job"); }); };
    host.Start(game);

    InputSnapshot input;
    input.Mouse.X = 30;
    input.Mouse.Y = 40;
    input.Mouse.LeftButton = ButtonState::Pressed;
    input.Keyboard.SetKey(Keys::Escape, true);
    input.Touches.push_back({7, TouchLocationState::Pressed, {5, 6}, TouchLocationState::Invalid, {}, false});
    // One character that takes two bytes in UTF-8, so text cut or converted bytewise would show.
    input.TextInput = "\xc3\xa9";
    host.RunFrame(TimeSpan::FromMilliseconds(20), input);
    EXPECT_EQ(game.lastInput.Mouse.X, 30);
    EXPECT_EQ(game.lastInput.Mouse.LeftButton, ButtonState::Pressed);
    EXPECT_TRUE(game.lastInput.Keyboard.IsKeyDown(Keys::Escape));
    ASSERT_EQ(game.lastInput.Touches.size(), 1u);
    EXPECT_EQ(game.lastInput.Touches[0].Id, 7);
    EXPECT_EQ(game.lastInput.TextInput, "\xc3\xa9");

    // Without an input argument the frame gets an empty snapshot; the touch of the first frame
    // must not linger.
    host.RunFrame(TimeSpan::FromMilliseconds(35));
    EXPECT_TRUE(game.lastInput.Touches.empty()) << "each frame gets its own snapshot";
    EXPECT_EQ(game.lastTime.ElapsedGameTime, TimeSpan::FromMilliseconds(35));
    // The total is the sum of the steps handed in: 20 ms + 35 ms = 55 ms.
    EXPECT_EQ(game.lastTime.TotalGameTime, TimeSpan::FromMilliseconds(55));

    EXPECT_EQ(game.log,
              (std::vector<std::string>{"initialize", "update", "draw", "job", "update", "draw", "job"}));
    EXPECT_EQ(host.Recorder()->PresentCount(), 2);
}

TEST(HeadlessGameHost, WindowLifeBetweenFrames)
{
    HeadlessGameHost host(320, 200, true);
    FakeGame game(host.Services());
    host.Start(game);

    // A zero size is dropped: the bounds stay 320x200 and the log gets no size line for it.
    host.Resize(0, 0); // minimised
    EXPECT_EQ(game.Window().ClientBounds(), (Rectangle{0, 0, 320, 200}));
    host.Resize(640, 400);
    EXPECT_EQ(host.Graphics().BackBufferWidth(), 640);

    host.Deactivate();
    // The repeat must stay silent; the expected log has one "deactivated" for this pair. The
    // second Close below is held to the same rule.
    host.Deactivate();
    EXPECT_FALSE(game.IsActive());
    host.Activate();
    host.RunFrame(TimeSpan::FromMilliseconds(16));
    // The game is active again here, so closing deactivates it before suspending it.
    host.Close();
    host.Close();
    EXPECT_TRUE(host.IsClosed());
    EXPECT_THROW(host.RunFrame(TimeSpan::FromMilliseconds(16)), std::logic_error);

    EXPECT_EQ(game.log, (std::vector<std::string>{"initialize", "size 640x400", "deactivated", "activated",
                                                  "update", "draw", "deactivated", "suspending"}));
}

TEST(HeadlessGameHost, ExitClosesAfterTheFrameAndRefusesMisuse)
{
    HeadlessGameHost host(100, 100, true);
    // A frame before Start is refused, even one of zero length.
    EXPECT_THROW(host.RunFrame(TimeSpan::Zero()), std::logic_error);
    FakeGame game(host.Services());
    // Exit is called inside Update, yet the host closes only after the frame, and by the time
    // RunFrame returns.
    game.OnFrame = [&](int) { game.Exit(); };
    host.Start(game);
    EXPECT_THROW(host.Start(game), std::logic_error);
    host.RunFrame(TimeSpan::FromMilliseconds(16));
    EXPECT_TRUE(host.IsClosed());
    EXPECT_EQ(game.life, (std::vector<std::string>{"deactivated", "suspending"}));
}

TEST(HeadlessGameHost, DrawsOffscreenAndSavesAScreenshot)
{
    testsupport::TempDir dir;
    HeadlessGameHost host(48, 32);
    FakeGame game(host.Services());
    // Fatal if null, since the pixel checks below dereference it.
    ASSERT_NE(host.Sdl(), nullptr);
    // One white pixel, stretched and tinted when drawn: white times the tint gives the tint
    // itself, so the left half comes out pure green.
    auto white = host.Graphics().CreateTexture(1, 1, {Color::White().PackedValue()}, "white");
    SpriteBatch batch(host.Graphics());
    game.OnFrame = [&](int) {
        host.Graphics().Clear(Color::Black());
        batch.Begin();
        batch.Draw(*white, Rectangle{0, 0, 24, 32}, std::nullopt, Color(0, 255, 0));
        batch.End();
    };
    host.Start(game);
    host.RunFrame(TimeSpan::FromMilliseconds(16));
    // The mask drops the top byte, leaving three colour channels. Green sits in the middle one, so
    // the value is the same in RGB and BGR order. x = 10 lies in the drawn half, 0 to 23, and x =
    // 30 in the cleared one.
    EXPECT_EQ(host.Sdl()->ReadPixel(10, 10) & 0xffffff, 0x00ff00u);
    EXPECT_EQ(host.Sdl()->ReadPixel(30, 10) & 0xffffff, 0u);
    ASSERT_TRUE(host.SavePng(dir.Path() / "shot.png"));
    // Its own size is 1x1, so the width of 48 can only come from the saved file.
    RecordingGraphicsDevice reader(1, 1);
    EXPECT_EQ(reader.LoadTexture(dir.Path() / "shot.png")->Width(), 48);
}

// ---- the real host on SDL's dummy video driver

class SdlGameHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Overwrite is 0 here, so a video driver already chosen in the environment is kept. The
        // data folder below is always replaced, or the tests would read and write the player's
        // real window placement.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        const char* old = std::getenv("XDG_DATA_HOME");
        // Copied into a string before setenv, which may invalidate the pointer getenv returned.
        oldData = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    }
    void TearDown() override
    {
        AtomicFile::StopCleaning(false); // a run's quit stops cleaning for the process
        // A variable that was unset is removed again rather than set to an empty value, which a
        // reader could tell apart.
        if (oldData)
            setenv("XDG_DATA_HOME", oldData->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    // Where the host's window opened, client area on the desktop.
    static Rectangle Opened(SdlGameHost& host)
    {
        Rectangle r;
        SDL_GetWindowPosition(host.Window(), &r.X, &r.Y);
        SDL_GetWindowSize(host.Window(), &r.Width, &r.Height);
        return r;
    }
    // The first display's usable area as the driver reports it.
    static Rectangle Usable()
    {
        // SDL counts the starts of a subsystem, so this pair works before any host exists and also
        // leaves the video of a living host running.
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_Rect r{};
        SDL_GetDisplayUsableBounds(0, &r);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return {r.x, r.y, r.w, r.h};
    }

    // Built before SetUp and destroyed after TearDown, so the variable no longer points at the
    // folder when it goes.
    testsupport::TempDir data;
    std::optional<std::string> oldData;
};

void PushWindowEvent(Uint8 which, int data1 = 0, int data2 = 0)
{
    // Zeroed first, so the event names no window. It only waits in SDL's queue until the host next
    // polls, which is why pushing it from inside Update is a fair test of delivery between frames.
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    e.window.data1 = data1;
    e.window.data2 = data2;
    SDL_PushEvent(&e);
}

void PushQuit()
{
    SDL_Event e = {};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// One way of ending a run, called from inside a frame.
struct Closer {
    const char* Name;
    std::function<void()> Close;
};

// Found by gtest through argument-dependent lookup; otherwise a failing case would be shown as raw
// bytes.
void PrintTo(const Closer& c, std::ostream* os)
{
    *os << c.Name;
}

class SdlGameHostClose : public SdlGameHostTest, public ::testing::WithParamInterface<Closer> {};

TEST_P(SdlGameHostClose, DeactivatesThenSuspendsThenEnds)
{
    SdlGameHost host;
    FakeGame game(host.Services());
    game.IsFixedTimeStep = false;
    int closedAt = 0;
    game.OnFrame = [&](int frame) {
        if (frame == 3) {
            closedAt = frame;
            GetParam().Close();
        }
        // Allows one frame more than expected, so a late close is reported by the exact count
        // below rather than here.
        ASSERT_LE(frame, 4) << "the loop did not end";
    };
    EXPECT_EQ(host.Run(game), 0);
    EXPECT_EQ(closedAt, 3);
    EXPECT_EQ(game.frame, 3) << "no frame runs after the close is seen";
    EXPECT_EQ(game.life, (std::vector<std::string>{"deactivated", "suspending"}));
    // std::raise runs the signal handler before it returns, so still within Update. The game's
    // callbacks must nevertheless wait until the frame is over.
    EXPECT_FALSE(game.raisedDuringUpdate);
    EXPECT_EQ(game.log.back(), "suspending");
}

// The signals are raised while the run has its own handlers in place; their default action would
// end the test process. Names become part of the test names, so they are limited to letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Closers, SdlGameHostClose,
                         ::testing::Values(Closer{"QuitEvent", PushQuit},
                                           Closer{"WindowClose",
                                                  [] { PushWindowEvent(SDL_WINDOWEVENT_CLOSE); }},
                                           Closer{"Sigterm", [] { std::raise(SIGTERM); }},
                                           Closer{"Sigint", [] { std::raise(SIGINT); }},
                                           Closer{"Sighup", [] { std::raise(SIGHUP); }}),
                         [](const auto& info) { return std::string(info.param.Name); });

namespace {

// Temporaries of `file` that gone writers left in the folder.
void PlaceDeadTemporariesOf(const std::filesystem::path& folder, const std::string& file, int count)
{
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        // The counter gives each file its own name, as O_EXCL below fails on one that exists; the
        // number of files is thus exactly count.
        const auto temporary = AtomicFile::TemporaryPath(folder / file, 1, static_cast<std::uint32_t>(i));
        FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        ASSERT_GE(fd.Get(), 0);
    }
}

int TemporariesOf(const std::filesystem::path& folder, const std::string& file)
{
    int left = 0;
    // Each match adds 1. The suffix in the prefix test keeps the finished file itself out of the
    // count.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        left += e.path().filename().string().starts_with(file + ".tmp-");
    return left;
}

} // namespace

// The placement, saved only at the quit, has its temporaries cleaned at the
// start; the quit's own saves clean nothing, whatever the folder holds.
TEST_F(SdlGameHostTest, TheStartCleansThePlacementsTemporariesAndTheQuitsSavesCleanNone)
{
    const std::filesystem::path folder = WindowPlacementFile().parent_path();
    // Placed before the host is built, because the cleaning is expected by the end of its
    // constructor, ahead of Run.
    PlaceDeadTemporariesOf(folder, WindowPlacementFile().filename().string(), 3);
    PlaceDeadTemporariesOf(folder, "settingsE.dat", 3);
    SdlGameHost host;
    EXPECT_EQ(TemporariesOf(folder, WindowPlacementFile().filename().string()), 0);
    FakeGame game(host.Services());
    // Saved during the quit's deactivation. The count must still be 3 afterwards: fewer would mean
    // this save cleaned old temporaries, 4 that it left its own.
    game.OnDeactivate = [&] { AtomicFile::WriteFollowingLink(folder / "settingsE.dat", "saved", true); };
    game.OnFrame = [&](int frame) {
        if (frame == 2)
            std::raise(SIGTERM);
    };
    EXPECT_EQ(host.Run(game), 0);
    EXPECT_EQ(game.life, (std::vector<std::string>{"deactivated", "suspending"}));
    EXPECT_EQ(TemporariesOf(folder, "settingsE.dat"), 3);
}

// SDL's virtual joystick stands in for a gamepad plugged in before the start.
TEST_F(SdlGameHostTest, GamepadsStartAfterTheFirstFrameAndStillWork)
{
    // The dummy driver's window never has the focus, which SDL's gamepad events wait for.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The test holds its own start of the joystick subsystem, so the virtual device exists before
    // the host and outlives it.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // Six axes, all the standard buttons and no hats.
    const int index =
        SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr);
    {
        // The inner scope destroys the host before the stick is closed and detached below.
        SdlGameHost host;
        FakeGame game(host.Services());
        game.IsFixedTimeStep = false;
        // Empty until Initialize runs, so a hook that was never called does not pass for the 0
        // that means "not started".
        std::optional<Uint32> startedAtInitialize;
        std::vector<bool> backDown;
        game.OnInitialize = [&] { startedAtInitialize = SDL_WasInit(SDL_INIT_GAMECONTROLLER); };
        game.OnFrame = [&](int frame) {
            // Read before the press, so frame 1 records false. The button goes down in that frame
            // and frame 2 must see it, which needs the controllers to have been started in
            // between.
            backDown.push_back(game.lastInput.GamePad.BackDown);
            if (frame == 1)
                SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_BACK, 1);
            if (frame == 2)
                game.Exit();
        };
        host.Run(game);
        EXPECT_EQ(startedAtInitialize, 0u) << "the device scan came before the loading screen's first frame";
        EXPECT_EQ(backDown, (std::vector<bool>{false, true}));
    }
    // Undone in reverse order, and the hint is reset so that later tests do not inherit it.
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
}

TEST_F(SdlGameHostTest, FocusAndSizeChangesArriveBetweenFrames)
{
    SdlGameHost host;
    FakeGame game(host.Services());
    game.IsFixedTimeStep = false;
    // With no borders and no saved placement, the window is expected to open at the fitted size.
    const Rectangle fitted = FitWindow(Usable(), {}, 1366, 768);
    EXPECT_EQ(game.Window().ClientBounds(), (Rectangle{0, 0, fitted.Width, fitted.Height}));
    EXPECT_EQ(host.Services().Graphics.BackBufferWidth(), fitted.Width);
    game.OnFrame = [&](int frame) {
        if (frame == 1)
            PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        if (frame == 2) {
            // Both are queued in one frame. The zero size must be dropped as in the headless host,
            // which is why just one size line is expected at the end.
            PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
            PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 0);
        }
        if (frame == 3)
            PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600);
        if (frame == 4)
            game.Exit();
    };
    host.Run(game);
    EXPECT_FALSE(game.raisedDuringUpdate);
    // Having regained the focus after frame 2, the game is active at Exit and so is deactivated a
    // second time.
    EXPECT_EQ(game.life, (std::vector<std::string>{"deactivated", "activated", "deactivated", "suspending"}));
    auto sizes =
        std::count_if(game.log.begin(), game.log.end(), [](auto& s) { return s.rfind("size", 0) == 0; });
    std::string said;
    for (const std::string& line : game.log)
        said += line + "; ";
    EXPECT_EQ(sizes, 1) << said;
    EXPECT_NE(std::find(game.log.begin(), game.log.end(), "size 800x600"), game.log.end());
    // The real window was not resized; 800x600 comes from the event's data alone.
    EXPECT_EQ(game.Window().ClientBounds(), (Rectangle{0, 0, 800, 600}));
}

// First start: fitted to the display. Resized and moved by the player: saved at
// the close and reopened there. A place no display shows: fitted again.
TEST_F(SdlGameHostTest, WindowComesBackWhereThePlayerLeftIt)
{
    const Rectangle usable = Usable();
    const Rectangle fitted = FitWindow(usable, {}, 1366, 768);
    // Offset from the corner of the usable area, so the place is valid wherever that area begins.
    const Rectangle moved{usable.X + 20, usable.Y + 30, 640, 400};
    {
        SdlGameHost host;
        EXPECT_EQ(Opened(host), fitted);
        FakeGame game(host.Services());
        game.OnFrame = [&](int frame) {
            // Moved in frame 1 and left in frame 3, which gives the host a chance to see the
            // resulting events before it saves.
            if (frame == 1) {
                SDL_SetWindowSize(host.Window(), moved.Width, moved.Height);
                SDL_SetWindowPosition(host.Window(), moved.X, moved.Y);
            }
            if (frame == 3)
                game.Exit();
        };
        host.Run(game);
    }
    EXPECT_EQ(LoadWindowPlacement(WindowPlacementFile()), (WindowPlacement{moved, false}));
    {
        SdlGameHost host;
        EXPECT_EQ(Opened(host), moved);
        FakeGame game(host.Services());
        EXPECT_EQ(game.Window().ClientBounds(), (Rectangle{0, 0, moved.Width, moved.Height}));
    }
    // Starts 500 pixels past the right edge of the first display and is marked maximised. Both the
    // place and the state must be dropped.
    ASSERT_TRUE(SaveWindowPlacement(WindowPlacementFile(), {{usable.Right() + 500, 0, 640, 400}, true}));
    {
        SdlGameHost host;
        EXPECT_EQ(Opened(host), fitted);
        EXPECT_EQ(SDL_GetWindowFlags(host.Window()) & SDL_WINDOW_MAXIMIZED, 0u);
    }
}

TEST_F(SdlGameHostTest, SignalsAreOursOnlyDuringARun)
{
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    const auto handlers = [&] {
        std::vector<void (*)(int)> now;
        for (int signal : signals) {
            struct sigaction action = {};
            // A null new action only reads the current one, so looking at the handlers does not
            // disturb them.
            sigaction(signal, nullptr, &action);
            now.push_back(action.sa_handler);
        }
        return now;
    };
    const auto before = handlers();
    {
        SdlGameHost host;
        FakeGame game(host.Services());
        game.OnFrame = [&](int) {
            // Taken inside Update, while the run is under way; each signal must then have a
            // handler other than the one found before.
            const auto during = handlers();
            for (size_t i = 0; i < during.size(); ++i)
                EXPECT_NE(during[i], before[i]) << "signal " << signals[i];
            game.Exit();
        };
        host.Run(game);
    }
    // Compared after the host is gone: the earlier handlers must be back.
    EXPECT_EQ(handlers(), before);
}

} // namespace
