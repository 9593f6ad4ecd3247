// libFuzzer target for the "/popup" answer: any text is read to a record (or
// none) or refused with an exception. The record it accepts is cached as read
// and again after each showing, so both must write and read back equal.
#include <cstddef>
#include <cstdint>

#include "promo/PromoRecords.h"
#include "tests/fuzz/ReadBack.h"

using namespace promo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::shared_ptr<PopupResult> popup;
    try {
        popup = PopupResult::ParseAnswer(fuzzsupport::Text(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    if (!popup)
        return 0;
    FUZZ_REQUIRE(popup->marketId.has_value());
    fuzzsupport::RequirePopupReadsBackEqual(*popup, {popup->id});
    // A copy owned by no shared pointer: showing it saves nothing in the background.
    PopupResult shown(*popup);
    shown.MarkWasShownToUser();
    fuzzsupport::RequirePopupReadsBackEqual(shown, {shown.id});
    return 0;
}
