// libFuzzer target for the A/B-test JSON of a session answer: any text reads
// to an assignment (or none) or is refused with an exception. What it accepts
// is kept in drovelcache.dat, so it must write and read back equal.
#include <cstddef>
#include <cstdint>

#include "framework/services/QuarloJsonHelpers.h"
#include "promo/ABTest.h"
#include "tests/fuzz/ReadBack.h"

using namespace promo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::shared_ptr<TestOption> option;
    try {
        option = ReadTestOption(
            framework::services::QuarloJsonHelpers::ParseBounded(fuzzsupport::Text(data, size)));
    } catch (const std::exception&) {
        return 0;
    }
    const DrovelCommonCache::Snapshot snapshot{1, nullptr, option};
    const auto back = fuzzsupport::ReadBack(snapshot);
    FUZZ_REQUIRE(static_cast<bool>(back.AbTestData) == static_cast<bool>(option));
    FUZZ_REQUIRE(WriteTestOption(back.AbTestData.get()) == WriteTestOption(option.get()));
    return 0;
}
