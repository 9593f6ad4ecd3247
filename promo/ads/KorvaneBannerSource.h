#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "promo/ads/BannerSource.h"

namespace platform {
class KorvaneBannerControl;
} // namespace platform

namespace promo::ads {

class DrovelAdControl;

// The Korvane kit's banner. A banner provider has one kit control, kept in
// its shared record and moved into the canvas of whichever of its controls
// shows Korvane; shows of one control are at least MinTimeBetweenAdRefresh
// apart. The first kit error after a show drops the kit banner and moves the
// cycle on.
class KorvaneBannerSource : public BannerSource {
public:
    explicit KorvaneBannerSource(DrovelAdControl& control);

    void Show(const std::shared_ptr<::ads::AdProvider>& provider) override;
    // Posts the destruction of the provider's kit banner, when there is one.
    void Hide() override;

    // UI thread: unhooks the kit banner, takes it off every canvas and forgets it.
    void destroyKorvane_UITask();

    std::chrono::system_clock::time_point TimeOfLastKorvaneImpressionOrRequest() const;
    std::chrono::milliseconds TimeToRetriggerMediationWhenKorvaneIsActive() const
    {
        return timeToRetriggerMediationWhenKorvaneIsActive;
    }

private:
    void Show_UIThread();
    void SubscribeKorvaneEvents(platform::KorvaneBannerControl& kit);
    void UnsubscribeFromKorvaneEvents(platform::KorvaneBannerControl& kit);
    void RemoveKorvaneControlFromParent(const DrovelAdControl* keep);
    void OnKorvane_AdErrorEvent(const std::optional<std::string>& errorText);

    struct KitSubscription {
        std::weak_ptr<platform::KorvaneBannerControl> kit;
        int request = 0, impression = 0, click = 0, error = 0;
    } kitSubscription; // UI thread

    std::atomic<int64_t> timeOfLastAdShowRequest_Korvane; // ms since the clock's epoch
    std::atomic<bool> bHasKorvaneReportedErrorSinceLastShowCall{false};
    // Recorded only: no path compares them, so an impression never requests an ad.
    std::atomic<int64_t> timeOfLastKorvaneImpressionOrRequest; // ms since the clock's epoch
    std::chrono::milliseconds timeToRetriggerMediationWhenKorvaneIsActive{15000};
};

} // namespace promo::ads
