// libFuzzer target for "popupscache.dat": any text reads to what it holds (a
// bad part ends the reading with an error, never an exception); a record read
// whole is written with its used ids and read back equal.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/ReadBack.h"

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
    fuzzsupport::RequirePopupReadsBackEqual(*cache.Popup, cache.UsedIds.value_or(std::vector<int64_t>{}));
    return 0;
}
