#include "platform/host/GameHost.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/files/AtomicFile.h"
#include "platform/host/AppFocusUtils.h"
#include "platform/input/InputReader.h"
#include "platform/system/Log.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/files/Paths.h"
#include "platform/graphics/PrefaultingAllocator.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/graphics/SdlGraphicsDevice.h"
#include "platform/host/UiDispatcher.h"
#include "platform/host/WindowShowing.h"
#include "platform/host/X11Window.h"

namespace platform {

namespace {

// The board's design size: the window keeps its aspect when the game picks its
// size, and a first window that would be smaller starts maximised.
constexpr int ASPECT_WIDTH = 1366;
constexpr int ASPECT_HEIGHT = 768;
// How long the window manager gets to report the frame it draws around the window.
constexpr auto FRAME_REPORT_WAIT = std::chrono::seconds(2);
// Longest elapsed time handed to one update (after a stall in a debugger, say).
constexpr auto MAX_ELAPSED = std::chrono::milliseconds(500);
// Frame period of the variable time step.
constexpr auto VARIABLE_PERIOD = std::chrono::microseconds(16'667);

std::atomic<bool> stopSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int)
{
    stopSignalled.store(true);
}

// SIGTERM, SIGINT and SIGHUP (the terminal the game was started from closed)
// only set a flag while a run is on; the loop ends between frames.
class StopSignals {
public:
    StopSignals()
    {
        stopSignalled.store(false);
        struct sigaction action = {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < SIGNALS.size(); ++i)
            sigaction(SIGNALS[i], &action, &old[i]);
    }
    ~StopSignals()
    {
        for (std::size_t i = 0; i < SIGNALS.size(); ++i)
            sigaction(SIGNALS[i], &old[i], nullptr);
    }

private:
    static constexpr std::array<int, 3> SIGNALS{SIGTERM, SIGINT, SIGHUP};
    std::array<struct sigaction, 3> old = {};
};

// One frame after the clock has advanced, shared by both hosts:
// snapshot -> Update -> Draw -> Present -> UI dispatcher.
void StepFrame(Game& game, const GameTime& time, InputSnapshot snapshot, GraphicsDevice& graphics)
{
    if (game.Overlay) {
        game.Overlay->Advance(time.ElapsedGameTime);
        game.Overlay->ProcessInput(snapshot);
    }
    game.SetCurrentInput(std::move(snapshot));
    game.Update(time);
    game.Draw(time);
    if (game.Overlay)
        game.Overlay->Draw();
    graphics.Present();
    UiDispatcher::Main().Drain();
}

// The client area's place and size on the desktop.
Rectangle WindowBounds(SDL_Window* window)
{
    Rectangle r;
    SDL_GetWindowPosition(window, &r.X, &r.Y);
    SDL_GetWindowSize(window, &r.Width, &r.Height);
    return r;
}

WindowState StateOf(SDL_Window* window)
{
    const Uint32 flags = SDL_GetWindowFlags(window);
    return {(flags & SDL_WINDOW_MAXIMIZED) != 0, (flags & SDL_WINDOW_MINIMIZED) != 0,
            (flags & SDL_WINDOW_FULLSCREEN) != 0};
}

WindowBorders BordersOf(SDL_Window* window)
{
    WindowBorders borders;
    if (SDL_GetWindowBordersSize(window, &borders.Top, &borders.Left, &borders.Bottom, &borders.Right) != 0) {
        borders = {}; // no frame to allow for
        SDL_ClearError();
    }
    return borders;
}

std::vector<Rectangle> UsableAreas()
{
    std::vector<Rectangle> areas;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(i, &r) == 0 && r.w > 0 && r.h > 0)
            areas.push_back({r.x, r.y, r.w, r.h});
    }
    return areas;
}

// With no display to open, SDL falls back by itself to a driver without a
// screen: a game nobody sees, running on. Only a driver named on purpose may.
std::optional<std::string> NoScreen()
{
    const char* current = SDL_GetCurrentVideoDriver();
    const std::string driver = current ? current : "";
    if (driver != "offscreen" && driver != "dummy")
        return std::nullopt;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const std::string names = asked ? asked : "";
    for (std::size_t start = 0; start <= names.size();) {
        const std::size_t comma = std::min(names.find(',', start), names.size());
        if (SDL_strcasecmp(names.substr(start, comma - start).c_str(), driver.c_str()) == 0)
            return std::nullopt;
        start = comma + 1;
    }
    const auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value && *value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto x11 = named("DISPLAY");
    const auto wayland = named("WAYLAND_DISPLAY");
    std::string why;
    if (x11)
        why = "cannot open the X display \"" + *x11 + "\" (DISPLAY)";
    if (wayland)
        why += (why.empty() ? "cannot open" : " nor") + std::string(" the Wayland display \"") + *wayland +
               "\" (WAYLAND_DISPLAY)";
    if (why.empty())
        why = "neither DISPLAY nor WAYLAND_DISPLAY names a display";
    return "no screen to show the window on: " + why;
}

std::filesystem::path DefaultContentRoot(std::filesystem::path given)
{
    return given.empty() ? ContentRoot() : given;
}

} // namespace

// ---- SdlGameHost

SdlGameHost::SdlGameHost(std::filesystem::path contentRoot, const char* title)
{
    PrefaultingAllocator::InstallForSdl(); // before SDL's first block; a later host keeps SDL's own
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL drops a click that comes with the focus (within 10 ms), as a window
    // manager's click to focus does: the first click on an unfocused window
    // must act all the same.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        throw std::runtime_error(std::string("cannot start SDL video: ") + SDL_GetError());
    if (const auto noScreen = NoScreen()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error(*noScreen);
    }
    try {
        placementFile = WindowPlacementFile();
        savedPlacement = LoadWindowPlacement(placementFile);
        // Only the quit saves the placement, and the quit's saves skip the
        // clean of what dead writers left: the session's clean runs here.
        AtomicFile::CleanOnceASession(placementFile);
    } catch (const std::exception& e) {
        Log::Write(std::string("window placement: ") + e.what()); // no data folder: nothing remembered
    }
    // The frame is not known before the window is mapped; SettlePlacement adds it.
    const std::vector<Rectangle> usable = UsableAreas();
    placedFromSaved = savedPlacement && RestoreWindow(*savedPlacement, usable, {});
    const WindowPlacement placed = PlaceWindow(savedPlacement, usable, {}, ASPECT_WIDTH, ASPECT_HEIGHT);
    placeKeeper = WindowPlaceKeeper(placed);
    const Rectangle& c = placed.Client;
    // Shown once its renderer is made (which may make the window anew), and
    // by a show that does not wait for ever for the window manager.
    window = SDL_CreateWindow(title, c.X, c.Y, c.Width, c.Height,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE |
                                  (placed.Maximized ? SDL_WINDOW_MAXIMIZED : 0));
    if (!window) {
        std::string error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error("cannot open the window: " + error);
    }
    try {
        graphics = std::make_unique<SdlGraphicsDevice>(window);
        ShowWindowBounded(window);
    } catch (...) {
        graphics.reset();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw;
    }
    placementDeadline = std::chrono::steady_clock::now() + FRAME_REPORT_WAIT;
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    gameWindow = std::make_unique<GameWindow>(Rectangle{0, 0, w > 0 ? w : c.Width, h > 0 ? h : c.Height});
    audio = std::make_unique<AudioDevice>(true);
    services = std::make_unique<GameServices>(
        GameServices{*graphics, *gameWindow, *audio, DefaultContentRoot(std::move(contentRoot))});
    input = std::make_unique<InputReader>();
    input->SetWindowSize(w, h);
    SDL_StartTextInput();
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
        SetX11DisplayLostHandler([this] { OnDisplayLost(); });
        displayLostHandled = true;
    }
}

SdlGameHost::~SdlGameHost()
{
    input.reset();
    services.reset();
    audio.reset();
    graphics.reset();
    if (window)
        SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    if (displayLostHandled)
        SetX11DisplayLostHandler({});
}

void SdlGameHost::OnDisplayLost()
{
    Log::Write("the connection to the X server was lost: the game saves, then ends");
    // The save needs no display: the game is told as a close tells it, and
    // as a close it waits for no clean of temporaries.
    if (running && !shutDown) {
        AtomicFile::StopCleaning();
        shutDown = true;
        running->ShutDown();
        UiDispatcher::Main().Drain();
    }
}

void SdlGameHost::StartControllers()
{
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        SDL_ClearError(); // no gamepads then
        return;
    }
    input->OpenFirstController();
}

void SdlGameHost::SettlePlacement()
{
    if (!placementPending)
        return;
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
        placementPending = false; // a driver without window frames
        SDL_ClearError();
        return;
    }
    // Undecorated, the window stays as placed; a manager that was busy, or
    // started after the game, frames it later.
    if (top == 0 && left == 0 && bottom == 0 && right == 0)
        return;
    placementPending = false;
    const WindowBorders borders{top, left, bottom, right};
    const std::vector<Rectangle> areas = UsableAreas();
    const bool maximized = (SDL_GetWindowFlags(window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) != 0;
    if (std::chrono::steady_clock::now() >= placementDeadline) {
        // Framed late: shown as it was placed meanwhile, so only put right
        // where the frame left it off the usable area.
        if (maximized)
            return;
        const auto placed = PlaceFramedLate(WindowBounds(window), borders, areas,
                                            placedFromSaved || movedByPlayer, ASPECT_WIDTH, ASPECT_HEIGHT);
        if (!placed)
            return;
        placeKeeper.PlacedWithFrame(placed->Client, placed->Maximized);
        SDL_SetWindowSize(window, placed->Client.Width, placed->Client.Height);
        SDL_SetWindowPosition(window, placed->Client.X, placed->Client.Y);
        if (placed->Maximized)
            SDL_MaximizeWindow(window);
        return;
    }
    const WindowPlacement placed = PlaceWindow(savedPlacement, areas, borders, ASPECT_WIDTH, ASPECT_HEIGHT);
    const Rectangle& c = placed.Client;
    placeKeeper.PlacedWithFrame(c, maximized);
    if (maximized)
        return; // the normal bounds apply when it is restored
    SDL_SetWindowSize(window, c.Width, c.Height);
    SDL_SetWindowPosition(window, c.X, c.Y);
    // A first window that the frame leaves below the design size (a 1366 x 768
    // screen) is maximised over that normal place; a remembered one keeps its state.
    const bool remembered = savedPlacement && RestoreWindow(*savedPlacement, areas, borders);
    if (placed.Maximized && !remembered)
        SDL_MaximizeWindow(window);
}

void SdlGameHost::FitAfterRestore()
{
    if (!restoreSettling.IsActive())
        return;
    // The flags may trail the restore event by a frame; a window maximised
    // again restarts the settling at its next restore.
    if ((SDL_GetWindowFlags(window) &
         (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN)) != 0)
        return;
    const Rectangle bounds = WindowBounds(window);
    const bool buttonHeld = SDL_GetGlobalMouseState(nullptr, nullptr) != 0;
    const auto step = restoreSettling.Next(bounds, buttonHeld, std::chrono::steady_clock::now());
    if (step == RestoreSettling::Step::Wait)
        return;
    if (step != RestoreSettling::Step::FitNow) {
        placeKeeper.RestoreLeft();
        return;
    }
    const auto fitted = placeKeeper.FitRestored(bounds, UsableAreas(), BordersOf(window));
    if (!fitted)
        return;
    SDL_SetWindowSize(window, fitted->Width, fitted->Height);
    SDL_SetWindowPosition(window, fitted->X, fitted->Y);
}

void SdlGameHost::NoteBounds()
{
    // Until the frame is known: a move or resize with a button held is the player's drag.
    if (placementPending && SDL_GetGlobalMouseState(nullptr, nullptr) != 0)
        movedByPlayer = true;
    placeKeeper.Reported(WindowBounds(window), StateOf(window));
}

void SdlGameHost::SavePlacement()
{
    if (placementFile.empty())
        return;
    const WindowState state = StateOf(window);
    placeKeeper.Closing(WindowBounds(window), state, restoreSettling.IsActive(), UsableAreas(),
                        BordersOf(window));
    const WindowPlacement& placement = placeKeeper.Placement();
    if (savedPlacement == placement)
        return;
    if (SaveWindowPlacement(placementFile, placement))
        savedPlacement = placement;
}

bool SdlGameHost::PumpEvents(Game& game)
{
    bool keepRunning = true;
    std::vector<bool> focusChanges;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (input->Handle(e))
            continue;
        if (e.type == SDL_QUIT) {
            keepRunning = false;
        } else if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) {
            graphics->Invalidate(); // the back buffer's texture lost its pixels
        } else if (e.type == SDL_WINDOWEVENT) {
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                focusChanges.push_back(true);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                focusChanges.push_back(false);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                AppFocusUtils::SetMinimised(true);
                break;
            case SDL_WINDOWEVENT_CLOSE:
                keepRunning = false;
                break;
            case SDL_WINDOWEVENT_MOVED:
                NoteBounds();
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                graphics->Invalidate(); // what covered the window took its pixels
                break;
            case SDL_WINDOWEVENT_MAXIMIZED: {
                AppFocusUtils::SetMinimised(false);
                placeKeeper.Maximized(WindowBounds(window));
                break;
            }
            case SDL_WINDOWEVENT_RESTORED:
                AppFocusUtils::SetMinimised(false);
                if (placeKeeper.Restored(StateOf(window)))
                    restoreSettling.Start(std::chrono::steady_clock::now());
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED: {
                int w = e.window.data1;
                int h = e.window.data2;
                if (w <= 0 || h <= 0)
                    break; // minimised: keep the layout
                graphics->ResizeBackBuffer(w, h);
                input->SetWindowSize(w, h);
                gameWindow->SetClientBounds({0, 0, w, h});
                NoteBounds();
                break;
            }
            default:
                break;
            }
        }
    }
    SettlePlacement();
    FitAfterRestore();
    // Between frames, in the order the window reported them.
    for (bool active : focusChanges) {
        AppFocusUtils::SetFocused(active);
        game.SetActive(active);
    }
    return keepRunning;
}

int SdlGameHost::Run(Game& game)
{
    StopSignals signals;
    running = &game;
    shutDown = false;
    struct Ends {
        Game*& running;
        ~Ends() { running = nullptr; }
    } ends{running};
    game.Initialize(); // presents the loading screen
    StartControllers();
    using Clock = std::chrono::steady_clock;
    GameTime time;
    auto last = Clock::now();
    while (true) {
        input->BeginFrame();
        bool keepRunning = PumpEvents(game);
        if (!keepRunning || stopSignalled.load() || game.ExitRequested())
            break;
        SDL_ShowCursor(game.IsMouseVisible ? SDL_ENABLE : SDL_DISABLE);

        // Pace the frame, then measure it.
        auto period = game.IsFixedTimeStep && game.TargetElapsedTime > TimeSpan::Zero()
                          ? std::chrono::duration_cast<Clock::duration>(
                                std::chrono::nanoseconds(game.TargetElapsedTime.Ticks() * 100))
                          : std::chrono::duration_cast<Clock::duration>(VARIABLE_PERIOD);
        auto due = last + period;
        if (Clock::now() < due)
            std::this_thread::sleep_until(due);
        auto now = Clock::now();
        auto elapsed = std::min<Clock::duration>(now - last, MAX_ELAPSED);
        last = now;
        time.ElapsedGameTime =
            game.IsFixedTimeStep
                ? game.TargetElapsedTime
                : TimeSpan(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100);
        time.TotalGameTime += time.ElapsedGameTime;

        StepFrame(game, time, input->Snapshot(), *graphics);
    }
    // The quit waits for no clean of temporaries, its own saves' or a worker's.
    AtomicFile::StopCleaning();
    SavePlacement();
    shutDown = true;
    game.ShutDown();
    UiDispatcher::Main().Drain(); // what the suspension handlers queued
    return 0;
}

// ---- HeadlessGameHost

HeadlessGameHost::HeadlessGameHost(int width, int height, bool recordOnly, std::filesystem::path contentRoot)
{
    if (recordOnly)
        recorder = std::make_unique<RecordingGraphicsDevice>(width, height);
    else
        sdl = std::make_unique<SdlGraphicsDevice>(width, height);
    gameWindow = std::make_unique<GameWindow>(Rectangle{0, 0, width, height});
    audio = std::make_unique<AudioDevice>(false);
    services = std::make_unique<GameServices>(
        GameServices{Graphics(), *gameWindow, *audio, DefaultContentRoot(std::move(contentRoot))});
    AppFocusUtils::SetWindowState(true, false); // a fresh window has the focus
}

HeadlessGameHost::~HeadlessGameHost() = default;

GraphicsDevice& HeadlessGameHost::Graphics()
{
    if (sdl)
        return *sdl;
    return *recorder;
}

Game& HeadlessGameHost::RequireGame()
{
    if (!game)
        throw std::logic_error("HeadlessGameHost: Start has not been called");
    return *game;
}

void HeadlessGameHost::Start(Game& g)
{
    if (game)
        throw std::logic_error("HeadlessGameHost: already started");
    game = &g;
    g.Initialize();
}

void HeadlessGameHost::RunFrame(TimeSpan elapsed)
{
    RunFrame(elapsed, InputSnapshot{});
}

void HeadlessGameHost::RunFrame(TimeSpan elapsed, const InputSnapshot& input)
{
    Game& g = RequireGame();
    if (closed)
        throw std::logic_error("HeadlessGameHost: the game was closed");
    time.ElapsedGameTime = elapsed;
    time.TotalGameTime += elapsed;
    StepFrame(g, time, input, Graphics());
    if (g.ExitRequested())
        Close();
}

void HeadlessGameHost::Resize(int w, int h)
{
    if (w <= 0 || h <= 0)
        return; // minimised: nothing refits
    Graphics().ResizeBackBuffer(w, h);
    gameWindow->SetClientBounds({0, 0, w, h});
}

void HeadlessGameHost::Activate()
{
    AppFocusUtils::SetFocused(true);
    RequireGame().SetActive(true);
}

void HeadlessGameHost::Deactivate()
{
    AppFocusUtils::SetFocused(false);
    RequireGame().SetActive(false);
}

void HeadlessGameHost::Close()
{
    Game& g = RequireGame();
    if (closed)
        return;
    closed = true;
    g.ShutDown();
    UiDispatcher::Main().Drain();
}

bool HeadlessGameHost::SavePng(const std::filesystem::path& path)
{
    if (!sdl)
        return false; // the recorder has no pixels
    return sdl->SavePng(path);
}

} // namespace platform
