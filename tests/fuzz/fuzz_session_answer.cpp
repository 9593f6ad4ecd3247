// libFuzzer target for the session answer reader: any text must read to an
// answer without escaping; an answer the session start accepts is what
// drovelcache.dat keeps, so its cache text must read back to the same text.
#include <cstddef>
#include <cstdint>

#include "promo/DrovelLib.h"
#include "promo/Mediation.h"
#include "promo/SessionAnswer.h"
#include "tests/fuzz/ReadBack.h"

using namespace promo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SessionAnswer answer = SessionAnswer::Parse(fuzzsupport::Text(data, size));
    if (answer.KeyRefused || answer.Failure || answer.SessionId == DrovelLib::INVALID_SESSION)
        return 0;
    DrovelCommonCache::Snapshot accepted;
    accepted.SessionCount = 1;
    accepted.AbTestData = answer.Assignment;
    if (answer.MediationText) {
        try {
            accepted.MediationConfig = Mediation::ParseConfig(*answer.MediationText);
        } catch (const std::exception&) {
            // The start goes on without a configuration.
        }
    }
    const DrovelCommonCache::Snapshot again = fuzzsupport::ReadBack(accepted);
    FUZZ_REQUIRE(again.SessionCount == accepted.SessionCount);
    FUZZ_REQUIRE(static_cast<bool>(again.AbTestData) == static_cast<bool>(accepted.AbTestData));
    FUZZ_REQUIRE(static_cast<bool>(again.MediationConfig) == static_cast<bool>(accepted.MediationConfig));
    FUZZ_REQUIRE(DrovelCommonCache::ToJson(again) == DrovelCommonCache::ToJson(accepted));
    return 0;
}
