#pragma once
#include <memory>

#include "promo/ads/BannerSource.h"

namespace promo::ads {

class LifestreetControl;

// Web banners: a LifestreetControl on the control's canvas shows the
// identity's snippet for the control's size; its error moves the cycle on.
class LifestreetBannerSource : public BannerSource {
public:
    using BannerSource::BannerSource;

    void Show(const std::shared_ptr<::ads::AdProvider>& provider) override;
    void Hide() override;

    // UI thread.
    std::shared_ptr<LifestreetControl> Control() const { return lifestreetControl; }

private:
    void Show_UIThread(const std::shared_ptr<::ads::AdProvider>& provider);
    void OnAdLoad();
    void OnAdError();

    std::shared_ptr<LifestreetControl> lifestreetControl; // UI thread
};

} // namespace promo::ads
