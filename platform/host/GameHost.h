#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <memory>

#include "platform/audio/Audio.h"
#include "platform/host/Game.h"
#include "platform/graphics/GraphicsDevice.h"
#include "platform/input/Input.h"
#include "platform/host/WindowPlacement.h"

struct SDL_Window;

namespace platform {

class SdlGraphicsDevice;
class RecordingGraphicsDevice;
class InputReader;

// The real run: an SDL window (resizable; placed as the last run left it, else
// the largest of the board's aspect that fits the display) whose loop runs on the
// main thread: events -> input snapshot -> Update -> Draw -> Present -> UI
// dispatcher. Focus changes raise OnActivated/OnDeactivated between frames.
// A window close, SIGTERM, SIGINT, SIGHUP or Game::Exit raises OnDeactivated
// (when active), then OnSuspending, then Run returns. On X11 a lost
// connection to the X server raises the same during a run and then ends the
// process with status 1 (Xlib allows no return).
class SdlGameHost {
public:
    // contentRoot empty: $VELMORA_CONTENT_DIR, else <executable dir>/Content.
    // Throws std::runtime_error when SDL or the window cannot start, or when no
    // screen opens and SDL_VIDEODRIVER does not name a driver without one.
    explicit SdlGameHost(std::filesystem::path contentRoot = {}, const char* title = "Velmora Dominoes");
    ~SdlGameHost();
    SdlGameHost(const SdlGameHost&) = delete;
    SdlGameHost& operator=(const SdlGameHost&) = delete;

    GameServices& Services() { return *services; }
    SDL_Window* Window() const { return window; }
    // Initialize, then frames until closed. Returns the exit code (0).
    int Run(Game& game);

private:
    // After the loading screen's first frame: the device scan need not delay it.
    void StartControllers();
    bool PumpEvents(Game& game); // false when the loop must end
    // Once the window manager reports the frame, the window is placed again
    // with it; a frame reported only after FRAME_REPORT_WAIT refits the window
    // only where the frame left it off the usable area (PlaceFramedLate).
    void SettlePlacement();
    void NoteBounds();
    void SavePlacement();
    // Once the window manager has settled a window brought back from maximised,
    // the parts of its frame it left off the displays are brought onto one.
    void FitAfterRestore();
    // Xlib's end of a broken X connection: the game's close, once.
    void OnDisplayLost();

    SDL_Window* window = nullptr;
    std::filesystem::path placementFile;
    std::optional<WindowPlacement> savedPlacement;
    WindowPlaceKeeper placeKeeper{WindowPlacement{}}; // as placed, then as the player left it
    bool placementPending = true;
    bool placedFromSaved = false; // the saved placement was restored
    bool movedByPlayer = false;   // before the frame was known
    std::chrono::steady_clock::time_point placementDeadline;
    RestoreSettling restoreSettling;
    std::unique_ptr<SdlGraphicsDevice> graphics;
    std::unique_ptr<GameWindow> gameWindow;
    std::unique_ptr<AudioDevice> audio;
    std::unique_ptr<GameServices> services;
    std::unique_ptr<InputReader> input;
    Game* running = nullptr; // during Run
    bool shutDown = false;   // the running game has been told of its end
    bool displayLostHandled = false;
};

// The same loop for tests: SDL's software renderer on an offscreen surface
// (or the recorder), scripted input and explicit elapsed time per frame.
class HeadlessGameHost {
public:
    // The content root is ContentRoot() by default; audio is always silent.
    HeadlessGameHost(int width, int height, bool recordOnly = false, std::filesystem::path contentRoot = {});
    ~HeadlessGameHost();
    HeadlessGameHost(const HeadlessGameHost&) = delete;
    HeadlessGameHost& operator=(const HeadlessGameHost&) = delete;

    GameServices& Services() { return *services; }
    // Calls Initialize.
    void Start(Game& game);
    // Snapshot -> Update -> Draw -> Present -> UI dispatcher.
    void RunFrame(TimeSpan elapsed, const InputSnapshot& input);
    void RunFrame(TimeSpan elapsed); // no input
    // A new back buffer and window size (zero keeps the old, as a minimised window).
    void Resize(int w, int h);
    void Activate();
    void Deactivate();
    // Deactivated (when active), then Suspending; further frames are refused.
    void Close();
    bool IsClosed() const { return closed; }
    bool SavePng(const std::filesystem::path& path);

    GraphicsDevice& Graphics();
    SdlGraphicsDevice* Sdl() const { return sdl.get(); }                 // null when recording
    RecordingGraphicsDevice* Recorder() const { return recorder.get(); } // null when drawing
    GameTime Time() const { return time; }

private:
    Game& RequireGame();

    std::unique_ptr<SdlGraphicsDevice> sdl;
    std::unique_ptr<RecordingGraphicsDevice> recorder;
    std::unique_ptr<GameWindow> gameWindow;
    std::unique_ptr<AudioDevice> audio;
    std::unique_ptr<GameServices> services;
    Game* game = nullptr;
    GameTime time;
    bool closed = false;
};

} // namespace platform
