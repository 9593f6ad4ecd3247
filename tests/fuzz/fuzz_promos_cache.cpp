// libFuzzer target for "promoscache.dat": any text reads to records or is
// refused with an exception; the records read are written and read back equal.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/ReadBack.h"

using namespace promo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<DrovelPromoLib::PromoPtr> records;
    try {
        records = DrovelPromoLib::ReadPromoCache(std::string(fuzzsupport::Text(data, size)));
    } catch (const std::exception&) {
        return 0;
    }
    fuzzsupport::RequirePromosReadBackEqual(records);
    return 0;
}
