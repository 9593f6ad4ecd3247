/*
 * Runs a banner control on an overlay canvas. Loading it starts a refresh timer and an ad request;
 * each answer becomes a pass of the show cycle, which asks mediation for the next provider, hides
 * the other sources and shows the matching one. Canvas work is posted to the UI thread, while
 * passes run on a worker one at a time per control, with locks around the ad data, provider and
 * queue they share. Records kept per provider let successive controls hand over to each other.
 */
#include "promo/ads/DrovelAdControl.h"

#include <algorithm>

#include "ads/AdProvider.h"
#include "ads/BannerAdController.h"
#include "platform/host/AppFocusUtils.h"
#include "platform/host/Cursor.h"
#include "platform/kits/KorvaneKit.h"
#include "promo/DrovelFileLogger.h"
#include "promo/DrovelLib.h"
#include "promo/ads/DrovelBannerDebugText.h"
#include "promo/ads/InHouseBannerSource.h"
#include "promo/ads/KorvaneBannerSource.h"
#include "promo/ads/LifestreetBannerSource.h"
#include "promo/ads/SmaatoBannerSource.h"
#include "promo/ads/VungleBannerSource.h"

namespace promo::ads {

namespace {

using Clock = std::chrono::system_clock;

// Keyed by the provider's address, so controls built for the same provider share one record.
// Entries stay until ResetForTesting clears them.
struct Registry {
    std::mutex lock; // the table of per-provider records
    std::vector<std::pair<const ::ads::BannerAdProvider*, std::shared_ptr<DrovelAdControlPerBannerAdProviderInstanceData>>>
        table;
};

Registry& Records()
{
    // A local static is built at first use, and the language makes that safe when several threads
    // arrive together.
    static Registry registry;
    return registry;
}

// The pointer leads into the provider and is valid only as long as the provider is; null means no
// provider.
const std::string* ProviderIdOf(const std::shared_ptr<::ads::AdProvider>& provider)
{
    return provider ? &provider->BackendAdProviderInfo.ProviderId : nullptr;
}

} // namespace

// ---- per-provider record ------------------------------------------------------

std::shared_ptr<DrovelAdControlPerBannerAdProviderInstanceData>
DrovelAdControl::GetPerBannerAdProviderInstanceData(const DrovelAdControl& adControl)
{
    static std::once_flag overlayRefresh;
    // The overlay callback is installed once per process, before the first record is handed out.
    std::call_once(overlayRefresh, [] {
        DrovelImpressionReporting::SetDelayedOverlayRefresh([] { DrovelAdControl::UpdateOnlyDebugProviderText(); });
    });
    auto& registry = Records();
    // Held across both search and insertion, so two threads asking for the same provider cannot
    // each create a record.
    std::lock_guard guard(registry.lock);
    for (auto& [key, record] : registry.table)
        if (key == adControl._bannerAdProvider)
            return record;
    auto record = std::make_shared<DrovelAdControlPerBannerAdProviderInstanceData>();
    record->DrovelControl = &adControl;
    record->LifetimeHelper =
        std::make_shared<DrovelBannerLifetimeHelper>(const_cast<DrovelAdControl*>(&adControl));
    // Needs the lifetime helper made just above, so the order of these steps matters.
    record->TransformInfo = BannerTransformInfo(record->LifetimeHelper);
    record->DebugText = std::make_shared<DrovelBannerDebugText>(record);
    registry.table.emplace_back(adControl._bannerAdProvider, record);
    return record;
}

void DrovelAdControl::UpdateOnlyDebugProviderText()
{
    // The texts are copied under the lock and updated after it is released. The mutex is not
    // recursive, so an update that looked up a record while it was held would block itself.
    std::vector<std::shared_ptr<DrovelBannerDebugText>> texts;
    {
        auto& registry = Records();
        std::lock_guard guard(registry.lock);
        for (auto& entry : registry.table)
            texts.push_back(entry.second->DebugText);
    }
    for (auto& text : texts)
        text->UpdateOnlyDebugProviderText();
}

void DrovelAdControl::ResetForTesting()
{
    auto& registry = Records();
    std::lock_guard guard(registry.lock);
    registry.table.clear();
}

// The four flags share one type, so the compiler will not notice a swapped pair: the order is
// request, impression, error, click.
void DrovelAdControl::Report(DrovelImpressionReporting::Provider provider, bool request, bool impression,
                             bool error, bool click)
{
    DrovelImpressionReporting::ReportImpression(
        DrovelImpressionReporting::ImpressionInfo(provider, request, impression, error, click));
}

// ---- cycle detector -----------------------------------------------------------

DrovelAdControl::MediationRefreshCycleDetector::MediationRefreshCycleDetector(Clock::time_point now)
    : _nextAvailableRefreshTime(now)
{
}

// Notices when mediation has come round to the provider it started with, and lets that happen only
// once per MinTimeBetweenMediationCyclesMillis. With failures A, B, C, A, the first A is
// remembered and starts the interval, B and C pass freely, and the second A is refused if the
// interval is still running.
bool DrovelAdControl::MediationRefreshCycleDetector::CanShowAd(
    const std::shared_ptr<::ads::AdProvider>& currentProvider, Clock::time_point now)
{
    // A first call about no provider must not switch the brake off for good.
    if (!_firstProvider)
        _firstProvider = currentProvider;
    const std::string* first = ProviderIdOf(_firstProvider);
    const std::string* current = ProviderIdOf(currentProvider);
    // Without two ids there is nothing to compare, so the show is allowed.
    if (!first || !current)
        return true;
    if (*first != *current)
        return true;
    if (now >= _nextAvailableRefreshTime) {
        _nextAvailableRefreshTime = now + std::chrono::milliseconds(MinTimeBetweenMediationCyclesMillis);
        return true;
    }
    return false;
}

// ---- construction -------------------------------------------------------------

DrovelAdControl::DrovelAdControl()
    : inHouse(std::make_unique<InHouseBannerSource>(*this)),
      lifestreet(std::make_unique<LifestreetBannerSource>(*this)),
      vungle(std::make_unique<VungleBannerSource>(*this)),
      korvane(std::make_unique<KorvaneBannerSource>(*this)),
      smaato(std::make_unique<SmaatoBannerSource>(*this)), _mediationCycleRefreshDetector(Environment().Now())
{
    // Maps provider ids to sources through plain pointers; the control's own members keep the
    // sources alive. Smaato is not in the table, so the cycle does not reach it and it is shown
    // through showSmaato.
    cycleSources = {{"Drovel", inHouse.get()},
                    {"Lifestreet", lifestreet.get()},
                    {"Vungle", vungle.get()},
                    {"Korvane", korvane.get()}};
}

DrovelAdControl::DrovelAdControl(::ads::BannerAdProvider* bannerAdProvider) : DrovelAdControl()
{
    _bannerAdProvider = bannerAdProvider;
    // Set only by this constructor among the two; without it, loading, unloading, drawing and hit
    // testing do nothing.
    hasMainCanvas = true;
}

DrovelAdControl::~DrovelAdControl()
{
    // Covers a control destroyed while still subscribed; OnUnloaded sets the number to 0 after
    // unsubscribing.
    if (activationSubscription)
        platform::AppFocusUtils::UnsubscribeActivated(activationSubscription);
}

std::shared_ptr<platform::OverlayImage> DrovelAdControl::TopLayer() const
{
    return inHouse->TopLayer();
}

std::shared_ptr<platform::OverlayImage> DrovelAdControl::BottomLayer() const
{
    return inHouse->BottomLayer();
}

std::shared_ptr<platform::OverlayStoryboard> DrovelAdControl::Storyboard(const std::string& key) const
{
    return inHouse->Storyboard(key);
}

std::shared_ptr<promo::ads::LifestreetControl> DrovelAdControl::Lifestreet() const
{
    return lifestreet->Control();
}

std::shared_ptr<promo::ads::SmaatoControl> DrovelAdControl::Smaato() const
{
    return smaato->Control();
}

void DrovelAdControl::showSmaato()
{
    smaato->Show(nullptr);
}

void DrovelAdControl::hideSmaato()
{
    smaato->Hide();
}

std::shared_ptr<promo::AdData> DrovelAdControl::CurrentAdData() const
{
    // The worker replaces the data during a pass, so the pointer is copied under the lock. The
    // copy keeps that answer alive for the caller.
    std::lock_guard guard(dataLock);
    return adData;
}

std::shared_ptr<::ads::AdProvider> DrovelAdControl::CurrentMediationProvider() const
{
    std::lock_guard guard(providerReadLock);
    return _currentMediationProvider;
}

bool DrovelAdControl::HasRefreshTimer() const
{
    // A stopped timer object may still exist, so its running state is asked as well.
    return adRequestTimer && adRequestTimer->IsRunning();
}

void DrovelAdControl::StopAutorefreshTimer_UIThread()
{
    if (adRequestTimer)
        adRequestTimer->Stop();
}

Clock::time_point DrovelAdControl::TimeOfLastKorvaneImpressionOrRequest() const
{
    return korvane->TimeOfLastKorvaneImpressionOrRequest();
}

std::chrono::milliseconds DrovelAdControl::TimeToRetriggerMediationWhenKorvaneIsActive() const
{
    return korvane->TimeToRetriggerMediationWhenKorvaneIsActive();
}

bool DrovelAdControl::IsFocused()
{
    // The debug switch makes the control count as focused even when the app is not.
    return platform::KorvaneBannerControl::DEBUG_FORCE_DISABLE_MINIMIZE_CHECK.load() ||
           platform::AppFocusUtils::IsAppInFocus();
}

// Only the size carries meaning, as the corner is always 0, 0. A type not listed gets 250 x 250.
platform::Rectangle DrovelAdControl::GetAdBounds(promo::DrovelAdType type)
{
    using T = promo::DrovelAdType;
    switch (type) {
    case T::Regular480x80: return {0, 0, 480, 80};
    case T::Web728x90: return {0, 0, 728, 90};
    case T::Web500x130: return {0, 0, 500, 130};
    case T::Web300x250: return {0, 0, 300, 250};
    case T::Web292x60: return {0, 0, 292, 60};
    case T::Web250x250: return {0, 0, 250, 250};
    case T::Web250x125: return {0, 0, 250, 125};
    case T::Web160x600: return {0, 0, 160, 600};
    case T::AnimatedCorner200x200: return {0, 0, 200, 200};
    case T::Win8SmallFlag180x240: return {0, 0, 180, 240};
    case T::Win8LargeFlag210x280: return {0, 0, 210, 280};
    case T::Web300x600: return {0, 0, 300, 600};
    default: return {0, 0, 250, 250};
    }
}

// ---- overlay control ------------------------------------------------------------

platform::Rectangle DrovelAdControl::ScreenBounds() const
{
    // Only the size is scaled, not the corner: a 480 x 80 banner at scale 1.5 covers 720 x 120
    // from Left and Top. Fractions are cut off.
    return {static_cast<int>(Left), static_cast<int>(Top), static_cast<int>(Width * RenderScale),
            static_cast<int>(Height * RenderScale)};
}

bool DrovelAdControl::HitTest(platform::Vector2 position) const
{
    // The canvas background (alpha 1) makes the whole area hit-testable.
    return Visible && hasMainCanvas && ScreenBounds().Contains(position);
}

void DrovelAdControl::Draw(platform::OverlayCanvas& canvas, platform::SpriteBatch& batch)
{
    if (!hasMainCanvas)
        return;
    batch.Begin();
    canvas.FillRectangle(batch, ScreenBounds(), platform::Color(1, 1, 1, 1));
    // The batch is closed before the children draw, so they are handed it outside a Begin and End
    // pair.
    batch.End();
    const platform::Vector2 origin(static_cast<float>(Left), static_cast<float>(Top));
    const auto scale = static_cast<float>(RenderScale);
    // A copy of the list holds the children alive and keeps the loop valid should drawing one of
    // them change the list.
    auto snapshot = children;
    for (auto& child : snapshot) {
        if (!child->Visible)
            continue;
        // Images are placed relative to this control's corner and scale; other children draw at
        // their own position.
        if (auto* image = dynamic_cast<platform::OverlayImage*>(child.get()))
            image->DrawAt(canvas, batch, origin, scale);
        else
            child->Draw(canvas, batch);
    }
}

void DrovelAdControl::OnPointer(const platform::OverlayPointer& pointer)
{
    const platform::Vector2 origin(static_cast<float>(Left), static_cast<float>(Top));
    const auto scale = static_cast<float>(RenderScale);
    auto childAt = [&](platform::Vector2 p) -> const platform::OverlayControl* {
        // Searched from the back because later children are drawn over earlier ones, so the
        // topmost hit wins.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (auto* image = dynamic_cast<platform::OverlayImage*>(it->get())) {
                if (image->HitTestAt(p, origin, scale))
                    return image;
            } else if ((*it)->Visible && (*it)->HitTest(p)) {
                return it->get();
            }
        }
        return nullptr;
    };
    if (pointer.State == platform::TouchLocationState::Pressed) {
        pressed = childAt(pointer.Position);
    } else if (pointer.State == platform::TouchLocationState::Released) {
        // The pressed child is remembered as a plain pointer, so it is looked up in the list
        // before it is used. A child removed since the press, or a cancelled pointer, gives no
        // click.
        const platform::OverlayControl* was = pressed;
        pressed = nullptr;
        if (!was || pointer.Cancelled || !HasMainCanvasChild(was))
            return;
        // Before the release the cross-fade may take the pressed layer to
        // opacity 0 or bring the other one up over it; the tap is still its own.
        auto* image = dynamic_cast<const platform::OverlayImage*>(was);
        const bool onIt =
            image ? image->ReleaseHitsAt(pointer.Position, origin, scale) : childAt(pointer.Position) == was;
        if (onIt)
            inHouse->Clicked(was);
    }
}

void DrovelAdControl::OnPointerEntered()
{
    hovered = this;
    if (inHouse->HasLayers())
        platform::SetSystemCursor(platform::SystemCursor::Hand);
}

void DrovelAdControl::OnPointerExited()
{
    // Worked out before hovered is cleared, since it depends on it.
    const bool hadHand = hovered && inHouse->HasLayers();
    hovered = nullptr;
    if (hadHand)
        platform::SetSystemCursor(platform::SystemCursor::Arrow);
}

void DrovelAdControl::RemoveMainCanvasChild(const platform::OverlayControl* child)
{
    if (!child)
        return;
    // May release the last owner of the child; after this the pointer is only compared, not
    // followed.
    std::erase_if(children, [child](const auto& c) { return c.get() == child; });
    if (pressed == child)
        pressed = nullptr;
}

void DrovelAdControl::AddMainCanvasChild(std::shared_ptr<platform::OverlayControl> child)
{
    // A child already present is not added twice. New ones go to the end, which puts them on top
    // in drawing and hit testing.
    if (child && !HasMainCanvasChild(child.get()))
        children.push_back(std::move(child));
}

bool DrovelAdControl::HasMainCanvasChild(const platform::OverlayControl* child) const
{
    return std::any_of(children.begin(), children.end(), [child](const auto& c) { return c.get() == child; });
}

// ---- loading and unloading ------------------------------------------------------

void DrovelAdControl::OnLoaded(platform::OverlayCanvas& canvas)
{
    if (!hasMainCanvas)
        return;
    parent = &canvas;
    // A second load without an unload would otherwise leave the old subscription active beside the
    // new one.
    if (activationSubscription)
        platform::AppFocusUtils::UnsubscribeActivated(activationSubscription);
    activationSubscription = platform::AppFocusUtils::SubscribeActivated(
        WhileAlive("activation", [this] { CoreWindow_Activated(); }));
    auto record = GetPerBannerAdProviderInstanceData(*this);
    record->DebugText->SetParentOfDrovelControl(&canvas);
    // Counted in before the first request, because the hand-over check in ShowNextAd_WorkerThread
    // relies on the number of active controls.
    record->LifetimeHelper->Add(this);
    StartAdRequest();
}

void DrovelAdControl::OnUnloaded()
{
    if (!hasMainCanvas)
        return;
    if (activationSubscription) {
        platform::AppFocusUtils::UnsubscribeActivated(activationSubscription);
        activationSubscription = 0;
    }
    adRequestTimer.reset(); // the control's timer ends with its life on the canvas
    // The control can leave the canvas with the pointer still over it, so the arrow is restored
    // here and not left to OnPointerExited.
    if (hovered && inHouse->HasLayers())
        platform::SetSystemCursor(platform::SystemCursor::Arrow);
    hovered = nullptr;
    pressed = nullptr;
    inHouse->Forget_UIThread();
    children.clear();
    auto record = GetPerBannerAdProviderInstanceData(*this);
    // Comes before the control is counted out below. A successor waits while more than one control
    // is active, so it should not be let through while this banner is still up.
    korvane->destroyKorvane_UITask();
    record->LifetimeHelper->Remove(this);
    record->DebugText->SetParentOfDrovelControl(nullptr);
    // Jobs already posted, such as the start step and the activation handler, test this and return
    // once it is null.
    parent = nullptr;
}

// ---- requests and refresh -------------------------------------------------------

void DrovelAdControl::StartAdRequest()
{
    if (DrovelLib::IsDebugModeEnabled())
        DrovelLib::AssertThatDrovelWasFullySetup();
    PostToUi("start", [this] {
        // The control may have been unloaded between posting and running.
        if (!parent)
            return;
        RestartAutorefreshTimer_UIThread();
        RequestNewAd();
    });
}

void DrovelAdControl::RestartAutorefreshTimer_UIThread()
{
    // The old timer is stopped first so that two never tick side by side; the interval is read
    // afresh at each restart.
    if (adRequestTimer)
        adRequestTimer->Stop();
    if (!parent)
        return;
    adRequestTimer = std::make_unique<platform::OverlayTimer>(
        *parent, platform::TimeSpan::FromSeconds(DrovelLib::RefreshTime()),
        WhileAlive("refresh", [this] { AdRequestTimer_Tick(); }));
    adRequestTimer->Start();
}

void DrovelAdControl::AdRequestTimer_Tick()
{
    // An unfocused tick is skipped but the timer runs on, so the next tick with focus makes the
    // request.
    if (IsFocused())
        RequestNewAd();
}

void DrovelAdControl::CoreWindow_Activated()
{
    if (!parent)
        return;
    // Regaining focus starts a full new interval and does not request at once. Losing it hides the
    // Lifestreet banner and stops the timer.
    if (IsFocused()) {
        RestartAutorefreshTimer_UIThread();
    } else {
        lifestreet->Hide();
        if (adRequestTimer)
            adRequestTimer->Stop();
    }
}

void DrovelAdControl::RequestNewAd()
{
    GetPerBannerAdProviderInstanceData(*this)->DebugText->SetDebugProviderText("ADREQUEST");
    // The answer can arrive after the control is gone, hence the WhileAlive wrapper around the
    // plain this.
    Environment().RequestAd(WhileAlive("answer", [this](const std::shared_ptr<promo::AdData>& data,
                                                        bool succeeded) { ShowNextAd(data, succeeded); }),
                            DrovelAdType);
}

// ---- show cycle -----------------------------------------------------------------

void DrovelAdControl::ShowNextAd(const std::shared_ptr<promo::AdData>& newData, bool hasPreviousAdShowSucceeded)
{
    // Posting gives answers, retries and sources a single way in, whichever thread they call from.
    PostToUi("show", [this, newData, hasPreviousAdShowSucceeded] {
        ShowNextAd_UiStep(newData, hasPreviousAdShowSucceeded);
    });
}

void DrovelAdControl::ShowNextAdWithRecursionBreak(const std::shared_ptr<promo::AdData>& newData,
                                                   bool hasPreviousAdShowSucceeded, int delayInMilliseconds)
{
    // Goes through a delayed job instead of a direct call, so repeated retries do not deepen the
    // stack.
    RunAfter(
        std::chrono::milliseconds(delayInMilliseconds), "retry",
        [this, newData, hasPreviousAdShowSucceeded] { ShowNextAd(newData, hasPreviousAdShowSucceeded); });
}

void DrovelAdControl::ShowNextAd_UiStep(std::shared_ptr<promo::AdData> newData, bool hasPreviousAdShowSucceeded)
{
    if (!IsFocused()) {
        // Retried once a second with the current answer; the retry that finds
        // focus starts the rotation from the top.
        ShowNextAdWithRecursionBreak(CurrentAdData(), true, 1000);
        return;
    }
    EnqueuePass(std::move(newData), hasPreviousAdShowSucceeded);
}

void DrovelAdControl::EnqueuePass(std::shared_ptr<promo::AdData> newData, bool hasPreviousAdShowSucceeded)
{
    {
        // Adding the pass and testing the flag happen under one lock. If a runner is active it
        // will find the new pass; if not, exactly one is started, and that after the lock is
        // released.
        std::lock_guard guard(passLock);
        pendingPasses.push_back({std::move(newData), hasPreviousAdShowSucceeded});
        if (passRunning)
            return;
        passRunning = true;
    }
    RunOnWorker("show cycle", [this] { RunPasses(); });
}

void DrovelAdControl::RunPasses()
{
    for (;;) {
        Pass pass;
        {
            std::lock_guard guard(passLock);
            // The flag is cleared under the lock that found the queue empty, so a pass added at
            // that moment either is seen here or starts a new runner. The pass itself runs
            // unlocked and can therefore queue another.
            if (pendingPasses.empty()) {
                passRunning = false;
                return;
            }
            pass = std::move(pendingPasses.front());
            pendingPasses.erase(pendingPasses.begin());
        }
        platform::Guarded("banner control", "show cycle",
                          [&] { ShowNextAd_WorkerThread(std::move(pass.data), pass.succeeded); });
    }
}

void DrovelAdControl::ShowNextAd_WorkerThread(std::shared_ptr<promo::AdData> newData, bool hasPreviousAdShowSucceeded)
{
    auto record = GetPerBannerAdProviderInstanceData(*this);
    // Hand-over: while the control this one replaces is still loaded, wait.
    if (record->LifetimeHelper->GetNumActiveControls() > 1 && record->LifetimeHelper->IsThisControlAlive(this)) {
        // Looks again after 50 ms, with the current data instead of the answer passed in. A
        // control that is no longer registered as alive does not wait.
        ShowNextAdWithRecursionBreak(CurrentAdData(), false, 50);
        return;
    }

    // Read without the lock because passes write this member and they run one at a time; the lock
    // below is for readers on other threads.
    std::shared_ptr<::ads::AdProvider> provider = _currentMediationProvider;
    ::ads::BannerAdController::Instance().GetNextMediationProvider(provider, hasPreviousAdShowSucceeded);
    {
        std::lock_guard guard(providerReadLock);
        _currentMediationProvider = provider;
    }

    // Only a failed show is held back; after a success CanShowAd is not even asked. The chosen
    // provider is already stored, so the delayed pass continues mediation from it.
    if (!hasPreviousAdShowSucceeded && !_mediationCycleRefreshDetector.CanShowAd(provider, Environment().Now())) {
        RunAfter(
            std::chrono::milliseconds(MediationRefreshCycleDetector::MinTimeBetweenMediationCyclesMillis),
            "cycle wait", [this, newData] { ShowNextAd(newData, false); });
        return;
    }
    if (!provider)
        return; // the next answer starts again
    const std::string id = provider->BackendAdProviderInfo.ProviderId;
    DrovelAuxLogger::Log("DrovelAdControl", "selecting next provider: " + id);

    // A pass without data keeps the previous answer. For types other than the standard banner,
    // each pass uses up one fallback entry: three entries become two, and the next pass with the
    // same data leaves one.
    if (newData) {
        std::lock_guard guard(dataLock);
        if (newData->ResponseType != promo::ResponseType::StandardWPBanner && newData->Fallback &&
            !newData->Fallback->empty())
            newData->Fallback->erase(newData->Fallback->begin());
        adData = newData;
    }

    // Two loops, so that every other source is hidden before the chosen one shows. An id missing
    // from the table hides them all and shows none.
    for (const auto& entry : cycleSources)
        if (id != entry.id)
            entry.source->Hide();
    for (const auto& entry : cycleSources)
        if (id == entry.id)
            entry.source->Show(provider);

    // Posted because position and size are read on the UI thread, not on this worker.
    PostToUi("placement", [this] { StorePlacement_UiThread(); });
}

void DrovelAdControl::StorePlacement_UiThread()
{
    // Copied into the record, which stays in the table after the control is gone, so the last
    // placement remains readable there.
    auto& info = GetPerBannerAdProviderInstanceData(*this)->TransformInfo;
    info.PositionTopX = Left;
    info.PositionTopY = Top;
    info.AdWidth = Width;
    info.AdHeight = Height;
    info.AdScale = RenderScale;
}

} // namespace promo::ads
