// libFuzzer target for the mediation JSON of a session answer: any text reads
// to a configuration (or none) or is refused with an exception. What it
// accepts is picked from and kept in drovelcache.dat, so the picks must not
// fail and the configuration must write and read back equal.
#include <cstddef>
#include <cstdint>

#include "promo/Mediation.h"
#include "tests/fuzz/ReadBack.h"

using namespace promo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool scripted = [] {
        Mediation::Helpers::SetDrawForTesting([] { return 0.5f; });
        return true;
    }();
    (void)scripted;
    std::shared_ptr<Mediation::AdMediationConfig> config;
    try {
        config = Mediation::ParseConfig(std::string(fuzzsupport::Text(data, size)));
    } catch (const std::exception&) {
        return 0;
    }
    if (config) {
        for (Mediation::AdType type : config->GetExistingGroupTypes()) {
            auto picked = config->GetRandomAdProviderBasedOnWeight(type);
            FUZZ_REQUIRE(!picked || picked->GetAdProviderCount() > 0);
        }
    }
    const DrovelCommonCache::Snapshot snapshot{1, config, nullptr};
    const auto back = fuzzsupport::ReadBack(snapshot);
    FUZZ_REQUIRE(static_cast<bool>(back.MediationConfig) == static_cast<bool>(config));
    FUZZ_REQUIRE(Mediation::WriteConfig(back.MediationConfig.get()) == Mediation::WriteConfig(config.get()));
    return 0;
}
