#pragma once
#include <optional>
#include <string>

#include "promo/DrovelLib.h"

namespace promo {

// The game's way to start the client: fill the builder, then
// FinishInitialization. Its own checks throw plain std::logic_error
// (not-implemented) with fixed messages; the client's misuse errors come
// from DrovelLib::Initialize.
class DrovelInitializer {
public:
    static DrovelInitializer PrepareForInitialization() { return {}; }

    DrovelInitializer& SetApplicationKeyUWPServerProduction(std::string key);
    DrovelInitializer& SetApplicationKeyGooglePlayServerProduction(std::string key);
    DrovelInitializer& SetApplicationKeyAmazonServerProduction(std::string key);
    DrovelInitializer& SetApplicationKeyUWPServerDebugAndStaging(std::string key);
    DrovelInitializer& SetApplicationKeyGooglePlayServerDebugAndStaging(std::string key);
    DrovelInitializer& SetApplicationKeyAmazonServerDebugAndStaging(std::string key);
    // Display orientation bits: landscape left 1, right 2, portrait 4, upside down 8.
    DrovelInitializer& SetSupportedOrientations(int orientations);
    DrovelInitializer& SetLoadAdsBanner();
    DrovelInitializer& SetLoadAdsPromoGrid();
    DrovelInitializer& SetLoadAdsPopup();
    DrovelInitializer& EnableABTests(std::string id);
    DrovelInitializer& SetHandlerNewSessionStarted(DrovelLib::OnNewSessionStarted cb);
    DrovelInitializer& SetHandlerMediationLoaded(DrovelLib::OnAdMediationLoaded cb);
    DrovelInitializer& SetHandlerAbTestLoadedLoaded(DrovelLib::OnAbTestDataLoaded cb);

    // Throws std::runtime_error for a platform without keys.
    std::optional<std::string> GetKeyBasedOnPlatformAndBuildType() const;
    // Checks, in order: an orientation, the key, the mediation callback, the
    // session callback; then initialises the client (production key and
    // addresses, debug mode off, whatever the builder says).
    void FinishInitialization();

    PlatformType platform = PlatformType::Windows8;
    std::optional<std::string> uwpKey, androidKey, amazonKey, debugUwpKey, debugAndroidKey, debugAmazonKey;
    bool loadBannerAds = false;
    bool loadCrossPromoAds = false;
    bool loadPopupAds = false;
    bool appSupportsPortraitMode = false;
    bool appSupportsLandscapeMode = false;
    bool isDebugBuild = false;
    bool forceUseTestServer = false;
    std::optional<std::string> abTestId;
    DrovelLib::OnNewSessionStarted onNewSessionStarted;
    DrovelLib::OnAdMediationLoaded onAdMediationLoaded;
    DrovelLib::OnAbTestDataLoaded onAbTestDataLoaded;
};

} // namespace promo
