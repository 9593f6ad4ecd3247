/*
 * Works out where a window of a given frame goes on the displays, tracks its normal place while it
 * runs, and stores that place as a small text file. Text that passes ParseWindowPlacement gives
 * PlaceWindow its saved place; when that is absent or no longer shown, FirstWindowPlacement
 * supplies one. The geometry functions hold no state. RestoreSettling and WindowPlaceKeeper do:
 * the first says when a window back from maximised has stopped moving, the second then fits it
 * through FitRestored. Closing has to run before the placement is saved, as it takes in the last
 * bounds and state.
 */
#include "platform/host/WindowPlacement.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <map>
#include <utility>

#include "platform/files/AtomicFile.h"
#include "platform/system/Log.h"
#include "platform/files/Paths.h"
#include "platform/drawing/Text.h"

namespace platform {

namespace {

// Far beyond any desktop, near enough to keep sums in int.
constexpr int MAX_COORDINATE = 1'000'000;
constexpr int MAX_SIZE = 65'536;
constexpr std::size_t MAX_FILE_BYTES = 4096;

// Borders lie outside the client area, so the corner moves up and left while the size grows by
// both sides. MoveInto and FitWindow add the left and top borders back to return to client
// coordinates.
Rectangle WithFrame(const Rectangle& client, const WindowBorders& b)
{
    return {client.X - b.Left, client.Y - b.Top, client.Width + b.Left + b.Right,
            client.Height + b.Top + b.Bottom};
}

// Overlap that counts as showing the frame: MIN_VISIBLE_PIXELS each way, or the
// frame's whole extent when it is smaller.
bool Shows(const Rectangle& overlap, const Rectangle& frame)
{
    return !overlap.IsEmpty() && overlap.Width >= std::min(MIN_VISIBLE_PIXELS, frame.Width) &&
           overlap.Height >= std::min(MIN_VISIBLE_PIXELS, frame.Height);
}

// The area holding the largest part of the frame; with shownOnly, among those
// that show it.
const Rectangle* LargestOverlap(const Rectangle& frame, const std::vector<Rectangle>& areas, bool shownOnly)
{
    const Rectangle* best = nullptr;
    // Starting below zero lets an area with no overlap win when shownOnly is false, so the result
    // is then null only for an empty list. The strict comparison below keeps the earlier area on a
    // tie.
    long long bestArea = -1;
    for (const Rectangle& area : areas) {
        const Rectangle overlap = Rectangle::Intersect(frame, area);
        if (shownOnly && !Shows(overlap, frame))
            continue;
        // Widened before multiplying, because a saved window may be 65536 each way and that
        // product does not fit in an int.
        const long long overlapArea =
            overlap.IsEmpty() ? 0 : static_cast<long long>(overlap.Width) * overlap.Height;
        if (overlapArea > bestArea) {
            bestArea = overlapArea;
            best = &area;
        }
    }
    return best;
}

// Each side shrunk to the area's room when it has not enough, then the frame
// slid into the area.
Rectangle MoveInto(Rectangle c, const Rectangle& area, const WindowBorders& borders)
{
    // The floor of 1 keeps the client size positive even when the borders alone fill the area.
    c.Width = std::max(std::min(c.Width, area.Width - borders.Left - borders.Right), 1);
    c.Height = std::max(std::min(c.Height, area.Height - borders.Top - borders.Bottom), 1);
    const int frameW = c.Width + borders.Left + borders.Right;
    const int frameH = c.Height + borders.Top + borders.Bottom;
    // The far edge is applied first and the near edge last, so a frame too large for the area
    // lines up with its left and top. With an area 1920 wide from 0, side borders of 5 and a
    // client 800 wide at 1800, the frame is 810 wide, goes to 1110, and the client lands at 1115.
    const int frameX = std::max(std::min(c.X - borders.Left, area.Right() - frameW), area.X);
    const int frameY = std::max(std::min(c.Y - borders.Top, area.Bottom() - frameH), area.Y);
    return {frameX + borders.Left, frameY + borders.Top, c.Width, c.Height};
}

// Whether the areas together cover the frame. The areas' edges cut the frame
// into cells that each lie wholly inside an area or wholly outside it.
bool Covered(const Rectangle& frame, const std::vector<Rectangle>& areas)
{
    // Only edges strictly inside the frame cut it. A frame from 1800 to 2200 over displays meeting
    // at 1920 gives the columns 1800-1920 and 1920-2200, and each can lie in a different display.
    std::vector<int> xs{frame.X, frame.Right()};
    std::vector<int> ys{frame.Y, frame.Bottom()};
    for (const Rectangle& area : areas) {
        for (int x : {area.X, area.Right()})
            if (x > frame.X && x < frame.Right())
                xs.push_back(x);
        for (int y : {area.Y, area.Bottom()})
            if (y > frame.Y && y < frame.Bottom())
                ys.push_back(y);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    // Displays that share an edge add it twice, and removing repeats avoids cells of no size. A
    // frame without width or height leaves no cells and so counts as covered.
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            const Rectangle cell{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
            if (std::none_of(areas.begin(), areas.end(),
                             [&](const Rectangle& area) { return Rectangle::Intersect(cell, area) == cell; }))
                return false;
        }
    }
    return true;
}

// Accepts the text only when the number uses up all of it, so "12px", an empty value, a leading
// space or plus sign, and a number too large for int all give none.
std::optional<int> ParseInt(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

Rectangle FitWindow(const Rectangle& usable, const WindowBorders& borders, int aspectWidth, int aspectHeight)
{
    const int roomW = usable.Width - borders.Left - borders.Right;
    const int roomH = usable.Height - borders.Top - borders.Bottom;
    // Width first, then the height that keeps the aspect, rounded down so both fit.
    long long w = roomW;
    // Computed in long long so the product cannot overflow before the division. For 16:9 in
    // 1366x768 with a top border of 30, the room is 1366x738; the width asks for a height of 768,
    // which is too much, so the height becomes 738 and the width 1312. The client is then placed
    // at 27, 30. Both aspect values must be nonzero.
    long long h = w * aspectHeight / aspectWidth;
    if (h > roomH) {
        h = roomH;
        w = h * aspectWidth / aspectHeight;
    }
    w = std::max<long long>(w, 1);
    h = std::max<long long>(h, 1);
    const int frameW = static_cast<int>(w) + borders.Left + borders.Right;
    const int frameH = static_cast<int>(h) + borders.Top + borders.Bottom;
    const int frameX = usable.X + (usable.Width - frameW) / 2;
    const int frameY = usable.Y + (usable.Height - frameH) / 2;
    return {frameX + borders.Left, frameY + borders.Top, static_cast<int>(w), static_cast<int>(h)};
}

WindowPlacement FirstWindowPlacement(const Rectangle& usable, const WindowBorders& borders, int designWidth,
                                     int designHeight)
{
    const Rectangle fitted = FitWindow(usable, borders, designWidth, designHeight);
    // The fitted place is kept as the normal place even when the flag is set, so the window has
    // somewhere to return to from maximised.
    return {fitted, fitted.Width < designWidth || fitted.Height < designHeight};
}

std::optional<WindowPlacement> RestoreWindow(const WindowPlacement& saved,
                                             const std::vector<Rectangle>& usableAreas,
                                             const WindowBorders& borders)
{
    const Rectangle frame = WithFrame(saved.Client, borders);
    // Asks only for areas that show enough of the frame, so a place on a display since removed
    // gives none instead of being dragged onto another display.
    const Rectangle* best = LargestOverlap(frame, usableAreas, true);
    if (!best)
        return std::nullopt;
    return WindowPlacement{MoveInto(saved.Client, *best, borders), saved.Maximized};
}

WindowPlacement PlaceWindow(const std::optional<WindowPlacement>& saved,
                            const std::vector<Rectangle>& usableAreas, const WindowBorders& borders,
                            int designWidth, int designHeight)
{
    if (saved) {
        if (auto restored = RestoreWindow(*saved, usableAreas, borders))
            return *restored;
    }
    // Without a display to ask, a window of the aspect at its common laptop size.
    const Rectangle first = usableAreas.empty() ? Rectangle{0, 0, 1366, 768} : usableAreas.front();
    return FirstWindowPlacement(first, borders, designWidth, designHeight);
}

std::optional<WindowPlacement> PlaceFramedLate(const Rectangle& client, const WindowBorders& borders,
                                               const std::vector<Rectangle>& usableAreas, bool placedByPlayer,
                                               int aspectWidth, int aspectHeight)
{
    // With no areas known, nothing could cover the frame, and PlaceWindow would fall back to its
    // assumed display size; the window is left alone instead.
    if (placedByPlayer || usableAreas.empty() || Covered(WithFrame(client, borders), usableAreas))
        return std::nullopt;
    // Passing no saved placement forces the first start's choice, which may also ask for
    // maximised.
    return PlaceWindow(std::nullopt, usableAreas, borders, aspectWidth, aspectHeight);
}

std::optional<Rectangle> FitRestoredWindow(const Rectangle& client, const std::vector<Rectangle>& usableAreas,
                                           const WindowBorders& borders)
{
    const Rectangle frame = WithFrame(client, borders);
    if (Covered(frame, usableAreas))
        return std::nullopt;
    // Unlike RestoreWindow, this accepts an area that shows little or none of the frame, since the
    // window is already open and has to be brought somewhere visible.
    const Rectangle* best = LargestOverlap(frame, usableAreas, false);
    if (!best)
        return std::nullopt; // no display to fit it to
    return MoveInto(client, *best, borders);
}

std::optional<Rectangle> PlaceRestoredWindow(const Rectangle& restored,
                                             const std::optional<Rectangle>& askedBeforeFrame,
                                             const std::vector<Rectangle>& usableAreas,
                                             const WindowBorders& borders)
{
    Rectangle target = restored;
    // Both offsets must match exactly for the shift to be put down to the frame. Asked for 100,
    // 100 with a left border of 5 and a top one of 30, a window restored at 105, 130 goes back to
    // 100, 100 with its restored size.
    if (askedBeforeFrame && restored.X == askedBeforeFrame->X + borders.Left &&
        restored.Y == askedBeforeFrame->Y + borders.Top)
        target = {askedBeforeFrame->X, askedBeforeFrame->Y, restored.Width, restored.Height};
    if (auto fitted = FitRestoredWindow(target, usableAreas, borders))
        return fitted;
    // No fit was needed, but the window may still stand at the shifted place, so the target is
    // returned unless it is already there.
    if (target == restored)
        return std::nullopt;
    return target;
}

void RestoreSettling::Start(Clock::time_point now)
{
    active = true;
    deadline = now + GIVE_UP_TIME;
    // With no earlier bounds, the first call to Next starts the stillness clock and does not count
    // as a move.
    lastBounds.reset();
    lastHeld = false;
}

RestoreSettling::Step RestoreSettling::Next(const Rectangle& bounds, bool buttonHeld, Clock::time_point now)
{
    if (!active)
        return Step::Done;
    // Tested before stillness, so bounds that settle only at or after the deadline are not fitted.
    // Each ending clears active, which is what limits FitNow to one per Start.
    if (now >= deadline) {
        active = false;
        return Step::Done;
    }
    const bool moved = lastBounds && bounds != *lastBounds;
    // The previous frame's button state is needed because the last stretch of a drag and the
    // release can show up in the same call.
    const bool heldBefore = lastHeld;
    if (!lastBounds || moved) {
        lastBounds = bounds;
        stillSince = now;
    }
    lastHeld = buttonHeld;
    // A move with a button down (or released since the last frame) is the player's.
    if (moved && (buttonHeld || heldBefore)) {
        active = false;
        return Step::Done;
    }
    // A held button delays the fit without restarting the clock. Bounds that last changed at 300
    // ms can be fitted from 500 ms on; if the button is released at 700 ms with no further move,
    // the next call may fit at once.
    if (buttonHeld || now - stillSince < SETTLE_TIME)
        return Step::Wait;
    active = false;
    return Step::FitNow;
}

// Both normal places start equal, so a maximise that comes before any report has a valid place to
// fall back on.
WindowPlaceKeeper::WindowPlaceKeeper(const WindowPlacement& placed)
    : placement(placed), previousNormal(placed.Client)
{
    if (placed.Maximized)
        askedBeforeFrame = placed.Client;
}

void WindowPlaceKeeper::PlacedWithFrame(const Rectangle& client, bool maximized)
{
    placement.Client = client;
    previousNormal = client;
    // Placed now with the frame known: nothing for a restore to put right.
    if (!maximized)
        askedBeforeFrame.reset();
}

void WindowPlaceKeeper::Reported(const Rectangle& bounds, const WindowState& state)
{
    // Repeated bounds must stop here: letting them through would copy the current place over
    // previousNormal and lose the one step back that Maximized relies on.
    if (!state.Normal() || bounds.IsEmpty() || bounds == placement.Client)
        return;
    previousNormal = placement.Client;
    placement.Client = bounds;
}

void WindowPlaceKeeper::Maximized(const Rectangle& bounds)
{
    // The window may have reported the maximised bounds just before.
    if (bounds.Location() == placement.Client.Location() ||
        (bounds.Width == placement.Client.Width && bounds.Height == placement.Client.Height))
        placement.Client = previousNormal;
    placement.Maximized = true;
}

bool WindowPlaceKeeper::Restored(const WindowState& state)
{
    // Read before it is overwritten, as this flag is the keeper's only record that the window was
    // maximised.
    const bool fromMaximized = placement.Maximized;
    placement.Maximized = state.Maximized;
    return fromMaximized;
}

std::optional<Rectangle> WindowPlaceKeeper::FitRestored(const Rectangle& bounds,
                                                        const std::vector<Rectangle>& usableAreas,
                                                        const WindowBorders& borders)
{
    // Only the first restore can bring back the place asked before the frame.
    const std::optional<Rectangle> asked = std::exchange(askedBeforeFrame, std::nullopt);
    const auto fitted = PlaceRestoredWindow(bounds, asked, usableAreas, borders);
    // SDL reports no move to a place the program set itself; nor is that place
    // a maximised one to undo.
    if (fitted || !bounds.IsEmpty()) {
        // Empty bounds without a fit skip this, so the last known normal place survives.
        placement.Client = fitted.value_or(bounds);
        previousNormal = placement.Client;
    }
    return fitted;
}

void WindowPlaceKeeper::Closing(const Rectangle& bounds, const WindowState& state, bool restoreUnsettled,
                                const std::vector<Rectangle>& usableAreas, const WindowBorders& borders)
{
    // The last bounds go in first, since the fit below may replace them. The fit's result is
    // dropped: it is run for the place it records, not to move the window.
    Reported(bounds, state);
    if (restoreUnsettled && state.Normal())
        FitRestored(bounds, usableAreas, borders); // where the fit would have put it
    // A minimised window keeps the flag it had, so one minimised from maximised is still saved as
    // maximised.
    if (!state.Minimized)
        placement.Maximized = state.Maximized;
}

std::string FormatWindowPlacement(const WindowPlacement& p)
{
    // The key names must stay in step with the ones ParseWindowPlacement requires, or saved files
    // will be rejected as damaged.
    return "x=" + std::to_string(p.Client.X) + "\ny=" + std::to_string(p.Client.Y) +
           "\nwidth=" + std::to_string(p.Client.Width) + "\nheight=" + std::to_string(p.Client.Height) +
           "\nmaximized=" + (p.Maximized ? "1" : "0") + "\n";
}

std::optional<WindowPlacement> ParseWindowPlacement(std::string_view text)
{
    const std::vector<std::string> lines = SplitLines(text);
    std::map<std::string_view, int> values; // keys view into lines
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        // Splits at the first equals sign; a second one ends up in the value and makes ParseInt
        // refuse it.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            return std::nullopt;
        const std::string_view key = std::string_view(line).substr(0, eq);
        const auto value = ParseInt(std::string_view(line).substr(eq + 1));
        // A key that is already present makes emplace report false, which rejects repeats. An
        // unknown key with a whole-number value passes and is ignored.
        if (!value || !values.emplace(key, *value).second)
            return std::nullopt;
    }
    // Checked before the lookups below, because operator[] would quietly add a missing key with
    // the value 0.
    for (const char* key : {"x", "y", "width", "height", "maximized"}) {
        if (!values.contains(key))
            return std::nullopt;
    }
    WindowPlacement p;
    p.Client = {values["x"], values["y"], values["width"], values["height"]};
    const int maximized = values["maximized"];
    // Compared both ways rather than through abs, which overflows on INT_MIN.
    const auto outside = [](int v) { return v < -MAX_COORDINATE || v > MAX_COORDINATE; };
    // The limits themselves are accepted, so 320x180 and a coordinate of 1000000 pass. Keeping the
    // values this small lets the geometry add sizes and borders to them in int.
    if (outside(p.Client.X) || outside(p.Client.Y) || p.Client.Width < MIN_WINDOW_WIDTH ||
        p.Client.Width > MAX_SIZE || p.Client.Height < MIN_WINDOW_HEIGHT || p.Client.Height > MAX_SIZE ||
        (maximized != 0 && maximized != 1))
        return std::nullopt;
    p.Maximized = maximized == 1;
    return p;
}

std::filesystem::path WindowPlacementFile()
{
    return LocalFolder() / "window-placement";
}

std::optional<WindowPlacement> LoadWindowPlacement(const std::filesystem::path& file)
{
    const auto read = AtomicFile::Read(file, MAX_FILE_BYTES);
    switch (read.Status) {
    // A missing file is the normal state before the first save, so it is not logged, unlike the
    // other failures.
    case AtomicFile::ReadStatus::Missing:
        return std::nullopt;
    case AtomicFile::ReadStatus::Ok:
        if (auto placement = ParseWindowPlacement(read.Bytes))
            return placement;
        Log::Write("window placement: " + file.string() +
                   " is damaged; the window opens at its default place");
        return std::nullopt;
    case AtomicFile::ReadStatus::TooLarge:
        Log::Write("window placement: " + file.string() +
                   " is too large; the window opens at its default place");
        return std::nullopt;
    case AtomicFile::ReadStatus::Failed:
        // Leaves the switch for the general message below, which a status not listed here would
        // reach too.
        break;
    }
    Log::Write("window placement: cannot read " + file.string() + "; the window opens at its default place");
    return std::nullopt;
}

bool SaveWindowPlacement(const std::filesystem::path& file, const WindowPlacement& placement)
{
    try {
        // The folder may not exist before the first save. An error here or in the write arrives as
        // an exception and becomes a log line and false, so failing to save does not stop the
        // caller.
        std::filesystem::create_directories(file.parent_path());
        AtomicFile::Write(file, FormatWindowPlacement(placement));
        return true;
    } catch (const std::exception& e) {
        Log::Write(std::string("window placement: cannot save: ") + e.what());
        return false;
    }
}

} // namespace platform
