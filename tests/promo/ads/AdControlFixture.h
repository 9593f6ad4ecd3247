#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ads/BannerAdController.h"
#include "ads/BannerAdProvider.h"
#include "ads/BannerIdentityProviders.h"
#include "platform/kits/KorvaneKit.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/host/UiDispatcher.h"
#include "platform/system/WorkerPool.h"
#include "promo/ads/DrovelAdControl.h"
#include "support/TestSupport.h"

namespace adtest {

// A banner provider that places nothing itself: the tests place the controls.
class TestBannerProvider : public ads::BannerAdProvider {
public:
    TestBannerProvider() : BannerAdProvider(typeid(void)) {}
    void SetWaitWithRefresh(bool) override {}
    void RemoveBanner() override {}
    void UpdateBanner(framework::QuarloGameComponent&) override {}
};

// The cycling order, counting how often the controls ask for the next source.
class CountingSelector : public ads::IProviderSelector {
public:
    ads::AdProviderPtr SelectNext(const ads::AdProviderList& providers,
                                  const ads::AdProviderPtr& current) const override
    {
        ++Calls;
        return inner.SelectNext(providers, current);
    }
    mutable std::atomic<int> Calls{0};

private:
    ads::CyclingProviderSelector inner;
};

// Delayed jobs held until the test lets them run.
class ManualDelays {
public:
    void Add(std::chrono::milliseconds delay, std::function<void()> job);
    size_t Count(std::chrono::milliseconds delay) const;
    size_t Count() const;
    // Runs (on the calling thread) the held jobs of that delay; returns how many.
    size_t Fire(std::chrono::milliseconds delay);
    void Clear();

private:
    mutable std::mutex lock;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> jobs;
};

// A banner control on a recording canvas, with the UI queue drained by the
// test's thread, real workers for the passes, held delays, a manual clock,
// a scripted ad kit and recorded launches, pings and ad requests.
class AdControlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<promo::ads::DrovelAdControl> MakeControl(promo::DrovelAdType type = promo::DrovelAdType::Web300x250,
                                                             double width = 300, double height = 250);
    // Adds it to the canvas and runs its first request.
    std::shared_ptr<promo::ads::DrovelAdControl> Place(promo::DrovelAdType type = promo::DrovelAdType::Web300x250,
                                                       double width = 300, double height = 250);
    // Drains the UI queue until pred holds or 20 s have passed.
    bool PumpUntil(const std::function<bool()>& pred);
    // Lets the workers and the UI queue settle (passes may post more UI work).
    void Settle();
    void Advance(std::chrono::milliseconds by) { nowMs += by.count(); }

    static std::shared_ptr<promo::AdData> InHouseAd(const std::string& image = "banner.png");
    size_t RequestCount();
    // Answers the request with that index as the service would.
    void Answer(size_t index, const std::shared_ptr<promo::AdData>& data, bool success);
    std::vector<std::string> Launched();
    std::vector<std::string> Pinged();

    std::unique_ptr<testsupport::TempDir> dir;
    platform::UiDispatcher ui;
    platform::RecordingGraphicsDevice device{1366, 768};
    std::unique_ptr<platform::OverlayCanvas> canvas = std::make_unique<platform::OverlayCanvas>(device);
    platform::WorkerPool workers{2, "adtest"};
    ManualDelays delays;
    std::atomic<int64_t> nowMs{1'800'000'000'000};
    std::shared_ptr<platform::ScriptedKorvaneKit> kit = std::make_shared<platform::ScriptedKorvaneKit>();
    std::shared_ptr<CountingSelector> selector = std::make_shared<CountingSelector>();
    std::shared_ptr<ads::AdProvider> korvane = std::make_shared<ads::KorvaneBannerAdProvider>();
    std::shared_ptr<ads::AdProvider> drovel = std::make_shared<ads::DrovelMediationBannerAdProvider>();
    TestBannerProvider provider;
    std::map<std::string, std::vector<uint8_t>> images;

private:
    std::mutex lock;
    std::vector<promo::AdReceiver> requests;
    std::vector<std::string> launched;
    std::vector<std::string> pinged;
};

// Two-frame PNG bytes: the upper half one colour, the lower half another.
std::vector<uint8_t> TwoFramePng(int width, int height, uint32_t upperRgba, uint32_t lowerRgba);

} // namespace adtest
