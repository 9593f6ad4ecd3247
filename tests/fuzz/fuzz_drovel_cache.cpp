// libFuzzer target for "drovelcache.dat": any text reads to a snapshot or is
// refused with an exception; a snapshot read is written and read back equal.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/ReadBack.h"

using namespace promo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DrovelCommonCache::Snapshot snapshot;
    try {
        snapshot = DrovelCommonCache::FromJson(std::string(fuzzsupport::Text(data, size)));
    } catch (const std::exception&) {
        return 0;
    }
    FUZZ_REQUIRE(snapshot.SessionCount >= 0);
    FUZZ_REQUIRE(DrovelCommonCache::ToJson(fuzzsupport::ReadBack(snapshot)) ==
                 DrovelCommonCache::ToJson(snapshot));
    return 0;
}
