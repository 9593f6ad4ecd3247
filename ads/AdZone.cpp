/*
 * Runs the load, retry and show cycle of ad zones. The controller's Update either watches the
 * current show or ticks every zone, and a zone then polls its outstanding load, counts down a
 * retry delay or starts the next load. Providers report through shared tasks, whose results are
 * picked up on a later Update instead of in the provider's call. A zone's current provider means a
 * ready ad only when no load task is outstanding, and its previous provider is the last one that
 * failed.
 */
#include "ads/AdZone.h"

#include <algorithm>

#include "ads/AdManager.h"
#include "ads/BackendMediationProviderSelector.h"
#include "ads/DebugProviderSelector.h"

namespace ads {

std::shared_ptr<const IProviderSelector> AdZone::ProviderSelector() const { return controller.GetProviderSelector(); }

void AdZone::Update(const platform::GameTime& gameTime, bool shouldLoad)
{
    if (_loadTask) {
        _loadTask->Update(gameTime);
        if (_loadTask->Finished()) {
            const bool result = _loadTask->Result();
            Logger::Log(this, std::string("finished with: ") + (result ? "True" : "False"));
            // Invalidate was called during the load, so even a successful result is dropped. No
            // delay is set, and the next tick may load again.
            if (_reload) {
                _reload = false;
                _currentProvider = nullptr;
            } else if (result) {
                // Forgetting the failure lets the selection after this ad start without a previous
                // provider.
                _previousProvider = nullptr;
            } else {
                _previousProvider = _currentProvider;
                _currentProvider = nullptr;
                _delay = platform::TimeSpan::FromSeconds(AdManager::FailRetryTimerInSeconds);
                Logger::Log(this, "delay for 15");
            }
            _loadTask = nullptr;
        }
        // The tick that collects a result never starts a load as well.
        return;
    }
    // The tick that uses up the delay also returns. With 5 s ticks, 15 s falls to 10, 5 and 0, and
    // the fourth tick may load. The countdown runs even when loading is not allowed.
    if (_delay > platform::TimeSpan::Zero()) {
        _delay -= gameTime.ElapsedGameTime;
        return;
    }
    if (!_currentProvider && (shouldLoad || _loadCalled))
        LoadNext();
}

bool AdZone::IsNextProviderByOrderOfTheSameVendor() const
{
    // The vendor shortcut applies only after a failure, and a provider picked in the debug
    // selector takes precedence over it. A lone provider that failed is its own successor, so it
    // is retried without asking the selector.
    if (!_previousProvider || DebugProviderSelector::IsProviderSelected())
        return false;
    const auto next = GetNextAdProvierByOrder();
    return next && next->BackendAdProviderInfo.ProviderId == _previousProvider->BackendAdProviderInfo.ProviderId;
}

void AdZone::LoadNext()
{
    AdProviderPtr chosen;
    if (IsNextProviderByOrderOfTheSameVendor()) {
        chosen = GetNextAdProvierByOrder();
    } else if (auto selector = ProviderSelector()) {
        chosen = selector->SelectNext(_providers, _previousProvider);
    }
    // When nothing was chosen this stays null and no delay is set, so selection is tried again on
    // the next permitted tick.
    _currentProvider = chosen;
    if (!chosen)
        return;
    Logger::Log(this, "loading " + chosen->ToString());
    // The task must be stored before LoadAd, because a provider may finish it within the call, as
    // UndergroundNopAdProvider does.
    _loadTask = std::make_shared<LoadAdTask>();
    chosen->LoadAd(_loadTask);
}

AdProviderPtr AdZone::GetNextAdProvierByOrder() const
{
    if (_providers.empty())
        return nullptr;
    auto it = std::find(_providers.begin(), _providers.end(), _previousProvider);
    // Wraps around: for providers 1, 2, 3 a failure of 1 gives 2 and a failure of 3 gives 1. No
    // previous provider, or one not in the list, gives the first.
    if (!_previousProvider || it == _providers.end() || std::next(it) == _providers.end())
        return _providers.front();
    return *std::next(it);
}

void AdZone::Show(const std::shared_ptr<ShowAdTask>& showTask)
{
    if (_loadTask || !_currentProvider)
        return;
    Logger::Log(this, "show " + _currentProvider->ToString());
    // The loaded ad is used up before the provider runs, so it cannot be shown twice.
    auto provider = std::move(_currentProvider);
    _currentProvider = nullptr;
    provider->ShowAd(showTask);
}

void AdZone::Invalidate()
{
    _previousProvider = nullptr;
    if (_loadTask) {
        // An outstanding load is not cancelled; Update discards its result when it finishes.
        _reload = true;
    } else {
        _currentProvider = nullptr;
        _delay = platform::TimeSpan::Zero();
    }
}

// Controller.

AdZone* ZoneAdController::Find(int32_t zoneId) const
{
    for (const auto& [id, zone] : zones)
        if (id == zoneId)
            return zone.get();
    return nullptr;
}

void ZoneAdController::RegisterAdProvider(int32_t zoneId, AdProviderPtr provider)
{
    AdZone* zone = Find(zoneId);
    if (!zone) {
        // Zones are held by pointer, so their addresses stay valid when the vector grows.
        zones.emplace_back(zoneId, std::make_unique<AdZone>(*this));
        zone = zones.back().second.get();
    }
    zone->RegisterProvider(std::move(provider));
}

bool ZoneAdController::IsAvailable(int32_t zoneId) const
{
    // One running show makes every zone of this controller unavailable.
    if (showTask)
        return false;
    const AdZone* zone = Find(zoneId);
    return zone && zone->AdAvailable();
}

void ZoneAdController::Show(int32_t zoneId, std::function<void(bool)> onFinish, std::function<void(bool)> onClose)
{
    // A refused show calls neither callback and raises no event.
    if (!IsAvailable(zoneId))
        return;
    // Start handlers run before showTask is set, so Showing() is still false for them.
    Raise(true);
    showTask = std::make_shared<ShowAdTask>(std::move(onFinish), std::move(onClose));
    auto task = showTask;
    Find(zoneId)->Show(task);
}

void ZoneAdController::StartLoading()
{
    for (auto& [id, zone] : zones)
        zone->StartLoading();
}

void ZoneAdController::StopLoading()
{
    for (auto& [id, zone] : zones)
        zone->StopLoading();
}

void ZoneAdController::Update(const platform::GameTime& gameTime, bool shouldLoad)
{
    // Zones get no ticks during a show, so their loads and delays stand still.
    if (showTask) {
        if (showTask->Finished()) {
            auto task = std::move(showTask);
            Logger::Log(this, std::string("finished with ") + (task->Result() ? "True" : "False"));
            // The close callback sees the show still in progress.
            showTask = task;
            task->Close();
            // Cleared before the end event, so an end handler can already start another show.
            showTask = nullptr;
            Raise(false);
        }
        return;
    }
    UpdateZones(gameTime, shouldLoad);
}

void ZoneAdController::UpdateZones(const platform::GameTime& gameTime, bool shouldLoad)
{
    for (auto& [id, zone] : zones)
        zone->Update(gameTime, shouldLoad);
}

void ZoneAdController::ReloadZones()
{
    for (auto& [id, zone] : zones)
        zone->Invalidate();
}

void ZoneAdController::OnNewAdMediationConfigRecieved(
    std::shared_ptr<const promo::Mediation::AdMediationGroup> backendMediationOrder)
{
    // The new selector goes in before the zones are invalidated, so the loads that follow use it.
    SetProviderSelector(std::make_shared<const BackendMediationProviderSelector>(std::move(backendMediationOrder)));
    ReloadZones();
}

int ZoneAdController::SubscribeStart(Handler handler)
{
    std::lock_guard lock(handlerLock);
    // Start and end handlers share one id sequence, so Unsubscribe needs only the id.
    handlers.push_back({nextHandlerId, {true, std::move(handler)}});
    return nextHandlerId++;
}

int ZoneAdController::SubscribeEnd(Handler handler)
{
    std::lock_guard lock(handlerLock);
    handlers.push_back({nextHandlerId, {false, std::move(handler)}});
    return nextHandlerId++;
}

void ZoneAdController::Unsubscribe(int id)
{
    std::lock_guard lock(handlerLock);
    std::erase_if(handlers, [id](const auto& h) { return h.first == id; });
}

void ZoneAdController::Raise(bool start)
{
    // Handlers run on a copy outside the lock, since the mutex is not recursive and a handler may
    // subscribe or unsubscribe. One removed during the event can still be called for it.
    std::vector<Handler> copy;
    {
        std::lock_guard lock(handlerLock);
        for (const auto& [id, entry] : handlers)
            if (entry.first == start)
                copy.push_back(entry.second);
    }
    for (auto& handler : copy)
        handler(*this);
}

void NativeAdController::Update(const platform::GameTime& gameTime, bool)
{
    ZoneAdController::Update(gameTime, true);
}

namespace {
// Each controller type gets its own static slot.
template <class T> std::unique_ptr<T>& SlotOf()
{
    static std::unique_ptr<T> instance;
    return instance;
}
template <class T> T& InstanceOf()
{
    auto& slot = SlotOf<T>();
    if (!slot)
        slot = std::make_unique<T>();
    return *slot;
}
} // namespace

VideoAdController& VideoAdController::Instance() { return InstanceOf<VideoAdController>(); }
void VideoAdController::ResetForTesting() { SlotOf<VideoAdController>() = std::make_unique<VideoAdController>(); }
InterstitialAdController& InterstitialAdController::Instance() { return InstanceOf<InterstitialAdController>(); }
void InterstitialAdController::ResetForTesting()
{
    SlotOf<InterstitialAdController>() = std::make_unique<InterstitialAdController>();
}
NativeAdController& NativeAdController::Instance() { return InstanceOf<NativeAdController>(); }
void NativeAdController::ResetForTesting() { SlotOf<NativeAdController>() = std::make_unique<NativeAdController>(); }

} // namespace ads
