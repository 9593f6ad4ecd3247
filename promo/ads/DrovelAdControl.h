#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/Guarded.h"
#include "platform/controls/OverlayCanvas.h"
#include "promo/AdData.h"
#include "promo/DrovelImpressionReporting.h"
#include "promo/ads/AdControlEnvironment.h"
#include "promo/ads/DrovelBannerLifetimeHelper.h"

namespace ads {
class AdProvider;
class BannerAdProvider;
} // namespace ads

namespace platform {
class OverlayStoryboard;
class OverlayTimer;
} // namespace platform

namespace promo::ads {

class BannerSource;
class InHouseBannerSource;
class KorvaneBannerSource;
class LifestreetBannerSource;
class LifestreetControl;
class SmaatoBannerSource;
class SmaatoControl;
class VungleBannerSource;

// The promotion client's banner control: a panel on the overlay canvas that
// requests banners from the service and shows the source mediation picks
// (the service's own image banners or the Korvane kit's banner). The banner
// provider makes it on the UI thread, sets the properties below, and adds it
// to the canvas; Loaded starts the requests, Unloaded ends everything.
//
// The control keeps the show cycle and the refresh timer; each source lives
// in its own class behind BannerSource. The show cycle runs on workers, one
// pass at a time per control; UI work goes through the UI queue. Background
// work holds only a weak reference, so a control that is gone simply stops.
class DrovelAdControl : public platform::OverlayControl, public std::enable_shared_from_this<DrovelAdControl> {
public:
    static constexpr int MinTimeBetweenAdRefresh = 1000;

    // Every later control uses it; set before the first control (tests).
    static void SetEnvironment(AdControlEnvironment environment)
    {
        AdControlEnvironment::SetCurrent(std::move(environment));
    }
    static AdControlEnvironment Environment() { return AdControlEnvironment::Current(); }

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
    void RemoveMainCanvasChild(const platform::OverlayControl* child);
    bool HasMainCanvasChild(const platform::OverlayControl* child) const;
    // Takes a source's element off the canvas and forgets it; nothing when it is none.
    template <class T> void DropMainCanvasChild(std::shared_ptr<T>& child)
    {
        RemoveMainCanvasChild(child.get());
        child.reset();
    }
    std::shared_ptr<platform::OverlayImage> TopLayer() const;
    std::shared_ptr<platform::OverlayImage> BottomLayer() const;
    std::shared_ptr<platform::OverlayStoryboard> Storyboard(const std::string& key) const;
    std::shared_ptr<promo::AdData> CurrentAdData() const;
    std::shared_ptr<::ads::AdProvider> CurrentMediationProvider() const;
    bool HasRefreshTimer() const;
    ::ads::BannerAdProvider* BannerAdProvider() const { return _bannerAdProvider; }
    // Stops the refresh timer when there is one (UI thread); nothing in the game calls it.
    void StopAutorefreshTimer_UIThread();
    // When the kit last reported an impression (or, before any, the construction time).
    std::chrono::system_clock::time_point TimeOfLastKorvaneImpressionOrRequest() const;
    std::chrono::milliseconds TimeToRetriggerMediationWhenKorvaneIsActive() const;

    // The Smaato source: nothing in the game shows it; a host may. Any thread.
    void showSmaato();
    void hideSmaato();
    std::shared_ptr<promo::ads::LifestreetControl> Lifestreet() const;
    std::shared_ptr<promo::ads::SmaatoControl> Smaato() const;

    // For the sources (UI thread): the canvas the control is loaded on, none
    // when unloaded, and whether the pointer is over the control.
    platform::OverlayCanvas* Canvas() const { return parent; }
    bool IsPointerOver() const { return hovered != nullptr; }
    // One impression-report entry for the provider (request, impression, error, click).
    static void Report(DrovelImpressionReporting::Provider provider, bool request, bool impression,
                       bool error, bool click);

    // The one way background and UI work reaches the control: a callable that
    // runs job(args...) guarded, and only while the control still lives. The
    // job may use the control and its sources freely.
    template <class F> auto WhileAlive(const char* what, F job)
    {
        return [weak = weak_from_this(), what, job = std::move(job)](auto&&... args) {
            if (auto self = weak.lock())
                platform::Guarded("banner control", what, [&] { job(args...); });
        };
    }
    template <class F> void PostToUi(const char* what, F job)
    {
        Environment().PostToUi(WhileAlive(what, std::move(job)));
    }
    template <class F> void RunOnWorker(const char* what, F job)
    {
        Environment().RunOnWorker(WhileAlive(what, std::move(job)));
    }
    template <class F> void RunAfter(std::chrono::milliseconds delay, const char* what, F job)
    {
        Environment().RunAfter(delay, WhileAlive(what, std::move(job)));
    }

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

    platform::Rectangle ScreenBounds() const;

    ::ads::BannerAdProvider* _bannerAdProvider = nullptr;
    bool hasMainCanvas = false; // false for a control made without a provider

    mutable std::mutex dataLock;
    std::shared_ptr<promo::AdData> adData;

    // UI thread only.
    std::vector<std::shared_ptr<platform::OverlayControl>> children; // MainCanvas
    std::unique_ptr<platform::OverlayTimer> adRequestTimer;
    platform::OverlayCanvas* parent = nullptr;
    int activationSubscription = 0;
    const platform::OverlayControl* hovered = nullptr;
    const platform::OverlayControl* pressed = nullptr;

    // The sources, in the order the cycle hides them.
    std::unique_ptr<InHouseBannerSource> inHouse;
    std::unique_ptr<LifestreetBannerSource> lifestreet;
    std::unique_ptr<VungleBannerSource> vungle;
    std::unique_ptr<KorvaneBannerSource> korvane;
    std::unique_ptr<SmaatoBannerSource> smaato;
    struct CycleSource {
        const char* id;
        BannerSource* source;
    };
    std::vector<CycleSource> cycleSources;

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
};

} // namespace promo::ads
