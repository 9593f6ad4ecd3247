#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ads/AdProvider.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/kits/VungleKit.h"
#include "platform/system/WallClock.h"
#include "promo/DrovelImpressionReporting.h"
#include "promo/ads/IVungleBannerAdProvider.h"

namespace ads {

class QuarloTask;
class ShowAdTask;

// The video ad network's client for one application id: owns the kit's ad
// instance and makes video providers (for video zones) and banner providers
// (shown inside the banner control). Nothing in the game creates one.
class VungleClient : public std::enable_shared_from_this<VungleClient> {
public:
    static constexpr promo::DrovelImpressionReporting::Provider _impressionReportingProvider_Video =
        promo::DrovelImpressionReporting::Provider::Vungle_Video;

    class VungleVideoAdProvider : public AdProvider {
    public:
        VungleVideoAdProvider(std::weak_ptr<VungleClient> client, std::string placementId);
        std::string ToString() const override { return "Vungle " + _placementId; }
        void LoadAd(std::shared_ptr<QuarloTask> loadAdTask) override;
        void ShowAd(std::shared_ptr<ShowAdTask> showAdTask) override;

        void OnInitialized();
        void OnPlayableChanged(bool playable);
        void OnAdEnd(bool completedView);
        // Ends pending tasks with false: the provider was replaced.
        void Abandon();

    private:
        void StartLoad();
        void StartShow();

        std::weak_ptr<VungleClient> _client;
        std::string _placementId;
        std::mutex taskLock; // the kit's events may arrive on any thread
        std::shared_ptr<QuarloTask> _loadTask;
        std::shared_ptr<ShowAdTask> _showTask;
        std::shared_ptr<int> alive = std::make_shared<int>(0);
    };

    class VungleBannerAdProvider : public AdProvider, public promo::ads::IVungleBannerAdProvider {
    public:
        static constexpr const char* LogTag = "VungleBanner";

        // UI thread. The timer ticks on the canvas's frames every interval / 2
        // seconds, and at least once a second.
        VungleBannerAdProvider(std::shared_ptr<VungleClient> client, std::string placementId, int32_t interval,
                               std::function<bool()> shouldLoadCallback, platform::OverlayCanvas& canvas);
        ~VungleBannerAdProvider() override;

        void ShowAd(promo::ads::DrovelAdControl& canvas, std::function<void()> continueCallback) override;
        void HideAd() override;
        // Task operations are not offered: this provider belongs in no zone.
        void LoadAd(std::shared_ptr<QuarloTask> loadAdTask) override;
        void ShowAd(std::shared_ptr<ShowAdTask> showAdTask) override;

        // Timer tick (UI thread).
        void Update();
        bool IsAvailable();
        bool Playing() const { return _playing; }
        platform::TimeSpan TimerInterval() const;

    private:
        void InitAdControl();
        void Hide();
        void Current_Activated();

        std::shared_ptr<VungleClient> _client;
        std::string _placementId;
        std::chrono::seconds _interval;
        std::function<bool()> _shouldLoadCallback;
        std::shared_ptr<platform::vungle::IAdControl> _adControl;
        platform::WallClock::TimePoint _lastPlayed;
        bool _playing = false;
        std::weak_ptr<promo::ads::DrovelAdControl> _canvas;
        std::function<void()> _continueCallback;
        std::unique_ptr<platform::OverlayTimer> timer;
        int activationSubscription = 0;
        std::shared_ptr<int> alive = std::make_shared<int>(0);
    };

    explicit VungleClient(std::string appId);
    static std::shared_ptr<VungleClient> Create(std::string appId) { return std::make_shared<VungleClient>(std::move(appId)); }

    void Initialize();
    AdProviderPtr CreateVideoAdProvider(const std::string& placementId);
    // UI thread.
    AdProviderPtr CreateBannerAdProvider(const std::string& placementId, int32_t interval,
                                         std::function<bool()> shouldLoadCallback, platform::OverlayCanvas& canvas);

    bool Initialized() const { return _initialized; }
    const std::string& AppId() const { return _appId; }
    std::shared_ptr<platform::vungle::IAdInstance> AdInstance() const;

private:
    void _vungleAd_OnInitCompleted();
    void _vungleAd_OnAdPlayableChanged(bool playable, const std::string& placement);
    void _vungleAd_OnAdEnd(bool completedView, const std::string& placement);
    std::shared_ptr<VungleVideoAdProvider> Find(const std::string& placement);

    mutable std::mutex _initLock;
    std::string _appId;
    std::atomic<bool> _initialized{false};
    bool _initializing = false;
    std::shared_ptr<platform::vungle::IAdInstance> _vungleAd;
    std::mutex providerLock;
    std::map<std::string, std::shared_ptr<VungleVideoAdProvider>> providers;
};

} // namespace ads
