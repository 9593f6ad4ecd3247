// libFuzzer target for the window-placement file: any text reads to a
// placement or none; a placement read writes and reads back equal, and the
// geometry that restores it (at a start or from maximised) on a few desktops
// keeps the window on one; the fit after un-maximising never enlarges it; and
// a maximised start un-maximised, maximised again and closed saves a place the
// next such start saves again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/WindowPlacement.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace platform;

namespace {

bool OnOneArea(const Rectangle& r, const std::vector<Rectangle>& areas)
{
    for (const Rectangle& area : areas)
        if (Rectangle::Intersect(r, area) == r)
            return true;
    return false;
}

// A maximised start under a window manager that takes the asked client place
// for the frame's: un-maximised, fitted, maximised again, then closed.
WindowPlacement RemaximisedStart(const WindowPlacement& saved, const std::vector<Rectangle>& areas,
                                 const WindowBorders& borders)
{
    const WindowPlacement placed = PlaceWindow(saved, areas, {}, 16, 9);
    WindowPlaceKeeper keeper(placed);
    keeper.PlacedWithFrame(PlaceWindow(saved, areas, borders, 16, 9).Client, placed.Maximized);
    Rectangle normal = keeper.Placement().Client;
    if (placed.Maximized) {
        normal = {placed.Client.X + borders.Left, placed.Client.Y + borders.Top, placed.Client.Width,
                  placed.Client.Height};
        keeper.Restored({});
        keeper.Reported(normal, {});
        normal = keeper.FitRestored(normal, areas, borders).value_or(normal);
    }
    const Rectangle maximized = areas.empty() ? Rectangle{0, 0, 1366, 768} : areas.front();
    keeper.Maximized(maximized);
    keeper.Closing(maximized, {true, false, false}, false, areas, borders);
    return keeper.Placement();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto placement = ParseWindowPlacement(fuzzsupport::Text(data, size));
    if (!placement)
        return 0;
    FUZZ_REQUIRE(ParseWindowPlacement(FormatWindowPlacement(*placement)) == placement);
    const WindowBorders borders{30, 4, 4, 4};
    const std::vector<Rectangle> desktops[] = {
        {},
        {{0, 0, 1920, 1050}},
        {{0, 0, 1920, 1050}, {1920, -200, 1200, 1900}},
        {{-2560, 0, 2560, 1400}, {0, 0, 800, 600}},
    };
    for (const auto& areas : desktops) {
        const WindowPlacement placed = PlaceWindow(placement, areas, borders, 16, 9);
        FUZZ_REQUIRE(placed.Client.Width >= 1 && placed.Client.Height >= 1);
        if (!areas.empty())
            FUZZ_REQUIRE(OnOneArea(placed.Client, areas));
        const WindowPlacement once = RemaximisedStart(*placement, areas, borders);
        FUZZ_REQUIRE(RemaximisedStart(once, areas, borders) == once);
        const Rectangle& was = placement->Client;
        if (const auto fitted = FitRestoredWindow(was, areas, borders)) {
            FUZZ_REQUIRE(fitted->Width <= was.Width && fitted->Height <= was.Height);
            const Rectangle frame{fitted->X - borders.Left, fitted->Y - borders.Top,
                                  fitted->Width + borders.Left + borders.Right,
                                  fitted->Height + borders.Top + borders.Bottom};
            FUZZ_REQUIRE(OnOneArea(frame, areas));
        }
    }
    return 0;
}
