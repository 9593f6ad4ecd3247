#pragma once
#include <memory>

namespace ads {
class AdProvider;
} // namespace ads

namespace promo::ads {

class DrovelAdControl;

// One source of the banner control's show cycle (the service's own image
// banners, the Korvane kit, Vungle, web banners, Smaato). The control owns
// its sources, so a source's work runs only while the control lives.
class BannerSource {
public:
    explicit BannerSource(DrovelAdControl& control) : control(control) {}
    virtual ~BannerSource() = default;
    // The show cycle's worker: show this source's banner for the provider
    // mediation chose; a source that cannot moves the cycle on itself.
    virtual void Show(const std::shared_ptr<::ads::AdProvider>& provider) = 0;
    // Any thread: take the banner off the control; nothing when none is shown.
    virtual void Hide() = 0;

protected:
    DrovelAdControl& control;
};

} // namespace promo::ads
