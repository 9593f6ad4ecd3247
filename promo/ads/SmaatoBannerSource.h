#pragma once
#include <memory>

#include "promo/ads/BannerSource.h"

namespace promo::ads {

class SmaatoControl;

// Smaato banners: a SmaatoControl on the control's canvas, set up from the
// current answer's publisher and ad-space ids. The cycle never chooses it;
// a host may show it through the control.
class SmaatoBannerSource : public BannerSource {
public:
    using BannerSource::BannerSource;

    // The provider is not used.
    void Show(const std::shared_ptr<::ads::AdProvider>& provider) override;
    void Hide() override;

    // UI thread.
    std::shared_ptr<SmaatoControl> Control() const { return smaatoControl; }

private:
    void Show_UIThread();

    std::shared_ptr<SmaatoControl> smaatoControl; // UI thread
};

} // namespace promo::ads
