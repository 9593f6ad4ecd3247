#pragma once
#include <memory>

#include "promo/ads/BannerSource.h"

namespace promo::ads {
class IVungleBannerAdProvider;

// A Vungle banner: the chosen provider object shows its ad in the control's
// canvas and calls back when it is done, which moves the cycle on. Only the
// 300x250 size is served.
class VungleBannerSource : public BannerSource {
public:
    using BannerSource::BannerSource;

    void Show(const std::shared_ptr<::ads::AdProvider>& provider) override;
    void Hide() override;

private:
    std::shared_ptr<IVungleBannerAdProvider> vungleProvider; // UI thread
};

} // namespace promo::ads
