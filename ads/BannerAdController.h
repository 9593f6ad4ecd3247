#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ads/AdProvider.h"
#include "ads/BannerAdProvider.h"
#include "ads/IProviderSelector.h"
#include "platform/system/Math.h"
#include "platform/system/PublishedPtr.h"
#include "platform/system/WallClock.h"

namespace framework {
class GraphicsUtil;
class QuarloGameComponent;
class QuarloSpriteBatch;
} // namespace framework
namespace promo::Mediation {
struct AdMediationGroup;
}

namespace ads {

// The banner half of the advertising module: the banner providers that place
// banner controls, the mediation identities the controls choose among, and the
// selector that does the choosing. Game thread, except GetNextMediationProvider,
// which banner controls call from worker threads.
class BannerAdController {
public:
    static BannerAdController& Instance();
    // A fresh controller in place of the single one (tests).
    static void ResetForTesting();

    void RegisterProvider(std::shared_ptr<BannerAdProvider> bannerAdProvider);
    void RegisterMediationProvider(AdProviderPtr adProvider);
    const std::vector<std::shared_ptr<BannerAdProvider>>& GetBannerAdProviders() const { return bannerAdProviders; }
    // A copy, taken under the lock.
    AdProviderList GetMediationProviders() const;

    framework::QuarloGameComponent* Component = nullptr;
    bool GetDisableBanners() const { return DisableBanners; }
    void SetDisableBanners(bool value) { DisableBanners = value; }
    static platform::TimeSpan UpdateDelay() { return platform::TimeSpan::FromSeconds(1); }

    // Lets the providers run at most once a second of wall-clock time; a clock
    // set back counts as due.
    void Update();

    // Any thread. After a successful show the choice starts again from the top.
    void GetNextMediationProvider(AdProviderPtr& inOutCurrentMediationProvider, bool hasPreviousAdShowSucceeded);

    void OnNewAdMediationConfigRecieved(std::shared_ptr<const promo::Mediation::AdMediationGroup> backendMediationOrder);
    std::shared_ptr<const IProviderSelector> GetProviderSelector() const { return ProviderSelector.load(); }
    void SetProviderSelector(std::shared_ptr<const IProviderSelector> selector) { ProviderSelector.store(std::move(selector)); }

    // Clears the provider's wait flag and restarts the throttle.
    void ShowBanner(const BannerAdProvider* providerToShow);
    // Removes the provider's banner, sets its wait flag and restarts the throttle.
    void RemoveBanner(const BannerAdProvider* providerToHide);
    // Removes every provider's banner (wait flags untouched) and restarts the throttle.
    void RemoveBanners();
    void SetWaitWithRefresh(bool wait);
    // Debug drawing: the placements of every relative provider that would run
    // on this component, in registration order, into the begun batch.
    void DrawDebugRects(const framework::QuarloGameComponent& component, framework::QuarloSpriteBatch& batch,
                        const framework::GraphicsUtil& util) const;

    // None until Update first let the providers run.
    std::optional<platform::WallClock::TimePoint> LastUpdate() const { return lastUpdate; }

private:
    BannerAdController() = default;

    std::vector<std::shared_ptr<BannerAdProvider>> bannerAdProviders;
    // Replaced whole on the game thread, read by banner controls' workers.
    platform::PublishedPtr<const IProviderSelector> ProviderSelector;
    bool DisableBanners = false;
    std::optional<platform::WallClock::TimePoint> lastUpdate;
    mutable std::mutex mediationLock;
    AdProviderList _mediationProviders;
};

} // namespace ads
