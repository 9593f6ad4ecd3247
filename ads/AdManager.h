#pragma once
#include <cstdint>
#include <memory>

#include "ads/AdProvider.h"
#include "platform/system/Math.h"

namespace promo::Mediation {
struct AdMediationConfig;
}

namespace ads {

class BannerAdController;
class VideoAdController;
class InterstitialAdController;
class NativeAdController;

enum class AdType : int32_t { Video = 0, Interstiatial = 1, Native = 2 };

// The advertising module's entry point: initialises, ticks and configures the
// four controllers. Game thread. Ticks nothing before its initialisation.
class AdManager {
public:
    static constexpr double FailRetryTimerInSeconds = 15;
    static AdManager& Instance();
    // Fresh manager and controllers (tests).
    static void ResetForTesting();

    bool IsInitialized() const { return _initialized; }
    static int32_t GetAdvertisingLibVersion() { return 8; }

    static ads::VideoAdController& VideoAdController();
    static ads::InterstitialAdController& InterstitialAdController();
    static ads::NativeAdController& NativeAdController();
    static ads::BannerAdController& BannerAdController();

    void RegisterVideoAdProvider(int32_t videoAdZoneId, AdProviderPtr provider);
    void RegisterInterstitialAdProvider(int32_t interstitialAdZoneId, AdProviderPtr provider);
    void RegisterNativeAdProvider(int32_t nativeAdZoneId, AdProviderPtr provider);

    // Group-less selectors for every controller (interstitial, video, banner,
    // native), then initialised. Again: the same, replacing configured selectors.
    void InitializeAdProvidersAfterRegisteringAdZones();
    void Update(const platform::GameTime& gameTime, bool shouldLoadInterstitial, bool shouldLoadVideo);
    // Per ad type, one group drawn by weight becomes that controller's selector.
    void OnNewAdMediationConfigRecieved(const promo::Mediation::AdMediationConfig& mediationConfig);
    void ReloadZones();
    bool ShowingAnyAd() const;

    void StartLoadingInterstitial();
    void StopLoadingInterstitial();
    void StartLoadingVideo();
    void StopLoadingVideo();

    // Development check that ShowingAnyAd still covers every ad kind: throws
    // std::logic_error when the manager's read-only properties are not
    // numRequiredFields in number.
    void DebugAssertCountProperties(int32_t numRequiredFields) const;

private:
    AdManager() = default;
    bool _initialized = false;
};

} // namespace ads
