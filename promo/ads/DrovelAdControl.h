#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/OverlayCanvas.h"
#include "promo/AdData.h"

namespace ads {
class AdProvider;
class BannerAdProvider;
} // namespace ads

namespace platform {
class KorvaneBannerControl;
class OverlayStoryboard;
class OverlayTimer;
} // namespace platform

namespace promo::ads {

class DrovelBannerDebugText;
class IVungleBannerAdProvider;
class LifestreetControl;
class SmaatoControl;
class DrovelBannerLifetimeHelper;
struct DrovelAdControlPerBannerAdProviderInstanceData;

// Where a control runs its work. The defaults are the main UI queue, the
// shared worker pool, the shared delayed tasks and the platform launcher;
// tests put their own in place.
struct AdControlEnvironment {
    std::function<void(std::function<void()>)> PostToUi;
    std::function<void(std::function<void()>)> RunOnWorker;
    std::function<void(std::chrono::milliseconds, std::function<void()>)> RunAfter;
    // Opens a checked https/http address (the platform launcher by default).
    std::function<void(const std::string&)> LaunchUri;
    // Fire-and-forget GET without the service's headers (the click ping).
    std::function<void(const std::string&)> Ping;
    // Fetches image bytes (worker thread); none on any failure.
    std::function<std::optional<std::vector<uint8_t>>(const std::string&)> FetchImage;
    // The request to the service; DrovelLib::RequestAd by default.
    std::function<void(promo::AdReceiver, promo::DrovelAdType)> RequestAd;
    // The wall clock of the Korvane spacing and the cycle detector.
    std::function<std::chrono::system_clock::time_point()> Now;

    static AdControlEnvironment Default();
};

// The promotion client's banner control: a panel on the overlay canvas that
// requests banners from the service and shows the source mediation picks
// (the service's own image banners or the Korvane kit's banner). The banner
// provider makes it on the UI thread, sets the properties below, and adds it
// to the canvas; Loaded starts the requests, Unloaded ends everything.
//
// The show cycle runs on workers, one pass at a time per control; UI work
// goes through the UI queue. Background work holds only a weak reference, so
// a control that is gone simply stops.
class DrovelAdControl : public platform::OverlayControl, public std::enable_shared_from_this<DrovelAdControl> {
public:
    static constexpr int MinTimeBetweenAdRefresh = 1000;

    // Every later control uses it; set before the first control (tests).
    static void SetEnvironment(AdControlEnvironment environment);
    static AdControlEnvironment Environment();

    // Without a banner provider: the field defaults only. Such a control has
    // no canvas of its own and ignores being loaded or unloaded.
    DrovelAdControl();
    explicit DrovelAdControl(::ads::BannerAdProvider* bannerAdProvider);
    ~DrovelAdControl() override;

    // Properties, set by the banner provider on the UI thread before the control is added.
    std::string KorvaneAdUnitId;
    std::string DrovelAppKey; // kept, never read
    promo::DrovelAdType DrovelAdType = promo::DrovelAdType::Unknown;
    double Width = 0;
    double Height = 0;
    double Left = 0; // on the overlay canvas
    double Top = 0;
    double RenderScale = 1.0; // uniform scale of the render transform
    std::function<void()> BannerLoadedFunction;
    platform::Event<> IsEngagedChanged;

    // Enters the show cycle; any thread, returns at once.
    void ShowNextAd(const std::shared_ptr<promo::AdData>& newData, bool hasPreviousAdShowSucceeded);
    // ShowNextAd after a delay, from a fresh background task.
    void ShowNextAdWithRecursionBreak(const std::shared_ptr<promo::AdData>& newData,
                                      bool hasPreviousAdShowSucceeded, int delayInMilliseconds);

    // The frame of one banner format (x and y 0).
    static platform::Rectangle GetAdBounds(promo::DrovelAdType type);

    // The provider's shared record, made on first use and kept for the run.
    static std::shared_ptr<DrovelAdControlPerBannerAdProviderInstanceData>
    GetPerBannerAdProviderInstanceData(const DrovelAdControl& adControl);
    // Every provider's debug overlay builds its text again (UI thread).
    static void UpdateOnlyDebugProviderText();
    // Forgets every provider's record (tests).
    static void ResetForTesting();

    // OverlayControl.
    bool HitTest(platform::Vector2 position) const override;
    void Draw(platform::OverlayCanvas& canvas, platform::SpriteBatch& batch) override;
    void OnPointer(const platform::OverlayPointer& pointer) override;
    void OnPointerEntered() override;
    void OnPointerExited() override;
    void OnLoaded(platform::OverlayCanvas& canvas) override;
    void OnUnloaded() override;

    // State for tests and the debug overlay (UI thread).
    const std::vector<std::shared_ptr<platform::OverlayControl>>& MainCanvasChildren() const { return children; }
    // A source's own element on the control's canvas (UI thread).
    void AddMainCanvasChild(std::shared_ptr<platform::OverlayControl> child);
    void RemoveMainCanvasChild(const platform::OverlayControl* child) { RemoveChild(child); }
    std::shared_ptr<platform::OverlayImage> TopLayer() const { return topControl; }
    std::shared_ptr<platform::OverlayImage> BottomLayer() const { return bottomControl; }
    std::shared_ptr<platform::OverlayStoryboard> Storyboard(const std::string& key) const;
    std::shared_ptr<promo::AdData> CurrentAdData() const;
    std::shared_ptr<::ads::AdProvider> CurrentMediationProvider() const;
    bool HasRefreshTimer() const;
    // Stops the refresh timer when there is one (UI thread); nothing in the game calls it.
    void StopAutorefreshTimer_UIThread();
    // When the kit last reported an impression (or, before any, the construction time).
    std::chrono::system_clock::time_point TimeOfLastKorvaneImpressionOrRequest() const;
    std::chrono::milliseconds TimeToRetriggerMediationWhenKorvaneIsActive() const
    {
        return timeToRetriggerMediationWhenKorvaneIsActive;
    }
    ::ads::BannerAdProvider* BannerAdProvider() const { return _bannerAdProvider; }

    // The brake on a mediation cycle in which every source fails: a return
    // to the first provider it was asked about passes at most once in 5 s.
    class MediationRefreshCycleDetector {
    public:
        static constexpr int MinTimeBetweenMediationCyclesMillis = 5000;
        explicit MediationRefreshCycleDetector(std::chrono::system_clock::time_point now);
        bool CanShowAd(const std::shared_ptr<::ads::AdProvider>& currentProvider,
                       std::chrono::system_clock::time_point now);

    private:
        std::shared_ptr<::ads::AdProvider> _firstProvider;
        std::chrono::system_clock::time_point _nextAvailableRefreshTime;
    };

private:
    friend class DrovelBannerLifetimeHelper;
    friend class DrovelBannerDebugText;

    // Show cycle.
    void ShowNextAd_UiStep(std::shared_ptr<promo::AdData> newData, bool hasPreviousAdShowSucceeded);
    void EnqueuePass(std::shared_ptr<promo::AdData> newData, bool hasPreviousAdShowSucceeded);
    void RunPasses();
    void ShowNextAd_WorkerThread(std::shared_ptr<promo::AdData> newData, bool hasPreviousAdShowSucceeded);
    void StorePlacement_UiThread();
    static bool IsFocused();

    // Requests and refresh.
    void StartAdRequest();
    void RestartAutorefreshTimer_UIThread();
    void AdRequestTimer_Tick();
    void CoreWindow_Activated();
    void RequestNewAd();

    // In-house image banners.
    void showDrovel();
    void ShowDrovel_UiThread(std::shared_ptr<promo::AdData> data);
    void ApplyBitmap_UiThread(const std::shared_ptr<platform::Texture2D>& texture, uint64_t generation);
    void EnsureStoryboards_UiThread();
    void drovelControl_Tapped();
    void hideDrovel();
    void HideDrovel_UiThread();

    // Korvane and Vungle.
    void showFreshKorvane();
    void ShowKorvane_UiThread();
    void SubscribeKorvaneEvents(platform::KorvaneBannerControl& kit);
    void UnsubscribeFromKorvaneEvents(platform::KorvaneBannerControl& kit);
    void RemoveKorvaneControlFromParent(const DrovelAdControl* keep);
    void destroyKorvane_UITask();
    void hideKorvane();
    void OnKorvane_AdErrorEvent(const std::optional<std::string>& errorText);
    void showVungle(const std::shared_ptr<::ads::AdProvider>& provider);

    // Web banners.
    void showLifestreet(const std::shared_ptr<::ads::AdProvider>& provider);
    void ShowLifestreet_UiThread(const std::shared_ptr<::ads::AdProvider>& provider);
    void lifestreetControl_OnAdLoad();
    void lifestreetControl_OnAdError();
    void hideLifestreet();

public:
    // The Smaato source: nothing in the game shows it; a host may. Any thread.
    void showSmaato();
    void hideSmaato();
    std::shared_ptr<promo::ads::LifestreetControl> Lifestreet() const { return lifestreetControl; }
    std::shared_ptr<promo::ads::SmaatoControl> Smaato() const { return smaatoControl; }

private:
    void smaatoControl_IsEngagedChanged();
    void smaatoControl_OnAdError();

    void RemoveChild(const platform::OverlayControl* child);
    bool HasChild(const platform::OverlayControl* child) const;
    platform::Rectangle ScreenBounds() const;
    std::weak_ptr<DrovelAdControl> Weak() { return weak_from_this(); }

    ::ads::BannerAdProvider* _bannerAdProvider = nullptr;
    bool hasMainCanvas = false; // false for a control made without a provider
    std::chrono::milliseconds MinTimeBetweenAdRequests{MinTimeBetweenAdRefresh};

    mutable std::mutex dataLock;
    std::shared_ptr<promo::AdData> adData;

    // UI thread only.
    std::vector<std::shared_ptr<platform::OverlayControl>> children; // MainCanvas
    std::shared_ptr<platform::OverlayImage> topControl;
    std::shared_ptr<platform::OverlayImage> bottomControl;
    std::shared_ptr<platform::OverlayStoryboard> topStory;
    std::shared_ptr<platform::OverlayStoryboard> bottomStory;
    std::unique_ptr<platform::OverlayTimer> adRequestTimer;
    platform::OverlayCanvas* parent = nullptr;
    int activationSubscription = 0;
    const platform::OverlayControl* hovered = nullptr;
    const platform::OverlayControl* pressed = nullptr;
    uint64_t bitmapGeneration = 0;
    std::pair<int, int> tappedSubscriptions; // top, bottom
    std::shared_ptr<IVungleBannerAdProvider> vungleProvider;
    std::shared_ptr<LifestreetControl> lifestreetControl;
    std::shared_ptr<SmaatoControl> smaatoControl;
    struct KitSubscription {
        std::weak_ptr<platform::KorvaneBannerControl> kit;
        int request = 0, impression = 0, click = 0, error = 0;
    } kitSubscription;

    // The strand: passes of this control run one at a time, in order.
    std::mutex passLock;
    struct Pass {
        std::shared_ptr<promo::AdData> data;
        bool succeeded;
    };
    std::vector<Pass> pendingPasses;
    bool passRunning = false;
    // Worker state, touched only inside a pass.
    std::shared_ptr<::ads::AdProvider> _currentMediationProvider;
    MediationRefreshCycleDetector _mediationCycleRefreshDetector;
    mutable std::mutex providerReadLock; // for CurrentMediationProvider readers

    std::atomic<int64_t> timeOfLastAdShowRequest_Korvane; // ms since the clock's epoch
    std::atomic<bool> bHasKorvaneReportedErrorSinceLastShowCall{false};
    // Recorded only: no path compares them, so an impression never requests an ad.
    std::atomic<int64_t> timeOfLastKorvaneImpressionOrRequest; // ms since the clock's epoch
    std::chrono::milliseconds timeToRetriggerMediationWhenKorvaneIsActive{15000};
};

// The controls of one banner provider that are on a canvas now.
class DrovelBannerLifetimeHelper {
public:
    DrovelBannerLifetimeHelper() = default;
    explicit DrovelBannerLifetimeHelper(DrovelAdControl* adControl) : _adControl(adControl) {}
    void Add(DrovelAdControl* control);
    void Remove(DrovelAdControl* control);
    bool IsThisControlAlive(const DrovelAdControl* control) const;
    int GetNumActiveControls() const;
    // The set holds exactly this one control.
    bool IsThisTheOnlyActiveControl(const DrovelAdControl* control) const;
    // Takes the provider's kit control off every loaded control's canvas but keep's.
    void RemoveKorvaneControlFromActiveClasses(const DrovelAdControl* keep,
                                               const platform::OverlayControl* kit);

private:
    std::vector<DrovelAdControl*> _loadedControls;
    DrovelAdControl* _adControl = nullptr;
    mutable std::mutex _lock;
};

// Where the provider's banner was last shown (read by nothing in the game).
// UI thread, like the placement step that fills it.
struct BannerTransformInfo {
    BannerTransformInfo() = default;
    explicit BannerTransformInfo(std::shared_ptr<DrovelBannerLifetimeHelper> lifetimeHelper)
        : _lifetimeHelper(std::move(lifetimeHelper))
    {
    }
    // A banner is shown while a control is loaded and the record has a width;
    // with none loaded the record is reset and the answer is false.
    bool IsBannerActive();

    std::shared_ptr<DrovelBannerLifetimeHelper> _lifetimeHelper;
    double PositionTopX = 0, PositionTopY = 0, AdWidth = 0, AdHeight = 0, AdScale = 1.0;
};

// What the controls of one banner provider share, for the life of the run.
struct DrovelAdControlPerBannerAdProviderInstanceData {
    // The provider's one kit banner, moved between its controls. Written on the UI thread.
    std::shared_ptr<platform::KorvaneBannerControl> Kit() const;
    void SetKit(std::shared_ptr<platform::KorvaneBannerControl> kit);

    std::shared_ptr<DrovelBannerLifetimeHelper> LifetimeHelper;
    BannerTransformInfo TransformInfo; // UI thread
    std::shared_ptr<DrovelBannerDebugText> DebugText;
    const DrovelAdControl* DrovelControl = nullptr; // the control that made the record; never dereferenced

private:
    mutable std::mutex kitLock;
    std::shared_ptr<platform::KorvaneBannerControl> korvaneBannerControl;
};

} // namespace promo::ads
