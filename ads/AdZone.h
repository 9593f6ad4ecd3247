#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ads/IProviderSelector.h"
#include "ads/QuarloTask.h"
#include "platform/system/Math.h"
#include "platform/system/PublishedPtr.h"

namespace promo::Mediation {
struct AdMediationGroup;
}

namespace ads {

class ZoneAdController;

// One place where an ad of one kind can be shown: keeps at most one ad
// loaded, loads one at a time, waits 15 s of game time after a failure and
// then goes on after the failed provider. Game thread.
class AdZone {
public:
    explicit AdZone(ZoneAdController& controller) : controller(controller) {}

    std::shared_ptr<const IProviderSelector> ProviderSelector() const;
    void RegisterProvider(AdProviderPtr provider) { _providers.push_back(std::move(provider)); }
    void Update(const platform::GameTime& gameTime, bool shouldLoad);
    void LoadNext();
    AdProviderPtr GetNextAdProvierByOrder() const;
    bool IsNextProviderByOrderOfTheSameVendor() const;
    // Hands the task to the loaded provider; without a loaded ad nothing happens.
    void Show(const std::shared_ptr<ShowAdTask>& showTask);
    void StartLoading() { _loadCalled = true; }
    void StopLoading() { _loadCalled = false; }
    // Drops the loaded ad (or the result of the outstanding load), the failed
    // provider and any wait.
    void Invalidate();
    bool AdAvailable() const { return !_loadTask && _currentProvider; }
    bool IsCurrentProviderDependantOnConnection() const { return false; }

    // State, for tests.
    const AdProviderPtr& CurrentProvider() const { return _currentProvider; }
    const AdProviderPtr& PreviousProvider() const { return _previousProvider; }
    bool IsLoading() const { return static_cast<bool>(_loadTask); }
    platform::TimeSpan Delay() const { return _delay; }
    const AdProviderList& Providers() const { return _providers; }

private:
    ZoneAdController& controller;
    AdProviderList _providers;
    std::shared_ptr<LoadAdTask> _loadTask;
    bool _reload = false;
    AdProviderPtr _previousProvider;
    AdProviderPtr _currentProvider;
    platform::TimeSpan _delay;
    bool _loadCalled = false;
};

// The zones of one ad kind: ticks them, answers availability and runs one
// show at a time with start and end events. Game thread (events may be
// subscribed from any thread).
class ZoneAdController {
public:
    using Handler = std::function<void(ZoneAdController&)>;
    virtual ~ZoneAdController() = default;

    void RegisterAdProvider(int32_t zoneId, AdProviderPtr provider);
    bool IsAvailable(int32_t zoneId) const;
    void Show(int32_t zoneId, std::function<void(bool)> onFinish, std::function<void(bool)> onClose);
    bool Showing() const { return static_cast<bool>(showTask); }
    void StartLoading();
    void StopLoading();
    virtual void Update(const platform::GameTime& gameTime, bool shouldLoad);
    void ReloadZones();
    void OnNewAdMediationConfigRecieved(std::shared_ptr<const promo::Mediation::AdMediationGroup> backendMediationOrder);

    std::shared_ptr<const IProviderSelector> GetProviderSelector() const { return ProviderSelector.load(); }
    void SetProviderSelector(std::shared_ptr<const IProviderSelector> selector) { ProviderSelector.store(std::move(selector)); }
    // In the order added.
    const std::vector<std::pair<int32_t, std::unique_ptr<AdZone>>>& Zones() const { return zones; }

    int SubscribeStart(Handler handler);
    int SubscribeEnd(Handler handler);
    void Unsubscribe(int id);

protected:
    void UpdateZones(const platform::GameTime& gameTime, bool shouldLoad);

private:
    AdZone* Find(int32_t zoneId) const;
    void Raise(bool start);

    std::vector<std::pair<int32_t, std::unique_ptr<AdZone>>> zones;
    // Replaced whole on the game thread, read by banner controls' workers.
    platform::PublishedPtr<const IProviderSelector> ProviderSelector;
    std::shared_ptr<ShowAdTask> showTask;
    mutable std::mutex handlerLock;
    std::vector<std::pair<int, std::pair<bool, Handler>>> handlers;
    int nextHandlerId = 1;
};

class VideoAdController : public ZoneAdController {
public:
    static VideoAdController& Instance();
    static void ResetForTesting();
    void RegisterVideoAdProvider(int32_t id, AdProviderPtr p) { RegisterAdProvider(id, std::move(p)); }
    bool IsVideoAvailable(int32_t id) const { return IsAvailable(id); }
    void PlayVideo(int32_t id, std::function<void(bool)> onFinish, std::function<void(bool)> onClose)
    {
        Show(id, std::move(onFinish), std::move(onClose));
    }
    bool ShowingVideoAd() const { return Showing(); }
    void StartLoadingVideo() { StartLoading(); }
    void StopLoadingVideo() { StopLoading(); }
};

class InterstitialAdController : public ZoneAdController {
public:
    static InterstitialAdController& Instance();
    static void ResetForTesting();
    void RegisterInterstitialAdProvider(int32_t id, AdProviderPtr p) { RegisterAdProvider(id, std::move(p)); }
    bool IsInterstitialAvailable(int32_t id) const { return IsAvailable(id); }
    void ShowInterstitial(int32_t id, std::function<void(bool)> onFinish, std::function<void(bool)> onClose)
    {
        Show(id, std::move(onFinish), std::move(onClose));
    }
    bool ShowingInterstitialAd() const { return Showing(); }
    void StartLoadingInterstitial() { StartLoading(); }
    void StopLoadingInterstitial() { StopLoading(); }
};

// Native zones always load, whatever the caller allows.
class NativeAdController : public ZoneAdController {
public:
    static NativeAdController& Instance();
    static void ResetForTesting();
    void RegisterNativeAdProvider(int32_t id, AdProviderPtr p) { RegisterAdProvider(id, std::move(p)); }
    bool IsNativeAvailable(int32_t id) const { return IsAvailable(id); }
    void ShowNative(int32_t id, std::function<void(bool)> onFinish, std::function<void(bool)> onClose)
    {
        Show(id, std::move(onFinish), std::move(onClose));
    }
    bool ShowingNativeAd() const { return Showing(); }
    void Update(const platform::GameTime& gameTime, bool shouldLoad) override;
};

} // namespace ads
