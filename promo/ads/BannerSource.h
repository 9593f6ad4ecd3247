#pragma once
#include <memory>

namespace ads {
class AdProvider;
} // namespace ads

namespace promo::ads {

class DrovelAdControl;

// One source of the banner control's show cycle (the service's own image
// banners, the Korvane kit, Vungle, web banners, Smaato). The control owns
// its sources, so a source lives exactly as long as its control.
//
// Every callback a source hands out captures `this` (and through it the
// control). Such a callback must be wrapped by the control's WhileAlive, or
// sent through PostToUi, RunOnWorker or RunAfter, which wrap it: the wrapper
// holds the control only weakly and runs the job only while the control, and
// so the source, still lives. A callback that must also act once the control
// is gone locks the control's weak_from_this() itself before touching `this`,
// as the Korvane error handler does. A bare `this` lambda given to a worker, a
// timer, an event or the overlay can outlive the source: a use after free.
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
