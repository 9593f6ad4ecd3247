#pragma once
#include <memory>
#include <string>

#include "ads/BackendAdProvider.h"

namespace ads {

class QuarloTask;
class ShowAdTask;

// A source of ads with its identity. Providers compare by object identity.
//
// LoadAd finishes its task once: true when an ad is ready, false when loading
// failed (possibly later, on any thread, so it keeps its own reference).
// ShowAd finishes its task when the show has ended.
class AdProvider {
public:
    explicit AdProvider(BackendAdProvider backendAdProvider) : BackendAdProviderInfo(std::move(backendAdProvider)) {}
    virtual ~AdProvider() = default;

    // The class name without its namespace, e.g. "KorvaneBannerAdProvider".
    virtual std::string ToString() const;
    virtual void LoadAd(std::shared_ptr<QuarloTask> loadAdTask) = 0;
    virtual void ShowAd(std::shared_ptr<ShowAdTask> showAdTask) = 0;
    bool ProviderNeedsConnectionForShowing() const { return false; }

    const BackendAdProvider BackendAdProviderInfo;
};

using AdProviderPtr = std::shared_ptr<AdProvider>;

// Succeeds at once without showing anything ("Nop" video identity).
class UndergroundNopAdProvider : public AdProvider {
public:
    UndergroundNopAdProvider();
    void LoadAd(std::shared_ptr<QuarloTask> loadVideoTask) override;
    void ShowAd(std::shared_ptr<ShowAdTask> playVideoTask) override;
};

// The module's debug sink; it discards what it is given.
struct Logger {
    static void Log(const void* sender, const std::string& message) { (void)sender, (void)message; }
};

} // namespace ads
