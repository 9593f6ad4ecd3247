// libFuzzer target for the "/promo" answer: any text is read to records or
// refused with an exception; the records it accepts are what the cache file
// keeps, so they must write and read back equal.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "promo/DrovelPromoLib.h"
#include "promo/PromoRecords.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace promo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto now = ticks::ToUtc(639000000000000000LL);
    std::vector<std::shared_ptr<PromoResult>> records;
    try {
        records = PromoResult::ParseAnswer(fuzzsupport::Text(data, size), now);
    } catch (const std::exception&) {
        return 0;
    }
    for (const auto& r : records)
        FUZZ_REQUIRE(r && r->marketId && r->_retrievedTime == now);
    const std::string text = fuzzsupport::MustNotThrow(
        "writing the promotions", [&] { return DrovelPromoLib::WritePromoCache(records, 7); });
    const auto back = fuzzsupport::MustNotThrow("reading the promotions back",
                                                [&] { return DrovelPromoLib::ReadPromoCache(text); });
    FUZZ_REQUIRE(back.size() == records.size());
    for (size_t i = 0; i < back.size(); ++i)
        FUZZ_REQUIRE(back[i]->GetAsJson() == records[i]->GetAsJson());
    return 0;
}
