/*
 * Collects the settings for the promotion client in a builder and starts the client with them.
 * Each setter stores into a member and returns the same object, so calls can be chained, and
 * different setters may come in any order. FinishInitialization closes the chain: it checks the
 * settings, marks the client as started through this builder and hands everything to
 * DrovelLib::Initialize. A failed check throws before DrovelLib is touched.
 */
#include "promo/DrovelInitializer.h"

#include <stdexcept>

namespace promo {
namespace {

// The platform's not-implemented error.
[[noreturn]] void NotImplemented(const std::string& message)
{
    throw std::logic_error(message);
}

} // namespace

// Returns a reference to this object, not a copy. A chain begun on the temporary from
// PrepareForInitialization must therefore end, or be copied into a variable, within the same
// statement.
DrovelInitializer& DrovelInitializer::SetApplicationKeyUWPServerProduction(std::string key)
{
    uwpKey = std::move(key);
    return *this;
}

DrovelInitializer& DrovelInitializer::SetApplicationKeyGooglePlayServerProduction(std::string key)
{
    androidKey = std::move(key);
    return *this;
}

DrovelInitializer& DrovelInitializer::SetApplicationKeyAmazonServerProduction(std::string key)
{
    amazonKey = std::move(key);
    return *this;
}

DrovelInitializer& DrovelInitializer::SetApplicationKeyUWPServerDebugAndStaging(std::string key)
{
    debugUwpKey = std::move(key);
    return *this;
}

DrovelInitializer& DrovelInitializer::SetApplicationKeyGooglePlayServerDebugAndStaging(std::string key)
{
    debugAndroidKey = std::move(key);
    return *this;
}

DrovelInitializer& DrovelInitializer::SetApplicationKeyAmazonServerDebugAndStaging(std::string key)
{
    debugAmazonKey = std::move(key);
    return *this;
}

DrovelInitializer& DrovelInitializer::SetSupportedOrientations(int orientations)
{
    // Either bit of a pair is enough: 5 (4 + 1) sets both flags, 3 (1 + 2) sets landscape only,
    // and 0 clears both, which FinishInitialization refuses. A second call replaces the earlier
    // choice.
    appSupportsPortraitMode = (orientations & (4 | 8)) != 0;
    appSupportsLandscapeMode = (orientations & (1 | 2)) != 0;
    return *this;
}

// The ad kinds start off and are opt-in; calling this twice changes nothing.
DrovelInitializer& DrovelInitializer::SetLoadAdsBanner()
{
    loadBannerAds = true;
    return *this;
}

DrovelInitializer& DrovelInitializer::SetLoadAdsPromoGrid()
{
    loadCrossPromoAds = true;
    return *this;
}

DrovelInitializer& DrovelInitializer::SetLoadAdsPopup()
{
    loadPopupAds = true;
    return *this;
}

DrovelInitializer& DrovelInitializer::EnableABTests(std::string id)
{
    abTestId = std::move(id);
    return *this;
}

DrovelInitializer& DrovelInitializer::SetHandlerNewSessionStarted(DrovelLib::OnNewSessionStarted cb)
{
    onNewSessionStarted = std::move(cb);
    return *this;
}

DrovelInitializer& DrovelInitializer::SetHandlerMediationLoaded(DrovelLib::OnAdMediationLoaded cb)
{
    onAdMediationLoaded = std::move(cb);
    return *this;
}

// The one optional handler: FinishInitialization passes it on unchecked, so it may stay empty.
DrovelInitializer& DrovelInitializer::SetHandlerAbTestLoadedLoaded(DrovelLib::OnAbTestDataLoaded cb)
{
    onAbTestDataLoaded = std::move(cb);
    return *this;
}

// Production and debug keys never stand in for each other: a key that was not set comes back as an
// empty optional.
std::optional<std::string> DrovelInitializer::GetKeyBasedOnPlatformAndBuildType() const
{
    switch (platform) {
    case PlatformType::AndroidGooglePlay:
        return isDebugBuild ? debugAndroidKey : androidKey;
    case PlatformType::AndroidAmazon:
        return isDebugBuild ? debugAmazonKey : amazonKey;
    case PlatformType::Windows8:
        return isDebugBuild ? debugUwpKey : uwpKey;
    default:
        throw std::runtime_error("Invalid platform type or drovel initializer");
    }
}

void DrovelInitializer::FinishInitialization()
{
    // Cleared before the first key lookup, so that the check below sees a production key.
    isDebugBuild = false;
    forceUseTestServer = false;
    if (!appSupportsPortraitMode && !appSupportsLandscapeMode)
        NotImplemented("no orienation set!");
    auto key = GetKeyBasedOnPlatformAndBuildType();
    // A key set to empty text is refused just like one never set.
    if (!key || key->empty())
        NotImplemented("no service key is configured");
    if (!onAdMediationLoaded)
        NotImplemented("no drovel mediation loaded function callback set");
    if (!onNewSessionStarted)
        NotImplemented("no drovel session started function callback set");
    platform = PlatformType::Windows8;
    // Must precede Initialize, which throws when this mark is missing.
    DrovelLib::MarkInitializedUsingHelperClass();
    DrovelLib::Initialize(isDebugBuild, platform, loadBannerAds, loadCrossPromoAds, loadPopupAds,
                          GetKeyBasedOnPlatformAndBuildType(), appSupportsPortraitMode,
                          appSupportsLandscapeMode, onNewSessionStarted, onAdMediationLoaded,
                          onAbTestDataLoaded, abTestId, forceUseTestServer);
}

} // namespace promo
