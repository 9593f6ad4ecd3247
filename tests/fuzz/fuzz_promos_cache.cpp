// libFuzzer target for "promoscache.dat": any text reads to records or is
// refused with an exception; the records read are written and read back equal.
#include <cstddef>
#include <cstdint>

#include "promo/DrovelPromoLib.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace promo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<DrovelPromoLib::PromoPtr> records;
    try {
        records = DrovelPromoLib::ReadPromoCache(std::string(fuzzsupport::Text(data, size)));
    } catch (const std::exception&) {
        return 0;
    }
    const std::string text = fuzzsupport::MustNotThrow(
        "writing the promotions", [&] { return DrovelPromoLib::WritePromoCache(records, 7); });
    const auto back = fuzzsupport::MustNotThrow("reading the promotions back",
                                                [&] { return DrovelPromoLib::ReadPromoCache(text); });
    FUZZ_REQUIRE(back.size() == records.size());
    for (size_t i = 0; i < back.size(); ++i)
        FUZZ_REQUIRE(back[i]->GetAsJson() == records[i]->GetAsJson());
    return 0;
}
