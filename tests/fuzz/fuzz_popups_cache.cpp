// libFuzzer target for "popupscache.dat": any text reads to what it holds (a
// bad part ends the reading with an error, never an exception); a record read
// whole is written with its used ids and read back equal.
#include <cstddef>
#include <cstdint>

#include "promo/DrovelPopupLib.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace promo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const DrovelPopupLib::PopupCache cache = fuzzsupport::MustNotThrow("reading the pop-up cache", [&] {
        return DrovelPopupLib::ReadPopupCache(std::string(fuzzsupport::Text(data, size)));
    });
    if (!cache.Error.empty()) {
        FUZZ_REQUIRE(!cache.Popup);
        return 0;
    }
    if (!cache.Popup)
        return 0;
    const std::vector<int64_t> used = cache.UsedIds.value_or(std::vector<int64_t>{});
    const std::string text = fuzzsupport::MustNotThrow(
        "writing the pop-up cache", [&] { return DrovelPopupLib::WritePopupCache(*cache.Popup, used); });
    const DrovelPopupLib::PopupCache back = DrovelPopupLib::ReadPopupCache(text);
    if (!back.Error.empty())
        std::fprintf(stderr, "reading the pop-up cache back: %s\n", back.Error.c_str());
    FUZZ_REQUIRE(back.Error.empty() && back.Popup && back.UsedIds == used);
    FUZZ_REQUIRE(back.Popup->GetAsJson() == cache.Popup->GetAsJson());
    return 0;
}
