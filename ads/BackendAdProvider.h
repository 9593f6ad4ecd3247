/*
 * Gives ad providers an identity made of an id string, a platform and an ad kind, and lists the
 * known identities. One small subclass for each kind passes a fixed ProviderType to the base
 * constructor, so code that asks for a banner identity cannot be handed a video one. The list
 * structs group their accessors first by kind and then by platform, and return const references,
 * so callers read an identity without owning it. The mediation selector matches on the id alone
 * and looks at neither platform nor kind.
 */
#pragma once
#include <cstdint>
#include <string>
#include <utility>

namespace ads {

// The values are written out, so inserting or reordering enumerators does not change the number
// behind an existing one.
enum class Platform : int32_t { UWP = 0, AndroidGooglePlay = 1, AndroidAmazonUnderground = 2 };
enum class ProviderType : int32_t { Video = 0, Interstitial = 1, Banner = 2, Native = 3 };

// A provider's identity: the id the mediation configuration names it by, the
// platform and the ad kind. Immutable.
class BackendAdProvider {
public:
    // The parameter types need the ads:: prefix because the members Platform and ProviderType hide
    // the enums of the same names inside this class. The id is taken by value and moved, so a
    // temporary string is not copied.
    BackendAdProvider(ads::ProviderType providerType, std::string backendProviderId, ads::Platform platform)
        : ProviderId(std::move(backendProviderId)), Platform(platform), ProviderType(providerType)
    {
    }
    // The const members allow copies but rule out assignment, so an identity cannot change under
    // code that holds a reference to it. Moving an identity still copies this string, because a
    // const member cannot be moved from.
    const std::string ProviderId;
    const ads::Platform Platform;
    const ads::ProviderType ProviderType;
};

// Adds no state of its own, so a copy into a plain BackendAdProvider keeps the id, the platform
// and the kind.
class BackendVideoAdProvider : public BackendAdProvider {
public:
    BackendVideoAdProvider(std::string name, ads::Platform platform)
        : BackendAdProvider(ads::ProviderType::Video, std::move(name), platform) {}
};
class BackendInterstitialAdProvider : public BackendAdProvider {
public:
    BackendInterstitialAdProvider(std::string name, ads::Platform platform)
        : BackendAdProvider(ads::ProviderType::Interstitial, std::move(name), platform) {}
};
// The Korvane, Drovel and Lifestreet mediation banner sources each hand an identity of this type
// to their AdProvider base.
class BackendBannerAdProvider : public BackendAdProvider {
public:
    BackendBannerAdProvider(std::string name, ads::Platform platform)
        : BackendAdProvider(ads::ProviderType::Banner, std::move(name), platform) {}
};
class BackendNativeAdProvider : public BackendAdProvider {
public:
    BackendNativeAdProvider(std::string name, ads::Platform platform)
        : BackendAdProvider(ads::ProviderType::Native, std::move(name), platform) {}
};

// The known identities per platform; each static is named after its id.
// Reached through functions so they exist before their first use.
struct BackendVideoAdProvidersList {
    struct UWP {
        // Platform still means the enum here, since these structs, unlike BackendAdProvider, have
        // no member of that name.
        static constexpr Platform _platform = Platform::UWP;
        static const BackendVideoAdProvider& Microsoft();
        static const BackendVideoAdProvider& Lifestreet();
        static const BackendVideoAdProvider& Vungle();
        static const BackendVideoAdProvider& Korvane();
    };
    // Named AndroidGoogle, while the other kinds call this group AndroidGooglePlay; the platform
    // value is the same, but code written for one list does not compile unchanged against the
    // other.
    struct AndroidGoogle {
        static constexpr Platform _platform = Platform::AndroidGooglePlay;
        static const BackendVideoAdProvider& Vungle();
        static const BackendVideoAdProvider& AppLovin();
        static const BackendVideoAdProvider& Leadbolt();
        static const BackendVideoAdProvider& IronSource();
        static const BackendVideoAdProvider& Facebook();
        static const BackendVideoAdProvider& Dummy();
    };
    struct AndroidAmazonUnderground {
        static constexpr Platform _platform = Platform::AndroidAmazonUnderground;
        static const BackendVideoAdProvider& Vungle();
        static const BackendVideoAdProvider& IronSource();
        static const BackendVideoAdProvider& Facebook();
        static const BackendVideoAdProvider& Nop();
    };
};

struct BackendBannerAdProvidersList {
    struct UWP {
        static constexpr Platform _platform = Platform::UWP;
        static const BackendBannerAdProvider& Drovel();
        static const BackendBannerAdProvider& Microsoft();
        static const BackendBannerAdProvider& Lifestreet();
        static const BackendBannerAdProvider& AdDeals();
        static const BackendBannerAdProvider& Matomy();
        static const BackendBannerAdProvider& AppNexus();
        static const BackendBannerAdProvider& Velis();
        static const BackendBannerAdProvider& Playtika();
        static const BackendBannerAdProvider& Vungle();
        static const BackendBannerAdProvider& Korvane();
    };
    // Drovel is the one banner identity offered on all three platforms.
    struct AndroidGooglePlay {
        static constexpr Platform _platform = Platform::AndroidGooglePlay;
        static const BackendBannerAdProvider& Drovel();
    };
    struct AndroidAmazonUnderground {
        static constexpr Platform _platform = Platform::AndroidAmazonUnderground;
        static const BackendBannerAdProvider& Drovel();
    };
};

struct BackendInterstitialAdProvidersList {
    struct UWP {
        static constexpr Platform _platform = Platform::UWP;
        static const BackendInterstitialAdProvider& Microsoft();
        static const BackendInterstitialAdProvider& Lifestreet();
        static const BackendInterstitialAdProvider& AdDeals();
    };
    struct AndroidGooglePlay {
        static constexpr Platform _platform = Platform::AndroidGooglePlay;
        static const BackendInterstitialAdProvider& AppLovin();
        static const BackendInterstitialAdProvider& Amplifier();
        static const BackendInterstitialAdProvider& IronSource();
        static const BackendInterstitialAdProvider& Facebook();
        static const BackendInterstitialAdProvider& Leadbolt();
        static const BackendInterstitialAdProvider& IqZone();
        static const BackendInterstitialAdProvider& Dummy();
    };
    // Holds the same names as the Google Play group except Dummy.
    struct AndroidAmazonUnderground {
        static constexpr Platform _platform = Platform::AndroidAmazonUnderground;
        static const BackendInterstitialAdProvider& AppLovin();
        static const BackendInterstitialAdProvider& Amplifier();
        static const BackendInterstitialAdProvider& IronSource();
        static const BackendInterstitialAdProvider& Facebook();
        static const BackendInterstitialAdProvider& Leadbolt();
        static const BackendInterstitialAdProvider& IqZone();
    };
};

struct BackendNativeAdProvidersList {
    struct UWP {
        static constexpr Platform _platform = Platform::UWP;
        static const BackendNativeAdProvider& Microsoft();
    };
    struct AndroidGooglePlay {
        static constexpr Platform _platform = Platform::AndroidGooglePlay;
        static const BackendNativeAdProvider& MoPub();
        static const BackendNativeAdProvider& Vungle();
        static const BackendNativeAdProvider& Microsoft();
        static const BackendNativeAdProvider& Flurry();
        static const BackendNativeAdProvider& Dummy();
    };
    // Lists no native identity for this platform. The struct still carries _platform, so code that
    // reads the constant from each platform group compiles for this one too.
    struct AndroidAmazonUnderground {
        static constexpr Platform _platform = Platform::AndroidAmazonUnderground;
    };
};

} // namespace ads
