// libFuzzer target for the "/popup" answer: any text is read to a record (or
// none) or refused with an exception. The record it accepts is cached as read
// and again after each showing, so both must write and read back equal.
#include <cstddef>
#include <cstdint>

#include "promo/DrovelPopupLib.h"
#include "promo/PromoRecords.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace promo;

namespace {

void RequireReadsBackEqual(const PopupResult& popup)
{
    const std::vector<int64_t> used{popup.id};
    const std::string text = fuzzsupport::MustNotThrow(
        "writing the pop-up", [&] { return DrovelPopupLib::WritePopupCache(popup, used); });
    const DrovelPopupLib::PopupCache back = DrovelPopupLib::ReadPopupCache(text);
    if (!back.Error.empty())
        std::fprintf(stderr, "reading the pop-up back: %s\n", back.Error.c_str());
    FUZZ_REQUIRE(back.Error.empty() && back.Popup && back.UsedIds == used);
    FUZZ_REQUIRE(back.Popup->GetAsJson() == popup.GetAsJson());
}

} // namespace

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
    RequireReadsBackEqual(*popup);
    // A copy owned by no shared pointer: showing it saves nothing in the background.
    PopupResult shown(*popup);
    shown.MarkWasShownToUser();
    RequireReadsBackEqual(shown);
    return 0;
}
