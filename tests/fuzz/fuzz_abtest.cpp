// libFuzzer target for the A/B-test JSON of a session answer: any text reads
// to an assignment (or none) or is refused with an exception. What it accepts
// is kept in drovelcache.dat, so it must write and read back equal.
#include <cstddef>
#include <cstdint>

#include "framework/services/QuarloJsonHelpers.h"
#include "promo/ABTest.h"
#include "promo/DrovelCommonCache.h"
#include "tests/fuzz/FuzzSupport.h"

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
    const std::string text = fuzzsupport::MustNotThrow("writing the assignment",
                                                       [&] { return DrovelCommonCache::ToJson(snapshot); });
    const auto back = fuzzsupport::MustNotThrow("reading the assignment back",
                                                [&] { return DrovelCommonCache::FromJson(text); });
    FUZZ_REQUIRE(static_cast<bool>(back.AbTestData) == static_cast<bool>(option));
    FUZZ_REQUIRE(WriteTestOption(back.AbTestData.get()) == WriteTestOption(option.get()));
    return 0;
}
