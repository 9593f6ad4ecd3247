// libFuzzer target for the rules pages' HTML subset: any text loads (unknown
// markup is skipped, never thrown), lays out on a window and scrolls within
// its range; every block with an id can be shown.
#include <cstddef>
#include <cstdint>

#include "platform/controls/OverlayCanvas.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/controls/RulesViewer.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RecordingGraphicsDevice device{800, 600};
    static OverlayCanvas canvas{device};
    RulesViewer viewer;
    viewer.LoadHtml(std::string(fuzzsupport::Text(data, size)));
    for (const RulesViewer::Block& block : viewer.Blocks()) {
        if (block.Id.empty())
            continue;
        FUZZ_REQUIRE(viewer.SetElementVisible(block.Id, true));
        FUZZ_REQUIRE(viewer.IsElementVisible(block.Id));
    }
    viewer.Layout(canvas);
    FUZZ_REQUIRE(viewer.MaxScroll() >= 0);
    viewer.ScrollTo(1e9f);
    FUZZ_REQUIRE(viewer.ScrollOffset() == viewer.MaxScroll());
    return 0;
}
