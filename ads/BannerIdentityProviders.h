#pragma once
#include <string>

#include "ads/AdProvider.h"

namespace ads {

// The banner sources mediation chooses among. The banner control shows the
// source itself, so these never load or show anything (and never finish a task).
class KorvaneBannerAdProvider : public AdProvider {
public:
    KorvaneBannerAdProvider();
    void LoadAd(std::shared_ptr<QuarloTask>) override {}
    void ShowAd(std::shared_ptr<ShowAdTask>) override {}
};

class DrovelMediationBannerAdProvider : public AdProvider {
public:
    DrovelMediationBannerAdProvider();
    void LoadAd(std::shared_ptr<QuarloTask>) override {}
    void ShowAd(std::shared_ptr<ShowAdTask>) override {}
};

// The web-banner identity with its addresses per size; nothing in the game
// registers it, a host may.
class LifestreetBannerAdProvider : public AdProvider {
public:
    LifestreetBannerAdProvider();
    void LoadAd(std::shared_ptr<QuarloTask>) override {}
    void ShowAd(std::shared_ptr<ShowAdTask>) override {}

    std::string BannerIframe160, BannerIframe250, BannerIframe300, BannerIframe728;
    bool IsLocalHtml = false;
};

} // namespace ads
