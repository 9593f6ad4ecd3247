// libFuzzer target for the "/promo" answer: any text is read to records or
// refused with an exception; the records it accepts are what the cache file
// keeps, so they must write and read back equal.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "promo/PromoRecords.h"
#include "tests/fuzz/ReadBack.h"

using namespace promo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const OfferTime now{639000000000000000LL};
    std::vector<std::shared_ptr<PromoResult>> records;
    try {
        records = PromoResult::ParseAnswer(fuzzsupport::Text(data, size), now);
    } catch (const std::exception&) {
        return 0;
    }
    for (const auto& r : records)
        FUZZ_REQUIRE(r && r->marketId && r->_retrievedTime == now);
    fuzzsupport::RequirePromosReadBackEqual(records);
    return 0;
}
