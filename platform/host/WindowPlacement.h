#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/Math.h"

namespace platform {

// Where the game's window goes: the pure geometry (testable without a display)
// and the small file that remembers the place between runs. Every rectangle is
// in desktop pixels; a window's rectangle is its client area, the frame the
// window manager draws around it is given separately.

struct WindowBorders {
    int Top = 0;
    int Left = 0;
    int Bottom = 0;
    int Right = 0;
    friend constexpr bool operator==(const WindowBorders&, const WindowBorders&) = default;
};

struct WindowPlacement {
    Rectangle Client;       // the normal (not maximised) client area
    bool Maximized = false; // shown maximised over that
    friend constexpr bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// Smallest client area a remembered window may have.
inline constexpr int MIN_WINDOW_WIDTH = 320;
inline constexpr int MIN_WINDOW_HEIGHT = 180;
// A remembered window counts as shown by a display when at least this much of
// its frame (or the whole frame, if smaller) lies in the display's usable area.
inline constexpr int MIN_VISIBLE_PIXELS = 64;

// The largest client area of the aspect aspectWidth:aspectHeight whose frame fits
// in the usable area, centred in it.
Rectangle FitWindow(const Rectangle& usable, const WindowBorders& borders, int aspectWidth, int aspectHeight);

// A first start's window: FitWindow's of the design's aspect, shown maximised
// over that place when it would be smaller than the design size either way (a
// board below it may have no room for a banner; the game letterboxes itself).
WindowPlacement FirstWindowPlacement(const Rectangle& usable, const WindowBorders& borders, int designWidth,
                                     int designHeight);

// The remembered placement moved (and shrunk when needed) so that its whole frame
// lies in the usable area that shows most of it; none when no area shows it.
std::optional<WindowPlacement> RestoreWindow(const WindowPlacement& saved,
                                             const std::vector<Rectangle>& usableAreas,
                                             const WindowBorders& borders);

// The remembered place when a display still shows it, else the first start's
// window on the first display; a remembered maximised state is kept only with
// its remembered place.
WindowPlacement PlaceWindow(const std::optional<WindowPlacement>& saved,
                            const std::vector<Rectangle>& usableAreas, const WindowBorders& borders,
                            int designWidth, int designHeight);

// A window framed only after the wait for the frame report (a window manager
// busy at the start, or started after the game): placed as at a first start
// when its frame no longer lies within the usable areas; none leaves it. A
// place the player chose (a saved placement, a move in this run) is left.
std::optional<WindowPlacement> PlaceFramedLate(const Rectangle& client, const WindowBorders& borders,
                                               const std::vector<Rectangle>& usableAreas, bool placedByPlayer,
                                               int aspectWidth, int aspectHeight);

// A window just brought back from maximised: none when every part of its frame
// lies in some usable area (across two displays, say), else moved (and shrunk
// where it does not fit) so that its frame lies in the area that shows most of
// it, or in the first area when none does, as RestoreWindow places it.
std::optional<Rectangle> FitRestoredWindow(const Rectangle& client, const std::vector<Rectangle>& usableAreas,
                                           const WindowBorders& borders);

// Where a window just brought back from maximised goes; none leaves it. A window
// opened maximised asks for its normal place before the window manager reports
// the frame, and a window manager that takes that place for the frame's brings
// it back moved by the top and left borders: then it goes to the asked place.
// Either way fitted as FitRestoredWindow fits it.
std::optional<Rectangle> PlaceRestoredWindow(const Rectangle& restored,
                                             const std::optional<Rectangle>& askedBeforeFrame,
                                             const std::vector<Rectangle>& usableAreas,
                                             const WindowBorders& borders);

// When to fit a window just brought back from maximised: once the window
// manager has stopped moving it, and never over a drag the player has started.
class RestoreSettling {
public:
    using Clock = std::chrono::steady_clock;
    enum class Step { Wait, FitNow, Done };
    // How long the bounds must hold still before the fit.
    static constexpr Clock::duration SETTLE_TIME = std::chrono::milliseconds(200);
    // How long after the restore a fit may still come.
    static constexpr Clock::duration GIVE_UP_TIME = std::chrono::seconds(2);

    void Start(Clock::time_point now);
    void Stop() { active = false; }
    bool IsActive() const { return active; }
    // Fed each frame with the client bounds and whether a mouse button is held;
    // FitNow comes at most once, and after it or Done only Done.
    Step Next(const Rectangle& bounds, bool buttonHeld, Clock::time_point now);

private:
    bool active = false;
    Clock::time_point deadline;
    std::optional<Rectangle> lastBounds;
    bool lastHeld = false;
    Clock::time_point stillSince;
};

// What the window shows over its normal place.
struct WindowState {
    bool Maximized = false;
    bool Minimized = false;
    bool FullScreen = false;
    // Only then are the window's bounds its normal place.
    bool Normal() const { return !Maximized && !Minimized && !FullScreen; }
};

// The placement to save, kept from what the window reports as the window
// manager and the player move it, and from the host's own moves.
class WindowPlaceKeeper {
public:
    // As the window is created, placed without the frame. A maximised window asks
    // for its normal place before the window manager knows the frame.
    explicit WindowPlaceKeeper(const WindowPlacement& placed);
    const WindowPlacement& Placement() const { return placement; }

    // Placed again once the frame is known; one shown maximised is not moved then.
    void PlacedWithFrame(const Rectangle& client, bool maximized);
    // The bounds after a move or a resize.
    void Reported(const Rectangle& bounds, const WindowState& state);
    void Maximized(const Rectangle& bounds);
    // True when the window came back from maximised: it is fitted once settled.
    bool Restored(const WindowState& state);
    // That window settled at bounds: where to move it, none to leave it there.
    // Either way the place it is left at is its normal place.
    std::optional<Rectangle> FitRestored(const Rectangle& bounds, const std::vector<Rectangle>& usableAreas,
                                         const WindowBorders& borders);
    // Its settling ended without a fit: a drag, or too late.
    void RestoreLeft() { askedBeforeFrame.reset(); }
    // At quit; restoreUnsettled: back from maximised, not fitted yet.
    void Closing(const Rectangle& bounds, const WindowState& state, bool restoreUnsettled,
                 const std::vector<Rectangle>& usableAreas, const WindowBorders& borders);

private:
    WindowPlacement placement;
    Rectangle previousNormal; // the normal bounds before the latest report
    // The normal place a maximised window asked for before the frame was known,
    // until its first restore has been placed.
    std::optional<Rectangle> askedBeforeFrame;
};

// The file's text: "key=value" lines.
std::string FormatWindowPlacement(const WindowPlacement& placement);
// None when the text is damaged: a key missing or repeated, a value that is not a
// whole number in range, a size below the minimum.
std::optional<WindowPlacement> ParseWindowPlacement(std::string_view text);

// "window-placement" in the local folder.
std::filesystem::path WindowPlacementFile();
// None when the file is missing or damaged (a damaged one is logged and left for
// the next save to replace).
std::optional<WindowPlacement> LoadWindowPlacement(const std::filesystem::path& file);
// Written atomically; false (and a log line) when it cannot be written.
bool SaveWindowPlacement(const std::filesystem::path& file, const WindowPlacement& placement);

} // namespace platform
