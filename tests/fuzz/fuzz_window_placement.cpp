// libFuzzer target for the window-placement file: any text reads to a
// placement or none; a placement read writes and reads back equal, and the
// geometry that restores it (at a start or from maximised) on a few desktops
// keeps the window on one; the fit after un-maximising never enlarges it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/WindowPlacement.h"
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
