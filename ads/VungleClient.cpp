/*
 * Connects the Vungle kit to the game's ad providers. The client starts the kit once and passes
 * its events to the video provider registered under the event's placement id, which finishes the
 * waiting load or show task. The banner provider works differently: a timer starts the kit and
 * loads ads into a control of its own, and showing and hiding run as jobs on the UI queue. Tasks
 * are taken out under a lock and finished after it is released, because finishing runs callbacks
 * that may call back in. Callbacks given to the kit or the UI queue hold weak references, so they
 * do not keep their owners alive.
 */
#include "ads/VungleClient.h"

#include <algorithm>

#include "ads/BackendAdProvider.h"
#include "ads/QuarloTask.h"
#include "platform/host/AppFocusUtils.h"
#include "platform/host/UiDispatcher.h"
#include "promo/DrovelFileLogger.h"
#include "promo/ads/DrovelAdControl.h"

namespace ads {

using promo::DrovelImpressionReporting;
namespace vungle = platform::vungle;

namespace {

// Each caller reports one step of a video's life: the request from StartLoad, loaded or noFill
// from OnPlayableChanged, finished or error from OnAdEnd.
void ReportVideo(bool request, bool loaded, bool noFill, bool finished, bool error)
{
    DrovelImpressionReporting::ReportImpression(DrovelImpressionReporting::ImpressionInfo::CreateForVideo(
        VungleClient::_impressionReportingProvider_Video, request, loaded, noFill, finished, error, false));
}

// A job for the UI queue that does nothing once its owner is gone.
void RunOnUIThread(const std::shared_ptr<int>& alive, std::function<void()> action)
{
    // The token is captured weakly because a shared copy inside the job would keep the count above
    // zero, and expired would never be true.
    platform::UiDispatcher::Main().RunAsync([token = std::weak_ptr<int>(alive), action = std::move(action)] {
        if (!token.expired())
            action();
    });
}

} // namespace

// ---- client ----

VungleClient::VungleClient(std::string appId) : _appId(std::move(appId)) {}

// Only the first call does any work, so LoadAd and each banner timer tick may call it freely while
// the kit is still starting. It returns before the kit is ready; readiness arrives through
// OnInitCompleted.
void VungleClient::Initialize()
{
    std::shared_ptr<vungle::IAdInstance> instance;
    {
        std::lock_guard guard(_initLock);
        if (_initializing)
            return;
        _initializing = true;
        instance = vungle::Current()->GetInstance(_appId, vungle::SdkConfig{});
        _vungleAd = instance;
    }
    // Subscribing happens after _initLock is released, because the handlers can lead to
    // AdInstance, which takes the same lock. The weak pointer keeps the kit's instance from
    // holding the client alive, and it works only when a shared_ptr owns the client.
    std::weak_ptr<VungleClient> self = weak_from_this();
    instance->OnInitCompleted.Subscribe([self] {
        if (auto s = self.lock())
            s->_vungleAd_OnInitCompleted();
    });
    instance->OnAdPlayableChanged.Subscribe([self](bool playable, std::string placement) {
        if (auto s = self.lock())
            s->_vungleAd_OnAdPlayableChanged(playable, placement);
    });
    instance->OnAdEnd.Subscribe([self](bool completed, std::string placement) {
        if (auto s = self.lock())
            s->_vungleAd_OnAdEnd(completed, placement);
    });
}

// Returns null until Initialize has stored the instance, so callers have to check.
std::shared_ptr<vungle::IAdInstance> VungleClient::AdInstance() const
{
    std::lock_guard guard(_initLock);
    return _vungleAd;
}

// Keeps one video provider per placement id, the latest. The map owns the provider, so the
// provider gets only a weak pointer back; a strong one would form a cycle and neither would be
// freed.
AdProviderPtr VungleClient::CreateVideoAdProvider(const std::string& placementId)
{
    auto provider = std::make_shared<VungleVideoAdProvider>(weak_from_this(), placementId);
    std::shared_ptr<VungleVideoAdProvider> replaced;
    {
        std::lock_guard guard(providerLock);
        auto& slot = providers[placementId];
        // The old provider is moved out here and abandoned after the lock is released, since
        // Abandon runs task callbacks that may create another provider and need providerLock.
        replaced = std::move(slot);
        slot = provider;
    }
    if (replaced)
        replaced->Abandon(); // it gets no more events: its tasks would wait for ever
    return provider;
}

AdProviderPtr VungleClient::CreateBannerAdProvider(const std::string& placementId, int32_t interval,
                                                   std::function<bool()> shouldLoadCallback,
                                                   platform::OverlayCanvas& canvas)
{
    // The banner provider shares ownership and keeps the client alive; shared_from_this throws if
    // no shared_ptr owns the client yet.
    return std::make_shared<VungleBannerAdProvider>(shared_from_this(), placementId, interval,
                                                    std::move(shouldLoadCallback), canvas);
}

// Returns a strong pointer, so the provider outlives the lock even if it is replaced meanwhile. An
// unknown placement gives null and the event is dropped.
std::shared_ptr<VungleClient::VungleVideoAdProvider> VungleClient::Find(const std::string& placement)
{
    std::lock_guard guard(providerLock);
    auto it = providers.find(placement);
    return it == providers.end() ? nullptr : it->second;
}

void VungleClient::_vungleAd_OnInitCompleted()
{
    // The flag goes up before the providers are visited. A LoadAd that still saw it down had
    // already stored its task, so OnInitialized finds that task and starts the load.
    _initialized = true;
    // Works on a copy so that providers are called without providerLock held.
    std::vector<std::shared_ptr<VungleVideoAdProvider>> all;
    {
        std::lock_guard guard(providerLock);
        for (auto& [id, p] : providers)
            all.push_back(p);
    }
    for (auto& p : all)
        p->OnInitialized();
}

void VungleClient::_vungleAd_OnAdPlayableChanged(bool playable, const std::string& placement)
{
    if (auto p = Find(placement))
        p->OnPlayableChanged(playable);
}

void VungleClient::_vungleAd_OnAdEnd(bool completedView, const std::string& placement)
{
    if (auto p = Find(placement))
        p->OnAdEnd(completedView);
}

// ---- video provider ----

VungleClient::VungleVideoAdProvider::VungleVideoAdProvider(std::weak_ptr<VungleClient> client, std::string placementId)
    : AdProvider(BackendVideoAdProvidersList::UWP::Vungle()), _client(std::move(client)),
      _placementId(std::move(placementId))
{
}

void VungleClient::VungleVideoAdProvider::LoadAd(std::shared_ptr<QuarloTask> loadAdTask)
{
    {
        // The task must be stored before Initialized is tested; in the other order, completion
        // could arrive in between, find no task and leave this load unstarted.
        std::lock_guard guard(taskLock);
        _loadTask = std::move(loadAdTask);
    }
    auto client = _client.lock();
    if (!client)
        return;
    if (!client->Initialized()) {
        client->Initialize(); // the load starts when the kit reports completion
        return;
    }
    StartLoad();
}

void VungleClient::VungleVideoAdProvider::StartLoad()
{
    auto client = _client.lock();
    auto instance = client ? client->AdInstance() : nullptr;
    if (!instance)
        return;
    instance->LoadAd(_placementId);
    ReportVideo(true, false, false, false, false);
}

// Only looks at the task and leaves it in place, because OnPlayableChanged has to take and finish
// it later.
void VungleClient::VungleVideoAdProvider::OnInitialized()
{
    bool pending;
    {
        std::lock_guard guard(taskLock);
        pending = static_cast<bool>(_loadTask);
    }
    if (pending)
        StartLoad();
}

// The first event after a load takes the task and finishes it with the playable state. Later
// events find none and are only reported, so a repeated event cannot finish a task twice.
void VungleClient::VungleVideoAdProvider::OnPlayableChanged(bool playable)
{
    std::shared_ptr<QuarloTask> task;
    {
        std::lock_guard guard(taskLock);
        task = std::move(_loadTask);
        _loadTask = nullptr;
    }
    // Runs outside taskLock, since the task's callback may ask for the next ad and LoadAd takes
    // that lock.
    if (task)
        task->Finish(playable);
    ReportVideo(false, playable, !playable, false, false);
}

void VungleClient::VungleVideoAdProvider::ShowAd(std::shared_ptr<ShowAdTask> showAdTask)
{
    {
        std::lock_guard guard(taskLock);
        _showTask = std::move(showAdTask);
    }
    // Called after taskLock is released: without an instance StartShow goes straight to OnAdEnd,
    // which takes the lock again.
    StartShow();
}

void VungleClient::VungleVideoAdProvider::StartShow()
{
    auto client = _client.lock();
    auto instance = client ? client->AdInstance() : nullptr;
    // The kit was never started or the client is gone, so the show ends at once with false instead
    // of leaving its caller waiting.
    if (!instance) {
        OnAdEnd(false);
        return;
    }
    vungle::AdConfig config;
    config.Orientation = vungle::DisplayOrientations::AutoRotate;
    instance->PlayAdAsync(config, _placementId,
                          [this, token = std::weak_ptr<int>(alive)](const vungle::PlayResult& result) {
                              // The end normally arrives as the kit's end event; a play
                              // that failed sends none, so the show ends here instead.
                              if (!result.Ok && !token.expired())
                                  OnAdEnd(false);
                          });
}

// Reached from the kit's end event, from a missing instance and from a failed play. Whichever
// comes first takes the show task; a later call finds null and only sends a report.
void VungleClient::VungleVideoAdProvider::OnAdEnd(bool completedView)
{
    std::shared_ptr<ShowAdTask> task;
    {
        std::lock_guard guard(taskLock);
        task = std::move(_showTask);
        _showTask = nullptr;
    }
    if (task)
        task->Finish(completedView);
    ReportVideo(false, false, false, completedView, !completedView);
}

// Ends both pending tasks with false so that nobody waits on a provider whose placement now
// belongs to another. Unlike the normal endings it sends no impression report.
void VungleClient::VungleVideoAdProvider::Abandon()
{
    std::shared_ptr<QuarloTask> load;
    std::shared_ptr<ShowAdTask> show;
    {
        std::lock_guard guard(taskLock);
        load = std::move(_loadTask);
        show = std::move(_showTask);
        _loadTask = nullptr;
        _showTask = nullptr;
    }
    if (load)
        load->Finish(false);
    if (show)
        show->Finish(false);
}

// ---- banner provider ----

VungleClient::VungleBannerAdProvider::VungleBannerAdProvider(std::shared_ptr<VungleClient> client,
                                                             std::string placementId, int32_t interval,
                                                             std::function<bool()> shouldLoadCallback,
                                                             platform::OverlayCanvas& canvas)
    : AdProvider(BackendBannerAdProvidersList::UWP::Vungle()), _client(std::move(client)),
      _placementId(std::move(placementId)), _interval(std::max(0, interval)),
      _shouldLoadCallback(std::move(shouldLoadCallback)), _lastPlayed(platform::WallClock::Now())
{
    // TimerInterval reads _interval, which the initializer list has already raised to at least 0.
    // _lastPlayed starts at the present time, so the first ad also waits a full interval.
    timer = std::make_unique<platform::OverlayTimer>(canvas, TimerInterval(), [token = std::weak_ptr<int>(alive), this] {
        if (!token.expired())
            Update();
    });
    timer->Start();
    activationSubscription = platform::AppFocusUtils::SubscribeActivated(
        [token = std::weak_ptr<int>(alive), this] {
            if (!token.expired())
                Current_Activated();
        });
}

// Withdraws the activation handler registered by the constructor, which would otherwise stay
// subscribed after the provider is gone.
VungleClient::VungleBannerAdProvider::~VungleBannerAdProvider()
{
    platform::AppFocusUtils::UnsubscribeActivated(activationSubscription);
}

platform::TimeSpan VungleClient::VungleBannerAdProvider::TimerInterval() const
{
    // Half the interval in whole seconds, and at least a second: a zero
    // interval would spin.
    long long seconds = std::max<long long>(1, _interval.count() / 2);
    // Integer division has already dropped any half second: an interval of 31 s ticks every 15000
    // ms, and one of 1 s is raised from 0 to 1000 ms.
    return platform::TimeSpan::FromMilliseconds(static_cast<double>(seconds) * 1000);
}

void VungleClient::VungleBannerAdProvider::LoadAd(std::shared_ptr<QuarloTask>)
{
    throw std::logic_error("not implemented");
}

void VungleClient::VungleBannerAdProvider::ShowAd(std::shared_ptr<ShowAdTask>)
{
    throw std::logic_error("not implemented");
}

// Runs on each timer tick and does at most one step. Until the kit is ready it only asks for the
// start, and a later tick goes on from there. While an ad plays nothing is loaded, and an empty
// _shouldLoadCallback counts as consent.
void VungleClient::VungleBannerAdProvider::Update()
{
    if (!_client->Initialized()) {
        _client->Initialize();
        return;
    }
    if (_playing)
        return;
    if (_shouldLoadCallback && !_shouldLoadCallback())
        return;
    promo::DrovelAuxLogger::Log(LogTag, "loading ad");
    if (!_adControl)
        InitAdControl();
    else
        _adControl->LoadAd();
}

void VungleClient::VungleBannerAdProvider::InitAdControl()
{
    vungle::AdControlSettings settings;
    settings.AppId = _client->AppId();
    settings.Placements = {_placementId};
    settings.Placement = _placementId;
    settings.Config.SoundEnabled = false;
    // A starting size only; ShowAd sets Bounds from the host control before playing.
    settings.Width = 300;
    settings.Height = 225;
    _adControl = vungle::Current()->CreateAdControl(settings);
    _adControl->LoadAd();
}

// An ad may show when the control has one ready and the interval since the last one has passed. A
// true result is logged as a show, so ask only when about to play.
bool VungleClient::VungleBannerAdProvider::IsAvailable()
{
    if (!_adControl || !_adControl->IsAdPlayable()) {
        promo::DrovelAuxLogger::Log(LogTag, "skipping, ad not loaded");
        return false;
    }
    auto since = std::chrono::duration_cast<std::chrono::seconds>(platform::WallClock::Now() - _lastPlayed);
    // The cast drops fractions: with a 30 s interval, 29.9 s counts as 29 and is still too early,
    // while an interval of 0 lets an ad through straight away.
    if (since < _interval) {
        promo::DrovelAuxLogger::Log(LogTag, "skipping, seconds since last ad: " + std::to_string(since.count()));
        return false;
    }
    promo::DrovelAuxLogger::Log(LogTag, "showing ad");
    return true;
}

// Either plays the ad over the given control or runs continueCallback at once, so the caller can
// go on when no ad is due. The control is held weakly while the job waits; if it has gone by then,
// the callback still runs.
void VungleClient::VungleBannerAdProvider::ShowAd(promo::ads::DrovelAdControl& canvas,
                                                  std::function<void()> continueCallback)
{
    std::weak_ptr<promo::ads::DrovelAdControl> target = canvas.weak_from_this();
    RunOnUIThread(alive, [this, target, continueCallback] {
        auto control = target.lock();
        if (control && IsAvailable()) {
            _canvas = target;
            _continueCallback = continueCallback;
            // Set before playing, so that timer ticks stop loading and Hide has something to end.
            // IsAvailable returned true, so _adControl is not null here.
            _playing = true;
            // Only the size takes the render scale: a Width of 320 at RenderScale 1.5 gives 480,
            // while Left and Top are used as they are.
            _adControl->Bounds = {static_cast<int>(control->Left), static_cast<int>(control->Top),
                                  static_cast<int>(control->Width * control->RenderScale),
                                  static_cast<int>(control->Height * control->RenderScale)};
            control->AddMainCanvasChild(_adControl);
            _adControl->PlayAd([](const vungle::PlayResult&) {}); // its end comes through HideAd
        } else if (continueCallback) {
            continueCallback();
        }
    });
}

void VungleClient::VungleBannerAdProvider::HideAd()
{
    RunOnUIThread(alive, [this] { Hide(); });
}

// Has to run on the UI queue. HideAd and Current_Activated may both queue it; _playing lets only
// the first one act, so a second call does not restart the interval.
void VungleClient::VungleBannerAdProvider::Hide()
{
    if (!_playing)
        return;
    _playing = false;
    // The interval counts from the end of the show, not from its start.
    _lastPlayed = platform::WallClock::Now();
    if (auto control = _canvas.lock(); control && _adControl)
        control->RemoveMainCanvasChild(_adControl.get());
    _adControl.reset(); // the next tick makes a new one
}

// Acts only when the event finds the app out of focus while an ad is playing. The removal is
// queued for the UI thread, but the continue callback runs right here, so it may run before the ad
// has been taken down.
void VungleClient::VungleBannerAdProvider::Current_Activated()
{
    if (platform::AppFocusUtils::IsAppInFocus() || !_playing)
        return;
    RunOnUIThread(alive, [this] { Hide(); });
    if (_continueCallback)
        _continueCallback();
}

} // namespace ads
