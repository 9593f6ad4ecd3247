/*
 * Ties the advertising controllers together behind one lazily created manager. Providers are
 * registered first, then initialisation gives each controller a selector without a group and opens
 * the gate for Update; a later mediation configuration replaces those selectors with ones based on
 * a weighted draw. The manager itself holds only the initialised flag, while zones, loads and
 * shows live in the controller singletons, which the methods look up afresh on each call.
 * Initialising after a configuration has arrived puts the group-less selectors back.
 */
#include "ads/AdManager.h"

#include <array>
#include <stdexcept>

#include "ads/AdZone.h"
#include "ads/BackendMediationProviderSelector.h"
#include "ads/BannerAdController.h"
#include "promo/DrovelLib.h"
#include "promo/Mediation.h"

namespace ads {

namespace {
std::unique_ptr<AdManager>& Slot()
{
    // Built on the first call, so a caller in another file's static initialiser does not depend on
    // initialisation order.
    static std::unique_ptr<AdManager> instance;
    return instance;
}

std::shared_ptr<const IProviderSelector> GrouplessSelector()
{
    return std::make_shared<const BackendMediationProviderSelector>(nullptr);
}

// One group of the type, drawn by weight; none when the configuration has none.
std::shared_ptr<const promo::Mediation::AdMediationGroup> DrawGroup(const promo::Mediation::AdMediationConfig& config,
                                                                    promo::Mediation::AdType type)
{
    // A missing or empty map ends here, before the lookup by type. The null result is still handed
    // to the controller, which for zones gives the same kind of selector as GrouplessSelector.
    if (!config.adGroupsByAdType || config.adGroupsByAdType->empty())
        return nullptr;
    auto groups = config.GetAdGroupsForAdType(type);
    if (!groups)
        return nullptr;
    return groups->PickRandomGroupBasedOnGroupWeight();
}
} // namespace

AdManager& AdManager::Instance()
{
    auto& slot = Slot();
    // Plain new is used because the constructor is private and std::make_unique could not reach
    // it.
    if (!slot)
        slot.reset(new AdManager());
    return *slot;
}

void AdManager::ResetForTesting()
{
    // The new manager starts uninitialised, so Update does nothing until initialisation runs
    // again. References obtained from Instance before this call dangle afterwards.
    Slot().reset(new AdManager());
    ads::BannerAdController::ResetForTesting();
    ads::VideoAdController::ResetForTesting();
    ads::InterstitialAdController::ResetForTesting();
    ads::NativeAdController::ResetForTesting();
}

// Inside the class these accessor names hide the controller types of the same name, so the bodies
// need the ads:: qualifier to reach the types.
VideoAdController& AdManager::VideoAdController() { return ads::VideoAdController::Instance(); }
InterstitialAdController& AdManager::InterstitialAdController() { return ads::InterstitialAdController::Instance(); }
NativeAdController& AdManager::NativeAdController() { return ads::NativeAdController::Instance(); }
BannerAdController& AdManager::BannerAdController() { return ads::BannerAdController::Instance(); }

void AdManager::RegisterVideoAdProvider(int32_t videoAdZoneId, AdProviderPtr provider)
{
    VideoAdController().RegisterVideoAdProvider(videoAdZoneId, std::move(provider));
}

void AdManager::RegisterInterstitialAdProvider(int32_t interstitialAdZoneId, AdProviderPtr provider)
{
    InterstitialAdController().RegisterInterstitialAdProvider(interstitialAdZoneId, std::move(provider));
}

void AdManager::RegisterNativeAdProvider(int32_t nativeAdZoneId, AdProviderPtr provider)
{
    NativeAdController().RegisterNativeAdProvider(nativeAdZoneId, std::move(provider));
}

void AdManager::InitializeAdProvidersAfterRegisteringAdZones()
{
    promo::DrovelLib::LogPlatform("Advertising lib init, version: " + std::to_string(GetAdvertisingLibVersion()));
    InterstitialAdController().SetProviderSelector(GrouplessSelector());
    VideoAdController().SetProviderSelector(GrouplessSelector());
    BannerAdController().SetProviderSelector(GrouplessSelector());
    NativeAdController().SetProviderSelector(GrouplessSelector());
    // Set last, once every controller has a selector, because Update ticks nothing while this is
    // false.
    _initialized = true;
}

void AdManager::Update(const platform::GameTime& gameTime, bool shouldLoadInterstitial, bool shouldLoadVideo)
{
    if (!_initialized)
        return;
    VideoAdController().Update(gameTime, shouldLoadVideo);
    InterstitialAdController().Update(gameTime, shouldLoadInterstitial);
    // Native zones ignore both load permissions of the caller; banners get neither a permission
    // nor the game time.
    NativeAdController().Update(gameTime, true);
    BannerAdController().Update();
}

// The using declaration is needed because plain AdType would otherwise find ads::AdType, which has
// no banner value. The four draws are independent, so one type can receive a group while another
// receives null.
void AdManager::OnNewAdMediationConfigRecieved(const promo::Mediation::AdMediationConfig& mediationConfig)
{
    using promo::Mediation::AdType;
    VideoAdController().OnNewAdMediationConfigRecieved(DrawGroup(mediationConfig, AdType::VideoAd));
    InterstitialAdController().OnNewAdMediationConfigRecieved(DrawGroup(mediationConfig, AdType::InterstitialAd));
    NativeAdController().OnNewAdMediationConfigRecieved(DrawGroup(mediationConfig, AdType::NativeAd));
    BannerAdController().OnNewAdMediationConfigRecieved(DrawGroup(mediationConfig, AdType::BannerAd));
}

void AdManager::ReloadZones()
{
    // Banners take no part in this reload.
    VideoAdController().ReloadZones();
    InterstitialAdController().ReloadZones();
    NativeAdController().ReloadZones();
}

bool AdManager::ShowingAnyAd() const
{
    // Only full shows count; the state of the banner controller does not enter into the answer.
    return ads::VideoAdController::Instance().ShowingVideoAd() ||
           ads::InterstitialAdController::Instance().ShowingInterstitialAd() ||
           ads::NativeAdController::Instance().ShowingNativeAd();
}

void AdManager::StartLoadingInterstitial() { InterstitialAdController().StartLoadingInterstitial(); }
void AdManager::StopLoadingInterstitial() { InterstitialAdController().StopLoadingInterstitial(); }
void AdManager::StartLoadingVideo() { VideoAdController().StartLoadingVideo(); }
void AdManager::StopLoadingVideo() { VideoAdController().StopLoadingVideo(); }

namespace {
// The manager's read-only properties; a new ad kind adds its controller here
// and must be counted in ShowingAnyAd too.
constexpr std::array READ_ONLY_PROPERTIES{
    "Instance",           "IsInitialized",      "VideoAdController", "InterstitialAdController",
    "NativeAdController", "BannerAdController", "ShowingAnyAd"};
} // namespace

void AdManager::DebugAssertCountProperties(int32_t numRequiredFields) const
{
    // The list above has seven entries, so 7 passes and 8 throws. The list is kept by hand, and a
    // new property changes the count only once its name is added there.
    if (static_cast<int32_t>(READ_ONLY_PROPERTIES.size()) != numRequiredFields)
        throw std::logic_error("DebugAssertCheckAssetCount: you have to change the function ShowingAnyAd if "
                               "you added a new ad type!");
}

} // namespace ads
