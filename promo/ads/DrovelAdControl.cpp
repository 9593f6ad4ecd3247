#include "promo/ads/DrovelAdControl.h"

#include <algorithm>
#include <regex>

#include "BuildConfig.h"
#include "DrovelConfig.h"
#include "ads/AdProvider.h"
#include "ads/BannerAdController.h"
#include "ads/BannerIdentityProviders.h"
#include "platform/AppFocusUtils.h"
#include "platform/Cursor.h"
#include "platform/DelayedTasks.h"
#include "platform/HttpClient.h"
#include "platform/ImageDecode.h"
#include "platform/KorvaneKit.h"
#include "platform/Launcher.h"
#include "platform/Log.h"
#include "platform/UiDispatcher.h"
#include "platform/WallClock.h"
#include "platform/WorkerPool.h"
#include "promo/DrovelFileLogger.h"
#include "promo/DrovelImpressionReporting.h"
#include "promo/DrovelLib.h"
#include "promo/ads/DrovelBannerDebugText.h"
#include "promo/ads/IVungleBannerAdProvider.h"
#include "promo/ads/LifestreetControl.h"
#include "promo/ads/SmaatoControl.h"

namespace promo::ads {

namespace {

using Reporting = DrovelImpressionReporting;
using Provider = Reporting::Provider;
using Clock = std::chrono::system_clock;

constexpr const char* ID_DROVEL = "Drovel";
constexpr const char* ID_LIFESTREET = "Lifestreet";
constexpr const char* ID_VUNGLE = "Vungle";
constexpr const char* ID_KORVANE = "Korvane";

// Fixed limits of a downloaded banner image.
constexpr size_t MAX_IMAGE_BYTES = 5 * 1024 * 1024;

std::mutex environmentLock;
AdControlEnvironment& EnvironmentSlot()
{
    static AdControlEnvironment environment = AdControlEnvironment::Default();
    return environment;
}

struct Registry {
    std::mutex lock; // the table of per-provider records
    std::vector<std::pair<const ::ads::BannerAdProvider*, std::shared_ptr<DrovelAdControlPerBannerAdProviderInstanceData>>>
        table;
};

Registry& Records()
{
    static Registry registry;
    return registry;
}

void Report(Provider provider, bool request, bool impression, bool error, bool click)
{
    Reporting::ReportImpression(Reporting::ImpressionInfo(provider, request, impression, error, click));
}

// Runs a job and logs what it throws: it may run on a worker or the UI queue.
template <class F> void Guarded(const char* what, F&& job)
{
    try {
        job();
    } catch (const std::exception& e) {
        platform::Log::Write(std::string("banner control: ") + what + ": " + e.what());
    } catch (...) {
        platform::Log::Write(std::string("banner control: ") + what + " failed");
    }
}

int64_t Millis(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

const std::string* ProviderIdOf(const std::shared_ptr<::ads::AdProvider>& provider)
{
    return provider ? &provider->BackendAdProviderInfo.ProviderId : nullptr;
}

} // namespace

// ---- environment ------------------------------------------------------------

AdControlEnvironment AdControlEnvironment::Default()
{
    AdControlEnvironment e;
    e.PostToUi = [](std::function<void()> job) { platform::UiDispatcher::Main().RunAsync(std::move(job)); };
    e.RunOnWorker = [](std::function<void()> job) { platform::WorkerPool::Shared().Post(std::move(job)); };
    e.RunAfter = [](std::chrono::milliseconds delay, std::function<void()> job) {
        platform::DelayedTasks::Shared().RunAfter(delay, std::move(job));
    };
    e.LaunchUri = [](const std::string& uri) { platform::Launcher().LaunchUri(uri); };
    e.Ping = [](const std::string& url) {
        platform::HttpRequest request;
        request.Url = url;
        request.MaxResponseBytes = 64 * 1024;
        platform::HttpClient::Shared().SendAsync(std::move(request), [](const platform::HttpResponse&) {});
    };
    e.FetchImage = [](const std::string& url) -> std::optional<std::vector<uint8_t>> {
        platform::HttpRequest request;
        request.Url = url;
        request.MaxResponseBytes = MAX_IMAGE_BYTES;
        platform::HttpResponse response = platform::HttpClient::Shared().Send(request);
        if (!response.Ok) {
            platform::Log::Write("banner control: image download failed: " + response.Error);
            return std::nullopt;
        }
        return std::vector<uint8_t>(response.Body.begin(), response.Body.end());
    };
    e.RequestAd = [](promo::AdReceiver receiver, promo::DrovelAdType type) {
        DrovelLib::RequestAd(std::move(receiver), type);
    };
    e.Now = [] { return platform::WallClock::Now(); };
    return e;
}

void DrovelAdControl::SetEnvironment(AdControlEnvironment environment)
{
    auto defaults = AdControlEnvironment::Default();
    if (!environment.PostToUi)
        environment.PostToUi = defaults.PostToUi;
    if (!environment.RunOnWorker)
        environment.RunOnWorker = defaults.RunOnWorker;
    if (!environment.RunAfter)
        environment.RunAfter = defaults.RunAfter;
    if (!environment.LaunchUri)
        environment.LaunchUri = defaults.LaunchUri;
    if (!environment.Ping)
        environment.Ping = defaults.Ping;
    if (!environment.FetchImage)
        environment.FetchImage = defaults.FetchImage;
    if (!environment.RequestAd)
        environment.RequestAd = defaults.RequestAd;
    if (!environment.Now)
        environment.Now = defaults.Now;
    std::lock_guard guard(environmentLock);
    EnvironmentSlot() = std::move(environment);
}

AdControlEnvironment DrovelAdControl::Environment()
{
    std::lock_guard guard(environmentLock);
    return EnvironmentSlot();
}

// ---- per-provider record ------------------------------------------------------

std::shared_ptr<platform::KorvaneBannerControl> DrovelAdControlPerBannerAdProviderInstanceData::Kit() const
{
    std::lock_guard guard(kitLock);
    return korvaneBannerControl;
}

void DrovelAdControlPerBannerAdProviderInstanceData::SetKit(std::shared_ptr<platform::KorvaneBannerControl> kit)
{
    std::lock_guard guard(kitLock);
    korvaneBannerControl = std::move(kit);
}

std::shared_ptr<DrovelAdControlPerBannerAdProviderInstanceData>
DrovelAdControl::GetPerBannerAdProviderInstanceData(const DrovelAdControl& adControl)
{
    static std::once_flag overlayRefresh;
    std::call_once(overlayRefresh, [] {
        DrovelImpressionReporting::SetDelayedOverlayRefresh([] { DrovelAdControl::UpdateOnlyDebugProviderText(); });
    });
    auto& registry = Records();
    std::lock_guard guard(registry.lock);
    for (auto& [key, record] : registry.table)
        if (key == adControl._bannerAdProvider)
            return record;
    auto record = std::make_shared<DrovelAdControlPerBannerAdProviderInstanceData>();
    record->DrovelControl = &adControl;
    record->LifetimeHelper =
        std::make_shared<DrovelBannerLifetimeHelper>(const_cast<DrovelAdControl*>(&adControl));
    record->TransformInfo = BannerTransformInfo(record->LifetimeHelper);
    record->DebugText = std::make_shared<DrovelBannerDebugText>(record);
    registry.table.emplace_back(adControl._bannerAdProvider, record);
    return record;
}

void DrovelAdControl::UpdateOnlyDebugProviderText()
{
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

// ---- set of loaded controls ---------------------------------------------------

void DrovelBannerLifetimeHelper::Add(DrovelAdControl* control)
{
    std::lock_guard guard(_lock);
    if (std::find(_loadedControls.begin(), _loadedControls.end(), control) == _loadedControls.end())
        _loadedControls.push_back(control);
}

void DrovelBannerLifetimeHelper::Remove(DrovelAdControl* control)
{
    std::lock_guard guard(_lock);
    std::erase(_loadedControls, control);
}

bool DrovelBannerLifetimeHelper::IsThisControlAlive(const DrovelAdControl* control) const
{
    std::lock_guard guard(_lock);
    return std::find(_loadedControls.begin(), _loadedControls.end(), control) != _loadedControls.end();
}

int DrovelBannerLifetimeHelper::GetNumActiveControls() const
{
    std::lock_guard guard(_lock);
    return static_cast<int>(_loadedControls.size());
}

bool DrovelBannerLifetimeHelper::IsThisTheOnlyActiveControl(const DrovelAdControl* control) const
{
    std::lock_guard guard(_lock);
    return _loadedControls.size() == 1 && _loadedControls.front() == control;
}

bool BannerTransformInfo::IsBannerActive()
{
    if (!_lifetimeHelper)
        return false;
    if (_lifetimeHelper->GetNumActiveControls() > 0)
        return AdWidth > 0.1;
    PositionTopX = PositionTopY = AdWidth = AdHeight = 0;
    AdScale = 1.0;
    return false;
}

void DrovelBannerLifetimeHelper::RemoveKorvaneControlFromActiveClasses(const DrovelAdControl* keep,
                                                                       const platform::OverlayControl* kit)
{
    // UI thread: the loaded controls are alive while they are on the canvas.
    std::lock_guard guard(_lock);
    for (auto* control : _loadedControls)
        if (control != keep)
            control->RemoveChild(kit);
}

// ---- cycle detector -----------------------------------------------------------

DrovelAdControl::MediationRefreshCycleDetector::MediationRefreshCycleDetector(Clock::time_point now)
    : _nextAvailableRefreshTime(now)
{
}

bool DrovelAdControl::MediationRefreshCycleDetector::CanShowAd(
    const std::shared_ptr<::ads::AdProvider>& currentProvider, Clock::time_point now)
{
    // A first call about no provider must not switch the brake off for good.
    if (!_firstProvider)
        _firstProvider = currentProvider;
    const std::string* first = ProviderIdOf(_firstProvider);
    const std::string* current = ProviderIdOf(currentProvider);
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
    : _mediationCycleRefreshDetector(Environment().Now()),
      timeOfLastAdShowRequest_Korvane(Millis(Environment().Now()) - MinTimeBetweenAdRefresh),
      timeOfLastKorvaneImpressionOrRequest(Millis(Environment().Now()))
{
}

DrovelAdControl::DrovelAdControl(::ads::BannerAdProvider* bannerAdProvider) : DrovelAdControl()
{
    _bannerAdProvider = bannerAdProvider;
    hasMainCanvas = true;
}

DrovelAdControl::~DrovelAdControl()
{
    if (activationSubscription)
        platform::AppFocusUtils::UnsubscribeActivated(activationSubscription);
}

std::shared_ptr<platform::OverlayStoryboard> DrovelAdControl::Storyboard(const std::string& key) const
{
    if (key == "topStory")
        return topStory;
    if (key == "bottomStory")
        return bottomStory;
    return nullptr;
}

std::shared_ptr<promo::AdData> DrovelAdControl::CurrentAdData() const
{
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
    return adRequestTimer && adRequestTimer->IsRunning();
}

void DrovelAdControl::StopAutorefreshTimer_UIThread()
{
    if (adRequestTimer)
        adRequestTimer->Stop();
}

Clock::time_point DrovelAdControl::TimeOfLastKorvaneImpressionOrRequest() const
{
    return Clock::time_point(std::chrono::milliseconds(timeOfLastKorvaneImpressionOrRequest.load()));
}

bool DrovelAdControl::IsFocused()
{
    return platform::KorvaneBannerControl::DEBUG_FORCE_DISABLE_MINIMIZE_CHECK.load() ||
           platform::AppFocusUtils::IsAppInFocus();
}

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
    batch.End();
    const platform::Vector2 origin(static_cast<float>(Left), static_cast<float>(Top));
    const auto scale = static_cast<float>(RenderScale);
    auto snapshot = children;
    for (auto& child : snapshot) {
        if (!child->Visible)
            continue;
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
        const platform::OverlayControl* over = childAt(pointer.Position);
        const platform::OverlayControl* was = pressed;
        pressed = nullptr;
        if (!was || over != was)
            return;
        for (auto& layer : {topControl, bottomControl})
            if (layer && layer.get() == was)
                layer->Clicked.Raise();
    }
}

void DrovelAdControl::OnPointerEntered()
{
    hovered = this;
    if (topControl || bottomControl)
        platform::SetSystemCursor(platform::SystemCursor::Hand);
}

void DrovelAdControl::OnPointerExited()
{
    const bool hadHand = hovered && (topControl || bottomControl);
    hovered = nullptr;
    if (hadHand)
        platform::SetSystemCursor(platform::SystemCursor::Arrow);
}

void DrovelAdControl::RemoveChild(const platform::OverlayControl* child)
{
    if (!child)
        return;
    std::erase_if(children, [child](const auto& c) { return c.get() == child; });
    if (pressed == child)
        pressed = nullptr;
}

void DrovelAdControl::AddMainCanvasChild(std::shared_ptr<platform::OverlayControl> child)
{
    if (child && !HasChild(child.get()))
        children.push_back(std::move(child));
}

bool DrovelAdControl::HasChild(const platform::OverlayControl* child) const
{
    return std::any_of(children.begin(), children.end(), [child](const auto& c) { return c.get() == child; });
}

// ---- loading and unloading ------------------------------------------------------

void DrovelAdControl::OnLoaded(platform::OverlayCanvas& canvas)
{
    if (!hasMainCanvas)
        return;
    parent = &canvas;
    if (activationSubscription)
        platform::AppFocusUtils::UnsubscribeActivated(activationSubscription);
    std::weak_ptr<DrovelAdControl> weak = Weak();
    activationSubscription = platform::AppFocusUtils::SubscribeActivated([weak] {
        if (auto self = weak.lock())
            Guarded("activation", [&] { self->CoreWindow_Activated(); });
    });
    auto record = GetPerBannerAdProviderInstanceData(*this);
    record->DebugText->SetParentOfDrovelControl(&canvas);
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
    if (hovered && (topControl || bottomControl))
        platform::SetSystemCursor(platform::SystemCursor::Arrow);
    hovered = nullptr;
    pressed = nullptr;
    if (topStory)
        topStory->Stop();
    if (bottomStory)
        bottomStory->Stop();
    children.clear();
    topControl.reset();
    bottomControl.reset();
    ++bitmapGeneration; // an image still loading is dropped
    auto record = GetPerBannerAdProviderInstanceData(*this);
    destroyKorvane_UITask();
    record->LifetimeHelper->Remove(this);
    record->DebugText->SetParentOfDrovelControl(nullptr);
    parent = nullptr;
}

// ---- requests and refresh -------------------------------------------------------

void DrovelAdControl::StartAdRequest()
{
    if (DrovelLib::IsDebugModeEnabled())
        DrovelLib::AssertThatDrovelWasFullySetup();
    std::weak_ptr<DrovelAdControl> weak = Weak();
    Environment().PostToUi([weak] {
        auto self = weak.lock();
        if (!self || !self->parent)
            return;
        Guarded("start", [&] {
            self->RestartAutorefreshTimer_UIThread();
            self->RequestNewAd();
        });
    });
}

void DrovelAdControl::RestartAutorefreshTimer_UIThread()
{
    if (adRequestTimer)
        adRequestTimer->Stop();
    if (!parent)
        return;
    std::weak_ptr<DrovelAdControl> weak = Weak();
    adRequestTimer = std::make_unique<platform::OverlayTimer>(
        *parent, platform::TimeSpan::FromSeconds(DrovelLib::RefreshTime()), [weak] {
            if (auto self = weak.lock())
                Guarded("refresh", [&] { self->AdRequestTimer_Tick(); });
        });
    adRequestTimer->Start();
}

void DrovelAdControl::AdRequestTimer_Tick()
{
    if (IsFocused())
        RequestNewAd();
}

void DrovelAdControl::CoreWindow_Activated()
{
    if (!parent)
        return;
    if (IsFocused()) {
        RestartAutorefreshTimer_UIThread();
    } else {
        hideLifestreet();
        if (adRequestTimer)
            adRequestTimer->Stop();
    }
}

void DrovelAdControl::RequestNewAd()
{
    GetPerBannerAdProviderInstanceData(*this)->DebugText->SetDebugProviderText("ADREQUEST");
    Report(Provider::ADREQUEST, true, false, false, false);
    std::weak_ptr<DrovelAdControl> weak = Weak();
    Environment().RequestAd(
        [weak](const std::shared_ptr<promo::AdData>& data, bool succeeded) {
            if (auto self = weak.lock())
                self->ShowNextAd(data, succeeded);
        },
        DrovelAdType);
}

// ---- show cycle -----------------------------------------------------------------

void DrovelAdControl::ShowNextAd(const std::shared_ptr<promo::AdData>& newData, bool hasPreviousAdShowSucceeded)
{
    std::weak_ptr<DrovelAdControl> weak = Weak();
    Environment().PostToUi([weak, newData, hasPreviousAdShowSucceeded] {
        if (auto self = weak.lock())
            Guarded("show", [&] { self->ShowNextAd_UiStep(newData, hasPreviousAdShowSucceeded); });
    });
}

void DrovelAdControl::ShowNextAdWithRecursionBreak(const std::shared_ptr<promo::AdData>& newData,
                                                   bool hasPreviousAdShowSucceeded, int delayInMilliseconds)
{
    std::weak_ptr<DrovelAdControl> weak = Weak();
    Environment().RunAfter(std::chrono::milliseconds(delayInMilliseconds), [weak, newData, hasPreviousAdShowSucceeded] {
        if (auto self = weak.lock())
            self->ShowNextAd(newData, hasPreviousAdShowSucceeded);
    });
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
        std::lock_guard guard(passLock);
        pendingPasses.push_back({std::move(newData), hasPreviousAdShowSucceeded});
        if (passRunning)
            return;
        passRunning = true;
    }
    std::weak_ptr<DrovelAdControl> weak = Weak();
    Environment().RunOnWorker([weak] {
        if (auto self = weak.lock())
            self->RunPasses();
    });
}

void DrovelAdControl::RunPasses()
{
    for (;;) {
        Pass pass;
        {
            std::lock_guard guard(passLock);
            if (pendingPasses.empty()) {
                passRunning = false;
                return;
            }
            pass = std::move(pendingPasses.front());
            pendingPasses.erase(pendingPasses.begin());
        }
        Guarded("show cycle", [&] { ShowNextAd_WorkerThread(std::move(pass.data), pass.succeeded); });
    }
}

void DrovelAdControl::ShowNextAd_WorkerThread(std::shared_ptr<promo::AdData> newData, bool hasPreviousAdShowSucceeded)
{
    auto record = GetPerBannerAdProviderInstanceData(*this);
    // Hand-over: while the control this one replaces is still loaded, wait.
    if (record->LifetimeHelper->GetNumActiveControls() > 1 && record->LifetimeHelper->IsThisControlAlive(this)) {
        ShowNextAdWithRecursionBreak(CurrentAdData(), false, 50);
        return;
    }

    std::shared_ptr<::ads::AdProvider> provider = _currentMediationProvider;
    ::ads::BannerAdController::Instance().GetNextMediationProvider(provider, hasPreviousAdShowSucceeded);
    {
        std::lock_guard guard(providerReadLock);
        _currentMediationProvider = provider;
    }

    if (!hasPreviousAdShowSucceeded && !_mediationCycleRefreshDetector.CanShowAd(provider, Environment().Now())) {
        std::weak_ptr<DrovelAdControl> weak = Weak();
        Environment().RunAfter(std::chrono::milliseconds(MediationRefreshCycleDetector::MinTimeBetweenMediationCyclesMillis),
                               [weak, newData] {
                                   if (auto self = weak.lock())
                                       self->ShowNextAd(newData, false);
                               });
        return;
    }
    if (!provider)
        return; // the next answer starts again
    const std::string id = provider->BackendAdProviderInfo.ProviderId;
    DrovelAuxLogger::Log("DrovelAdControl", "selecting next provider: " + id);

    if (newData) {
        std::lock_guard guard(dataLock);
        if (newData->ResponseType != promo::ResponseType::StandardWPBanner && newData->Fallback &&
            !newData->Fallback->empty())
            newData->Fallback->erase(newData->Fallback->begin());
        adData = newData;
    }

    if (id != ID_DROVEL)
        hideDrovel();
    if (id != ID_LIFESTREET)
        hideLifestreet();
    if (id != ID_VUNGLE) {
        std::weak_ptr<DrovelAdControl> weak = Weak();
        Environment().PostToUi([weak] {
            auto self = weak.lock();
            if (self && self->vungleProvider)
                Guarded("hide vungle", [&] { self->vungleProvider->HideAd(); });
        });
    }
    if (id != ID_KORVANE)
        hideKorvane();

    if (id == ID_LIFESTREET) {
        showLifestreet(provider);
    } else if (id == ID_DROVEL) {
        showDrovel();
    } else if (id == ID_VUNGLE) {
        showVungle(provider);
    } else if (id == ID_KORVANE) {
        showFreshKorvane();
    }

    std::weak_ptr<DrovelAdControl> weak = Weak();
    Environment().PostToUi([weak] {
        if (auto self = weak.lock())
            Guarded("placement", [&] { self->StorePlacement_UiThread(); });
    });
}

void DrovelAdControl::StorePlacement_UiThread()
{
    auto record = GetPerBannerAdProviderInstanceData(*this);
    auto& info = record->TransformInfo;
    info.PositionTopX = Left;
    info.PositionTopY = Top;
    info.AdWidth = Width;
    info.AdHeight = Height;
    info.AdScale = RenderScale;
}

// ---- in-house image banners -----------------------------------------------------

void DrovelAdControl::showDrovel()
{
    auto data = CurrentAdData();
    if (!data)
        return;
    if (data->ResponseType == promo::ResponseType::StandardWPBanner ||
        data->ResponseType == promo::ResponseType::FallbackToStandardWPBanner) {
        GetPerBannerAdProviderInstanceData(*this)->DebugText->SetDebugProviderText("Drovel");
        std::weak_ptr<DrovelAdControl> weak = Weak();
        Environment().PostToUi([weak, data] {
            if (auto self = weak.lock())
                Guarded("in-house banner", [&] { self->ShowDrovel_UiThread(data); });
        });
        return;
    }
    Report(Provider::Drovel, false, false, true, false);
    ShowNextAdWithRecursionBreak(data, false, 50);
}

void DrovelAdControl::EnsureStoryboards_UiThread()
{
    if (topStory)
        return;
    topStory = std::make_shared<platform::OverlayStoryboard>();
    bottomStory = std::make_shared<platform::OverlayStoryboard>();
    std::weak_ptr<DrovelAdControl> weak = Weak();
    topStory->Completed.Subscribe([weak] {
        auto self = weak.lock();
        if (self && self->parent && self->bottomStory)
            Guarded("storyboard", [&] { self->bottomStory->Begin(*self->parent); });
    });
    bottomStory->Completed.Subscribe([weak] {
        auto self = weak.lock();
        if (self && self->parent && self->topStory)
            Guarded("storyboard", [&] { self->topStory->Begin(*self->parent); });
    });
}

void DrovelAdControl::ShowDrovel_UiThread(std::shared_ptr<promo::AdData> data)
{
    if (!parent)
        return;
    const uint64_t generation = ++bitmapGeneration;
    const std::string url = data->ImageUrl.value_or("");
    std::weak_ptr<DrovelAdControl> weak = Weak();
    const auto environment = Environment();
    environment.RunOnWorker([weak, url, generation] {
        Guarded("image", [&] {
            auto bytes = Environment().FetchImage(url);
            if (!bytes)
                return;
            auto image = std::make_shared<platform::DecodedImage>(platform::DecodeImage(*bytes));
            Environment().PostToUi([weak, image, generation] {
                auto self = weak.lock();
                if (!self || !self->parent || generation != self->bitmapGeneration)
                    return;
                Guarded("image texture", [&] {
                    auto texture =
                        self->parent->Device().CreateTexture(image->Width, image->Height, image->Pixels, "drovel/banner");
                    self->ApplyBitmap_UiThread(texture, generation);
                });
            });
        });
    });

    EnsureStoryboards_UiThread();
    if (!topControl || !bottomControl) {
        const platform::Rectangle frame = GetAdBounds(DrovelAdType);
        const auto s = static_cast<float>(Width / frame.Width);
        topControl = std::make_shared<platform::OverlayImage>();
        topControl->Name = "TopControl";
        topControl->SourceClip = frame;
        topControl->RenderScale = {s, s};
        bottomControl = std::make_shared<platform::OverlayImage>();
        bottomControl->Name = "BottomControl";
        bottomControl->SourceClip = platform::Rectangle{0, frame.Height, frame.Width, frame.Height};
        bottomControl->RenderScale = {s, s};
        bottomControl->RenderTranslate = {0, -(static_cast<float>(frame.Height) * s)};
        bottomControl->Opacity = 0;
        children.push_back(bottomControl);
        children.push_back(topControl);
        tappedSubscriptions = {};
    }
    // One Tapped handler per layer however many answers arrive.
    if (tappedSubscriptions.first)
        topControl->Clicked.Unsubscribe(tappedSubscriptions.first);
    if (tappedSubscriptions.second)
        bottomControl->Clicked.Unsubscribe(tappedSubscriptions.second);
    auto tapped = [weak] {
        if (auto self = weak.lock())
            Guarded("tap", [&] { self->drovelControl_Tapped(); });
    };
    tappedSubscriptions.second = bottomControl->Clicked.Subscribe(tapped);
    tappedSubscriptions.first = topControl->Clicked.Subscribe(tapped);
    if (hovered)
        platform::SetSystemCursor(platform::SystemCursor::Hand);

    const platform::TimeSpan begin = platform::TimeSpan::FromSeconds(4.5);
    const platform::TimeSpan duration = platform::TimeSpan::FromSeconds(0.5);
    topStory->Children = {{topControl, 1.0f, 0.0f, begin, duration}, {bottomControl, 0.0f, 1.0f, begin, duration}};
    bottomStory->Children = {{bottomControl, 1.0f, 0.0f, begin, duration}, {topControl, 0.0f, 1.0f, begin, duration}};
    if (parent) {
        // A new answer starts from the upper frame; the other storyboard must not fight it.
        bottomStory->Stop();
        topControl->Opacity = 1;
        bottomControl->Opacity = 0;
        topStory->Begin(*parent);
    }
    Report(Provider::Drovel, true, true, false, false);
    if (BannerLoadedFunction)
        BannerLoadedFunction();
}

void DrovelAdControl::ApplyBitmap_UiThread(const std::shared_ptr<platform::Texture2D>& texture, uint64_t generation)
{
    if (generation != bitmapGeneration)
        return;
    if (topControl)
        topControl->Texture = texture;
    if (bottomControl)
        bottomControl->Texture = texture;
}

void DrovelAdControl::drovelControl_Tapped()
{
    Report(Provider::Drovel, false, false, false, true);
    if (DrovelLib::IsDebugModeEnabled())
        Guarded("set-up check", [] { DrovelLib::AssertThatDrovelWasFullySetup(); });
    auto data = CurrentAdData();
    const std::string clickUrl = data && data->ClickUrl ? *data->ClickUrl : "";
    const auto environment = Environment();
    if (data && data->MarketId && !data->MarketId->empty()) {
        static const std::regex storeId("[A-Za-z0-9._-]+");
        if (!clickUrl.empty() && !platform::Launcher::RefusalReason(clickUrl))
            environment.Ping(clickUrl);
        if (std::regex_match(*data->MarketId, storeId)) {
            std::string link = config::STORE_PRODUCT_PAGE_PATTERN;
            const auto at = link.find("{id}");
            if (at != std::string::npos)
                link.replace(at, 4, *data->MarketId);
            environment.LaunchUri(link);
        } else {
            platform::Log::Write("banner control: a store id with unexpected characters was dropped");
        }
    } else if (clickUrl.empty()) {
        platform::Log::Write("banner control: the banner has no click address");
    } else if (auto reason = platform::Launcher::RefusalReason(clickUrl)) {
        platform::Log::Write("banner control: click address not opened: " + *reason);
    } else {
        environment.LaunchUri(clickUrl);
    }
    IsEngagedChanged.Raise();
}

void DrovelAdControl::hideDrovel()
{
    std::weak_ptr<DrovelAdControl> weak = Weak();
    Environment().PostToUi([weak] {
        if (auto self = weak.lock())
            Guarded("hide in-house banner", [&] { self->HideDrovel_UiThread(); });
    });
}

void DrovelAdControl::HideDrovel_UiThread()
{
    const bool hadLayers = topControl || bottomControl;
    if (topControl) {
        topControl->Clicked.Unsubscribe(tappedSubscriptions.first);
        RemoveChild(topControl.get());
        topControl.reset();
    }
    if (bottomControl) {
        bottomControl->Clicked.Unsubscribe(tappedSubscriptions.second);
        RemoveChild(bottomControl.get());
        bottomControl.reset();
    }
    tappedSubscriptions = {};
    ++bitmapGeneration;
    if (topStory)
        topStory->Stop();
    if (bottomStory)
        bottomStory->Stop();
    if (hadLayers && hovered)
        platform::SetSystemCursor(platform::SystemCursor::Arrow);
}

// ---- Korvane and Vungle -----------------------------------------------------------

void DrovelAdControl::showFreshKorvane()
{
    if (DrovelAdType == promo::DrovelAdType::Win8SmallFlag180x240 ||
        DrovelAdType == promo::DrovelAdType::Win8LargeFlag210x280)
        return;
    auto record = GetPerBannerAdProviderInstanceData(*this);
    record->DebugText->SetLastKorvaneBannerAdError("");
    if (KorvaneAdUnitId.empty()) {
        ShowNextAdWithRecursionBreak(CurrentAdData(), false, 50);
        return;
    }
    const int64_t now = Millis(Environment().Now());
    int64_t last = timeOfLastAdShowRequest_Korvane.load();
    if (now - last >= MinTimeBetweenAdRequests.count() &&
        timeOfLastAdShowRequest_Korvane.compare_exchange_strong(last, now)) {
        bHasKorvaneReportedErrorSinceLastShowCall = false;
        record->DebugText->SetDebugProviderText("Korvane");
        std::weak_ptr<DrovelAdControl> weak = Weak();
        Environment().PostToUi([weak] {
            if (auto self = weak.lock())
                Guarded("kit banner", [&] { self->ShowKorvane_UiThread(); });
        });
        return;
    }
    // Too soon after the last kit show: start the rotation again shortly.
    ShowNextAdWithRecursionBreak(CurrentAdData(), true, 50);
}

void DrovelAdControl::ShowKorvane_UiThread()
{
    auto record = GetPerBannerAdProviderInstanceData(*this);
    auto kit = record->Kit();
    if (!kit) {
        kit = platform::Korvane::GetInstance().CreateBannerControl();
        kit->Left = 0;
        kit->Top = 0;
        record->SetKit(kit);
    }
    if (!record->LifetimeHelper->IsThisControlAlive(this))
        return;
    RemoveKorvaneControlFromParent(this);
    if (!HasChild(kit.get()))
        children.push_back(kit);
    UnsubscribeFromKorvaneEvents(*kit);
    SubscribeKorvaneEvents(*kit);
    kit->SetupAd(KorvaneAdUnitId, static_cast<int>(Width), static_cast<int>(Height), false);
}

void DrovelAdControl::SubscribeKorvaneEvents(platform::KorvaneBannerControl& kit)
{
    std::weak_ptr<DrovelAdControl> weak = Weak();
    kitSubscription.kit = GetPerBannerAdProviderInstanceData(*this)->Kit();
    kitSubscription.request = kit.AdRequestEvent.Subscribe([weak](const platform::KorvaneEventArg*) {
        Report(Provider::Korvane, true, false, false, false);
        if (auto self = weak.lock(); self && self->BannerLoadedFunction)
            Guarded("banner loaded", [&] { self->BannerLoadedFunction(); });
    });
    kitSubscription.impression = kit.AdImpressionEvent.Subscribe([weak](const platform::KorvaneEventArg*) {
        Report(Provider::Korvane, false, true, false, false);
        if (auto self = weak.lock())
            self->timeOfLastKorvaneImpressionOrRequest = Millis(Environment().Now());
    });
    kitSubscription.click = kit.AdClickedEvent.Subscribe([weak](const platform::KorvaneEventArg*) {
        Report(Provider::Korvane, false, false, false, true);
        if (auto self = weak.lock())
            self->IsEngagedChanged.Raise();
    });
    kitSubscription.error = kit.AdErrorEvent.Subscribe([weak](const platform::KorvaneBannerErrorEventArg* args) {
        std::optional<std::string> text;
        if (args)
            text = std::to_string(args->ErrorCode) + " " + args->ErrorMessage + " " + args->AdId + " " +
                   std::to_string(args->Width) + "x" + std::to_string(args->Height);
        if (auto self = weak.lock())
            Guarded("kit error", [&] { self->OnKorvane_AdErrorEvent(text); });
        else
            Report(Provider::Korvane, false, false, true, false);
    });
}

void DrovelAdControl::UnsubscribeFromKorvaneEvents(platform::KorvaneBannerControl& kit)
{
    if (kitSubscription.kit.lock().get() != &kit)
        return;
    kit.AdRequestEvent.Unsubscribe(kitSubscription.request);
    kit.AdImpressionEvent.Unsubscribe(kitSubscription.impression);
    kit.AdClickedEvent.Unsubscribe(kitSubscription.click);
    kit.AdErrorEvent.Unsubscribe(kitSubscription.error);
    kitSubscription = {};
}

void DrovelAdControl::OnKorvane_AdErrorEvent(const std::optional<std::string>& errorText)
{
    Report(Provider::Korvane, false, false, true, false);
    auto record = GetPerBannerAdProviderInstanceData(*this);
    const std::string text = errorText.value_or("Null args");
    record->DebugText->SetLastKorvaneBannerAdError(text);
    if (record->DebugText->DoesDebugDrawAdProviderFileExist() > 0)
        DrovelFileLogger::LogToConsoleAndFileAsync("Korvane", "OnKorvane_AdErrorEvent: " + text + "\r\n ##########",
                                                   true);
    hideKorvane();
    if (!bHasKorvaneReportedErrorSinceLastShowCall.exchange(true)) {
        std::weak_ptr<DrovelAdControl> weak = Weak();
        Environment().PostToUi([weak] {
            if (auto self = weak.lock())
                self->ShowNextAd(self->CurrentAdData(), false);
        });
    }
}

void DrovelAdControl::RemoveKorvaneControlFromParent(const DrovelAdControl* keep)
{
    auto record = GetPerBannerAdProviderInstanceData(*this);
    auto kit = record->Kit();
    if (!kit)
        return;
    if (this != keep)
        RemoveChild(kit.get());
    record->LifetimeHelper->RemoveKorvaneControlFromActiveClasses(keep, kit.get());
}

void DrovelAdControl::destroyKorvane_UITask()
{
    auto record = GetPerBannerAdProviderInstanceData(*this);
    if (auto kit = record->Kit()) {
        Guarded("kit banner removal", [&] {
            UnsubscribeFromKorvaneEvents(*kit);
            RemoveKorvaneControlFromParent(nullptr);
        });
    }
    record->SetKit(nullptr);
}

void DrovelAdControl::hideKorvane()
{
    std::weak_ptr<DrovelAdControl> weak = Weak();
    Environment().PostToUi([weak] {
        auto self = weak.lock();
        if (self && GetPerBannerAdProviderInstanceData(*self)->Kit())
            Guarded("hide kit banner", [&] { self->destroyKorvane_UITask(); });
    });
}

void DrovelAdControl::showVungle(const std::shared_ptr<::ads::AdProvider>& provider)
{
    if (DrovelAdType != promo::DrovelAdType::Web300x250) {
        DrovelAuxLogger::Log("DrovelAdControl", "skipping, invalid banner size");
        ShowNextAdWithRecursionBreak(CurrentAdData(), false, 50);
        return;
    }
    auto vungle = std::dynamic_pointer_cast<IVungleBannerAdProvider>(provider);
    if (!vungle) {
        // An identity without a source behind it: move on rather than stall.
        DrovelAuxLogger::Log("DrovelAdControl", "skipping, no Vungle source");
        ShowNextAdWithRecursionBreak(CurrentAdData(), false, 50);
        return;
    }
    GetPerBannerAdProviderInstanceData(*this)->DebugText->SetDebugProviderText("Vungle");
    std::weak_ptr<DrovelAdControl> weak = Weak();
    Environment().PostToUi([weak, vungle] {
        auto self = weak.lock();
        if (!self)
            return;
        self->vungleProvider = vungle;
        Guarded("vungle", [&] {
            vungle->ShowAd(*self, [weak] {
                if (auto s = weak.lock())
                    s->ShowNextAd(s->CurrentAdData(), false);
            });
        });
    });
}

// ---- web banners ------------------------------------------------------------------

void DrovelAdControl::showLifestreet(const std::shared_ptr<::ads::AdProvider>& provider)
{
    GetPerBannerAdProviderInstanceData(*this)->DebugText->SetDebugProviderText("Lifestreet");
    std::weak_ptr<DrovelAdControl> weak = Weak();
    Environment().PostToUi([weak, provider] {
        if (auto self = weak.lock())
            Guarded("lifestreet", [&] { self->ShowLifestreet_UiThread(provider); });
    });
}

void DrovelAdControl::ShowLifestreet_UiThread(const std::shared_ptr<::ads::AdProvider>& provider)
{
    if (!lifestreetControl) {
        lifestreetControl = std::make_shared<LifestreetControl>();
        lifestreetControl->DrovelAdType = DrovelAdType;
        children.push_back(lifestreetControl);
    }
    lifestreetControl->Origin = {static_cast<float>(Left), static_cast<float>(Top)};
    auto identity = std::dynamic_pointer_cast<::ads::LifestreetBannerAdProvider>(provider);
    const std::string* url = nullptr;
    if (identity) {
        switch (lifestreetControl->DrovelAdType) {
        case promo::DrovelAdType::Web728x90: url = &identity->BannerIframe728; break;
        case promo::DrovelAdType::Web300x250: url = &identity->BannerIframe300; break;
        case promo::DrovelAdType::Web250x250: url = &identity->BannerIframe250; break;
        case promo::DrovelAdType::Web160x600: url = &identity->BannerIframe160; break;
        default: break;
        }
    }
    if (!url) {
        // No address for this size (or an identity without addresses).
        Report(Provider::Lifestreet, false, false, true, false);
        DrovelAuxLogger::Log("DrovelAdControl", "skipping, invalid banner size");
        ShowNextAdWithRecursionBreak(CurrentAdData(), false, 50);
        return;
    }
    Report(Provider::Lifestreet, true, false, false, false);
    std::weak_ptr<DrovelAdControl> weak = Weak();
    lifestreetControl->RefreshAd(
        *url, identity->IsLocalHtml,
        [weak] {
            if (auto self = weak.lock())
                self->lifestreetControl_OnAdError();
        },
        [weak] {
            if (auto self = weak.lock())
                self->lifestreetControl_OnAdLoad();
        });
}

void DrovelAdControl::lifestreetControl_OnAdLoad()
{
    Report(Provider::Lifestreet, false, true, false, false);
    if (BannerLoadedFunction)
        BannerLoadedFunction();
}

void DrovelAdControl::lifestreetControl_OnAdError()
{
    Report(Provider::Lifestreet, false, false, true, false);
    ShowNextAd(CurrentAdData(), false);
}

void DrovelAdControl::hideLifestreet()
{
    std::weak_ptr<DrovelAdControl> weak = Weak();
    Environment().PostToUi([weak] {
        auto self = weak.lock();
        if (!self || !self->lifestreetControl)
            return;
        self->RemoveChild(self->lifestreetControl.get());
        self->lifestreetControl.reset();
    });
}

// ---- the Smaato source ---------------------------------------------------------------

void DrovelAdControl::showSmaato()
{
    std::weak_ptr<DrovelAdControl> weak = Weak();
    Environment().PostToUi([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        Guarded("smaato", [&] {
            if (!self->smaatoControl) {
                auto data = self->CurrentAdData();
                auto smaato = std::make_shared<SmaatoControl>();
                smaato->DrovelAdType = self->DrovelAdType;
                smaato->PublisherID = data ? data->SomaPublisherId : 0;
                smaato->AdSpaceID = data ? data->SomaAdSpaceId : 0;
                platform::Rectangle bounds = GetAdBounds(self->DrovelAdType);
                smaato->Bounds = {static_cast<int>(self->Left), static_cast<int>(self->Top), bounds.Width,
                                  bounds.Height};
                smaato->OnAdError.Subscribe([weak](std::string) {
                    if (auto s = weak.lock())
                        s->smaatoControl_OnAdError();
                });
                smaato->IsEngagedChanged.Subscribe([weak] {
                    if (auto s = weak.lock())
                        s->smaatoControl_IsEngagedChanged();
                });
                self->smaatoControl = smaato;
                self->children.push_back(smaato);
            }
            Report(Provider::Smaato, true, false, false, false);
            self->smaatoControl->Refresh();
        });
    });
}

void DrovelAdControl::hideSmaato()
{
    std::weak_ptr<DrovelAdControl> weak = Weak();
    Environment().PostToUi([weak] {
        auto self = weak.lock();
        if (!self || !self->smaatoControl)
            return;
        self->RemoveChild(self->smaatoControl.get());
        self->smaatoControl.reset();
    });
}

void DrovelAdControl::smaatoControl_IsEngagedChanged()
{
    // A press on the ad is a click, not one more impression.
    Report(Provider::Smaato, false, false, false, true);
    IsEngagedChanged.Raise();
}

void DrovelAdControl::smaatoControl_OnAdError()
{
    Report(Provider::Smaato, false, false, true, false);
    ShowNextAd(CurrentAdData(), false);
}

} // namespace promo::ads
