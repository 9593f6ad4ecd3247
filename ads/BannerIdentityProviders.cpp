/*
 * Binds each mediation banner source to its UWP identity, whose id is what the mediation selector
 * compares with the priority list.
 */
#include "ads/BannerIdentityProviders.h"

namespace ads {

KorvaneBannerAdProvider::KorvaneBannerAdProvider() : AdProvider(BackendBannerAdProvidersList::UWP::Korvane()) {}

DrovelMediationBannerAdProvider::DrovelMediationBannerAdProvider()
    : AdProvider(BackendBannerAdProvidersList::UWP::Drovel())
{
}

LifestreetBannerAdProvider::LifestreetBannerAdProvider()
    : AdProvider(BackendBannerAdProvidersList::UWP::Lifestreet())
{
}

} // namespace ads
