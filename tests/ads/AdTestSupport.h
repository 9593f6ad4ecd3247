#pragma once
// Small helpers of the advertising tests: providers with a chosen id, a
// manual wall clock and mediation groups written as lists of ids.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/AdProvider.h"
#include "ads/QuarloTask.h"
#include "platform/system/WallClock.h"
#include "promo/Mediation.h"

namespace adstest {

// A provider that keeps the tasks it is given; the test finishes them.
class FakeProvider : public ads::AdProvider {
public:
    explicit FakeProvider(std::string id, ads::ProviderType type = ads::ProviderType::Banner)
        : AdProvider(ads::BackendAdProvider(type, std::move(id), ads::Platform::UWP))
    {
    }
    void LoadAd(std::shared_ptr<ads::QuarloTask> task) override { Loads.push_back(std::move(task)); }
    void ShowAd(std::shared_ptr<ads::ShowAdTask> task) override
    {
        Shows.push_back(task);
        if (FinishShowAtOnce)
            task->Finish(true);
    }
    std::vector<std::shared_ptr<ads::QuarloTask>> Loads;
    std::vector<std::shared_ptr<ads::ShowAdTask>> Shows;
    bool FinishShowAtOnce = false;
};

inline std::shared_ptr<FakeProvider> Provider(const std::string& id) { return std::make_shared<FakeProvider>(id); }

// A priority list of ids; std::nullopt makes an entry without an id.
inline std::shared_ptr<promo::Mediation::AdMediationGroup>
Group(const std::vector<std::optional<std::string>>& ids, float weight = 1)
{
    promo::Mediation::ProviderList list;
    for (const auto& id : ids) {
        auto entry = std::make_shared<promo::Mediation::AdMediationProvider>();
        entry->provider->providerId = id;
        list.push_back(entry);
    }
    return std::make_shared<promo::Mediation::AdMediationGroup>(list, weight);
}

// The local wall clock, moved by hand.
class ManualClock {
public:
    ManualClock()
    {
        platform::WallClock::SetForTesting([this] { return now.load(); });
    }
    ~ManualClock() { platform::WallClock::SetForTesting(nullptr); }
    void Advance(std::chrono::milliseconds d) { now = now.load() + d; }
    void Set(platform::WallClock::TimePoint t) { now = t; }
    platform::WallClock::TimePoint Now() const { return now; }

private:
    std::atomic<platform::WallClock::TimePoint> now{
        platform::WallClock::TimePoint(std::chrono::hours(24 * 365 * 50))};
};

inline platform::GameTime Elapsed(platform::TimeSpan t) { return platform::GameTime{t, t}; }

} // namespace adstest
