// libFuzzer target for the session answer reader: any text must read to an
// answer without escaping; an answer the session start accepts is what
// drovelcache.dat keeps, so its cache text must read back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "promo/DrovelCommonCache.h"
#include "promo/Mediation.h"
#include "promo/SessionAnswer.h"

using namespace promo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SessionAnswer answer = SessionAnswer::Parse(text);
    if (answer.KeyRefused || answer.Failure || answer.SessionId == -1)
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
    const std::string written = DrovelCommonCache::ToJson(accepted);
    DrovelCommonCache::Snapshot again;
    try {
        again = DrovelCommonCache::FromJson(written);
    } catch (const std::exception&) {
        std::abort();
    }
    if (again.SessionCount != accepted.SessionCount ||
        static_cast<bool>(again.AbTestData) != static_cast<bool>(accepted.AbTestData) ||
        static_cast<bool>(again.MediationConfig) != static_cast<bool>(accepted.MediationConfig))
        std::abort();
    if (DrovelCommonCache::ToJson(again) != written)
        std::abort();
    return 0;
}
