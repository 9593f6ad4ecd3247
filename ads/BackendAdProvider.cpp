/*
 * Defines the fixed identities that ad providers carry, grouped by ad kind and, within each kind,
 * by platform. Every accessor follows one pattern: a function-local static is built from a label
 * and the _platform visible in its class, and later calls return a reference to that same object.
 * The accessors share no state and can be called in any order. A provider passes one of these
 * identities to the AdProvider constructor, and AdZone later compares the ProviderId of two such
 * identities to decide whether a failed provider and its successor belong to the same vendor.
 */
#include "ads/BackendAdProvider.h"

namespace ads {

// Each identity is built on its first use and lives for the run.
const BackendVideoAdProvider& BackendVideoAdProvidersList::UWP::Microsoft()
{
    // The language runs this initialisation once even if several threads make the first call
    // together. If construction throws, the static stays unbuilt and the next call tries again.
    static const BackendVideoAdProvider identity("Microsoft", _platform);
    // Returning a reference avoids a copy here, but AdProvider takes its identity by value and so
    // keeps its own. Identities held by providers therefore cannot be matched by address; AdZone
    // compares ProviderId instead.
    return identity;
}
const BackendVideoAdProvider& BackendVideoAdProvidersList::UWP::Lifestreet()
{
    static const BackendVideoAdProvider identity("Lifestreet", _platform);
    return identity;
}
const BackendVideoAdProvider& BackendVideoAdProvidersList::UWP::Vungle()
{
    static const BackendVideoAdProvider identity("Vungle", _platform);
    return identity;
}
const BackendVideoAdProvider& BackendVideoAdProvidersList::UWP::Korvane()
{
    // The label is typed by hand and matches the accessor's name throughout these lists. Nothing
    // enforces this, so an accessor copied from a neighbour still compiles with the neighbour's
    // label.
    static const BackendVideoAdProvider identity("Korvane", _platform);
    return identity;
}
// The video list calls this platform group AndroidGoogle, while the banner, interstitial and
// native lists call theirs AndroidGooglePlay, so code moved between kinds must change the
// qualifier.
const BackendVideoAdProvider& BackendVideoAdProvidersList::AndroidGoogle::Vungle()
{
    // Same label as in the UWP group above, but a separate object: each function has its own
    // static, although all of them are named identity.
    static const BackendVideoAdProvider identity("Vungle", _platform);
    return identity;
}
const BackendVideoAdProvider& BackendVideoAdProvidersList::AndroidGoogle::AppLovin()
{
    static const BackendVideoAdProvider identity("AppLovin", _platform);
    return identity;
}
const BackendVideoAdProvider& BackendVideoAdProvidersList::AndroidGoogle::Leadbolt()
{
    static const BackendVideoAdProvider identity("Leadbolt", _platform);
    return identity;
}
const BackendVideoAdProvider& BackendVideoAdProvidersList::AndroidGoogle::IronSource()
{
    static const BackendVideoAdProvider identity("IronSource", _platform);
    return identity;
}
const BackendVideoAdProvider& BackendVideoAdProvidersList::AndroidGoogle::Facebook()
{
    static const BackendVideoAdProvider identity("Facebook", _platform);
    return identity;
}
const BackendVideoAdProvider& BackendVideoAdProvidersList::AndroidGoogle::Dummy()
{
    // A label of its own keeps this entry apart from the others in the group. It occurs in the
    // Google groups for video, interstitial and native, and not for banners.
    static const BackendVideoAdProvider identity("Dummy", _platform);
    return identity;
}
const BackendVideoAdProvider& BackendVideoAdProvidersList::AndroidAmazonUnderground::Vungle()
{
    static const BackendVideoAdProvider identity("Vungle", _platform);
    return identity;
}
const BackendVideoAdProvider& BackendVideoAdProvidersList::AndroidAmazonUnderground::IronSource()
{
    static const BackendVideoAdProvider identity("IronSource", _platform);
    return identity;
}
const BackendVideoAdProvider& BackendVideoAdProvidersList::AndroidAmazonUnderground::Facebook()
{
    static const BackendVideoAdProvider identity("Facebook", _platform);
    return identity;
}
// The only identity in these lists that a provider in ads/AdProvider.cpp uses:
// UndergroundNopAdProvider passes it to its base constructor.
const BackendVideoAdProvider& BackendVideoAdProvidersList::AndroidAmazonUnderground::Nop()
{
    static const BackendVideoAdProvider identity("Nop", _platform);
    return identity;
}
// Banner identities start here. Ten of the twelve belong to UWP, and the two Android groups have
// one each, with the same label as this one.
const BackendBannerAdProvider& BackendBannerAdProvidersList::UWP::Drovel()
{
    static const BackendBannerAdProvider identity("Drovel", _platform);
    return identity;
}
const BackendBannerAdProvider& BackendBannerAdProvidersList::UWP::Microsoft()
{
    static const BackendBannerAdProvider identity("Microsoft", _platform);
    return identity;
}
const BackendBannerAdProvider& BackendBannerAdProvidersList::UWP::Lifestreet()
{
    static const BackendBannerAdProvider identity("Lifestreet", _platform);
    return identity;
}
const BackendBannerAdProvider& BackendBannerAdProvidersList::UWP::AdDeals()
{
    static const BackendBannerAdProvider identity("AdDeals", _platform);
    return identity;
}
const BackendBannerAdProvider& BackendBannerAdProvidersList::UWP::Matomy()
{
    static const BackendBannerAdProvider identity("Matomy", _platform);
    return identity;
}
const BackendBannerAdProvider& BackendBannerAdProvidersList::UWP::AppNexus()
{
    static const BackendBannerAdProvider identity("AppNexus", _platform);
    return identity;
}
const BackendBannerAdProvider& BackendBannerAdProvidersList::UWP::Velis()
{
    static const BackendBannerAdProvider identity("Velis", _platform);
    return identity;
}
const BackendBannerAdProvider& BackendBannerAdProvidersList::UWP::Playtika()
{
    static const BackendBannerAdProvider identity("Playtika", _platform);
    return identity;
}
const BackendBannerAdProvider& BackendBannerAdProvidersList::UWP::Vungle()
{
    static const BackendBannerAdProvider identity("Vungle", _platform);
    return identity;
}
const BackendBannerAdProvider& BackendBannerAdProvidersList::UWP::Korvane()
{
    // The video list has a UWP entry with this label too. The two are built independently, so a
    // change to one does not reach the other.
    static const BackendBannerAdProvider identity("Korvane", _platform);
    return identity;
}
const BackendBannerAdProvider& BackendBannerAdProvidersList::AndroidGooglePlay::Drovel()
{
    // The unqualified _platform is looked up from the class that owns the accessor, so moving a
    // definition to another group can change its platform argument without any edit to the body.
    static const BackendBannerAdProvider identity("Drovel", _platform);
    return identity;
}
const BackendBannerAdProvider& BackendBannerAdProvidersList::AndroidAmazonUnderground::Drovel()
{
    static const BackendBannerAdProvider identity("Drovel", _platform);
    return identity;
}
// Interstitial identities start here: three for UWP, seven for Google Play and six for Amazon
// Underground.
const BackendInterstitialAdProvider& BackendInterstitialAdProvidersList::UWP::Microsoft()
{
    static const BackendInterstitialAdProvider identity("Microsoft", _platform);
    return identity;
}
const BackendInterstitialAdProvider& BackendInterstitialAdProvidersList::UWP::Lifestreet()
{
    static const BackendInterstitialAdProvider identity("Lifestreet", _platform);
    return identity;
}
const BackendInterstitialAdProvider& BackendInterstitialAdProvidersList::UWP::AdDeals()
{
    static const BackendInterstitialAdProvider identity("AdDeals", _platform);
    return identity;
}
const BackendInterstitialAdProvider& BackendInterstitialAdProvidersList::AndroidGooglePlay::AppLovin()
{
    static const BackendInterstitialAdProvider identity("AppLovin", _platform);
    return identity;
}
const BackendInterstitialAdProvider& BackendInterstitialAdProvidersList::AndroidGooglePlay::Amplifier()
{
    static const BackendInterstitialAdProvider identity("Amplifier", _platform);
    return identity;
}
const BackendInterstitialAdProvider& BackendInterstitialAdProvidersList::AndroidGooglePlay::IronSource()
{
    static const BackendInterstitialAdProvider identity("IronSource", _platform);
    return identity;
}
const BackendInterstitialAdProvider& BackendInterstitialAdProvidersList::AndroidGooglePlay::Facebook()
{
    static const BackendInterstitialAdProvider identity("Facebook", _platform);
    return identity;
}
const BackendInterstitialAdProvider& BackendInterstitialAdProvidersList::AndroidGooglePlay::Leadbolt()
{
    static const BackendInterstitialAdProvider identity("Leadbolt", _platform);
    return identity;
}
const BackendInterstitialAdProvider& BackendInterstitialAdProvidersList::AndroidGooglePlay::IqZone()
{
    static const BackendInterstitialAdProvider identity("IqZone", _platform);
    return identity;
}
const BackendInterstitialAdProvider& BackendInterstitialAdProvidersList::AndroidGooglePlay::Dummy()
{
    static const BackendInterstitialAdProvider identity("Dummy", _platform);
    return identity;
}
// This group repeats the first six Google Play interstitial labels in the same order and leaves
// out Dummy. A vendor added for both stores needs an accessor in each group.
const BackendInterstitialAdProvider& BackendInterstitialAdProvidersList::AndroidAmazonUnderground::AppLovin()
{
    static const BackendInterstitialAdProvider identity("AppLovin", _platform);
    return identity;
}
const BackendInterstitialAdProvider& BackendInterstitialAdProvidersList::AndroidAmazonUnderground::Amplifier()
{
    static const BackendInterstitialAdProvider identity("Amplifier", _platform);
    return identity;
}
const BackendInterstitialAdProvider& BackendInterstitialAdProvidersList::AndroidAmazonUnderground::IronSource()
{
    static const BackendInterstitialAdProvider identity("IronSource", _platform);
    return identity;
}
const BackendInterstitialAdProvider& BackendInterstitialAdProvidersList::AndroidAmazonUnderground::Facebook()
{
    static const BackendInterstitialAdProvider identity("Facebook", _platform);
    return identity;
}
const BackendInterstitialAdProvider& BackendInterstitialAdProvidersList::AndroidAmazonUnderground::Leadbolt()
{
    static const BackendInterstitialAdProvider identity("Leadbolt", _platform);
    return identity;
}
const BackendInterstitialAdProvider& BackendInterstitialAdProvidersList::AndroidAmazonUnderground::IqZone()
{
    static const BackendInterstitialAdProvider identity("IqZone", _platform);
    return identity;
}
// Native identities start here, one for UWP and five for Google Play; this kind has no Amazon
// Underground group.
const BackendNativeAdProvider& BackendNativeAdProvidersList::UWP::Microsoft()
{
    static const BackendNativeAdProvider identity("Microsoft", _platform);
    return identity;
}
const BackendNativeAdProvider& BackendNativeAdProvidersList::AndroidGooglePlay::MoPub()
{
    static const BackendNativeAdProvider identity("MoPub", _platform);
    return identity;
}
const BackendNativeAdProvider& BackendNativeAdProvidersList::AndroidGooglePlay::Vungle()
{
    static const BackendNativeAdProvider identity("Vungle", _platform);
    return identity;
}
const BackendNativeAdProvider& BackendNativeAdProvidersList::AndroidGooglePlay::Microsoft()
{
    // Shares its label with the UWP native entry, so the label alone does not tell the two apart;
    // the platform argument comes from a different class.
    static const BackendNativeAdProvider identity("Microsoft", _platform);
    return identity;
}
const BackendNativeAdProvider& BackendNativeAdProvidersList::AndroidGooglePlay::Flurry()
{
    static const BackendNativeAdProvider identity("Flurry", _platform);
    return identity;
}
const BackendNativeAdProvider& BackendNativeAdProvidersList::AndroidGooglePlay::Dummy()
{
    // A new identity follows this same shape, with its own accessor declared in the class of its
    // kind and platform. Keeping the static inside the function means it is not built unless
    // something asks for it.
    static const BackendNativeAdProvider identity("Dummy", _platform);
    return identity;
}

} // namespace ads
