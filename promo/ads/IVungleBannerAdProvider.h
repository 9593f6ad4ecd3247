#pragma once
#include <functional>

namespace promo::ads {

class DrovelAdControl;

// A banner source that shows its ad inside the banner control's canvas and
// calls continueCallback when it is done. UI thread.
class IVungleBannerAdProvider {
public:
    virtual ~IVungleBannerAdProvider() = default;
    virtual void ShowAd(DrovelAdControl& canvas, std::function<void()> continueCallback) = 0;
    virtual void HideAd() = 0;
};

} // namespace promo::ads
