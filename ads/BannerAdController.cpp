/*
 * Runs the registered banner providers on the game thread and answers banner controls that ask
 * which mediation provider to try next. Update is the periodic path: it throttles itself and
 * passes the current component to the providers that accept it. GetNextMediationProvider is the
 * path for worker threads, so the mediation list sits behind a lock and the selector is published
 * as a whole. Showing and removing banners work on the same provider list and restart the
 * throttle.
 */
#include "ads/BannerAdController.h"

#include "ads/BackendMediationProviderSelector.h"
#include "ads/RelativeBannerAdProvider.h"
#include "framework/QuarloGameComponent.h"

namespace ads {

namespace {
std::unique_ptr<BannerAdController>& Slot()
{
    static std::unique_ptr<BannerAdController> instance;
    return instance;
}
} // namespace

BannerAdController& BannerAdController::Instance()
{
    auto& slot = Slot();
    // Plain new is used because the constructor is private and std::make_unique could not reach
    // it.
    if (!slot)
        slot.reset(new BannerAdController());
    return *slot;
}

// Destroys the previous controller, so references obtained earlier from Instance() must not be
// used afterwards.
void BannerAdController::ResetForTesting() { Slot().reset(new BannerAdController()); }

void BannerAdController::RegisterProvider(std::shared_ptr<BannerAdProvider> bannerAdProvider)
{
    // Duplicates are not filtered: a provider registered twice is run twice in each pass. Must not
    // be called from within UpdateBanner, as growing the vector would invalidate the loop in
    // Update.
    bannerAdProviders.push_back(std::move(bannerAdProvider));
}

void BannerAdController::RegisterMediationProvider(AdProviderPtr adProvider)
{
    std::lock_guard lock(mediationLock);
    _mediationProviders.push_back(std::move(adProvider));
}

AdProviderList BannerAdController::GetMediationProviders() const
{
    std::lock_guard lock(mediationLock);
    return _mediationProviders;
}

void BannerAdController::Update()
{
    // Returns before lastUpdate is touched, so time spent disabled or without a component does not
    // restart the throttle.
    if (!Component || DisableBanners)
        return;
    const auto now = platform::WallClock::Now();
    // A clock set back (now before the last run) counts as due, so a change of
    // the local time never holds banners back for hours.
    if (lastUpdate && now >= *lastUpdate && now - *lastUpdate < std::chrono::seconds(1))
        return;
    // Set before the providers run and even if none accepts the component. With a last run at 10.0
    // s, a call at 10.4 s returns early and one at 11.0 s runs.
    lastUpdate = platform::WallClock::Now();
    for (const auto& provider : bannerAdProviders)
        if (provider && provider->ShouldUpdate(*Component))
            provider->UpdateBanner(*Component);
}

void BannerAdController::DrawDebugRects(const framework::QuarloGameComponent& component,
                                        framework::QuarloSpriteBatch& batch,
                                        const framework::GraphicsUtil& util) const
{
    for (const auto& provider : bannerAdProviders)
        if (provider && provider->ShouldUpdate(component))
            if (auto* relative = dynamic_cast<const RelativeBannerAdProvider*>(provider.get()))
                relative->DrawDebugRects(component, batch, util);
}

void BannerAdController::GetNextMediationProvider(AdProviderPtr& inOutCurrentMediationProvider,
                                                  bool hasPreviousAdShowSucceeded)
{
    // Clearing the current provider makes the selector see a request with no predecessor.
    if (hasPreviousAdShowSucceeded)
        inOutCurrentMediationProvider = nullptr;
    // The shared pointer keeps this selector alive through the call even if the game thread
    // publishes another one meanwhile. The provider list is a copy, so selection runs without
    // holding mediationLock.
    const auto selector = GetProviderSelector();
    const AdProviderList providers = GetMediationProviders();
    inOutCurrentMediationProvider = selector ? selector->SelectNext(providers, inOutCurrentMediationProvider) : nullptr;
}

void BannerAdController::OnNewAdMediationConfigRecieved(
    std::shared_ptr<const promo::Mediation::AdMediationGroup> backendMediationOrder)
{
    // Each configuration gets a new selector, which starts with a fresh first-poll flag and
    // creation time. A null group is allowed and starts the waiting period over.
    SetProviderSelector(std::make_shared<const BackendMediationProviderSelector>(std::move(backendMediationOrder)));
}

void BannerAdController::ShowBanner(const BannerAdProvider* providerToShow)
{
    for (const auto& provider : bannerAdProviders)
        if (provider.get() == providerToShow) {
            // Only lifts the block; the control itself is placed by a later Update, at the
            // earliest a second after the throttle restart below. For a provider that is not
            // registered only the throttle restarts.
            provider->SetWaitWithRefresh(false);
            break;
        }
    lastUpdate = platform::WallClock::Now();
}

void BannerAdController::RemoveBanner(const BannerAdProvider* providerToHide)
{
    for (const auto& provider : bannerAdProviders)
        if (provider.get() == providerToHide) {
            provider->RemoveBanner();
            // Without the flag the next due Update could place a new banner straight away.
            provider->SetWaitWithRefresh(true);
            break;
        }
    lastUpdate = platform::WallClock::Now();
}

void BannerAdController::RemoveBanners()
{
    // As the wait flags stay as they were, a provider that is not waiting may place its banner
    // again once the throttle has run out.
    for (const auto& provider : bannerAdProviders)
        if (provider)
            provider->RemoveBanner();
    lastUpdate = platform::WallClock::Now();
}

void BannerAdController::SetWaitWithRefresh(bool wait)
{
    for (const auto& provider : bannerAdProviders)
        if (provider)
            provider->SetWaitWithRefresh(wait);
}

} // namespace ads
