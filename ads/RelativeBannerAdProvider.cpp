/*
 * Shows a banner at the first registered placement that fits the current design mode. UpdateBanner
 * is the entry point: it claims a flag and hands the work to dispatch, where TryShowBanner removes
 * the old banner, refreshes the DPI values, asks RelativeAdLayout for a location and puts a
 * control on the canvas. RemoveBanner goes through the same dispatch. The placements, the show
 * flags and the current location are guarded by separate locks.
 */
#include "ads/RelativeBannerAdProvider.h"

#include <cmath>

#include "ads/BannerAdController.h"
#include "ads/DrovelBannerAdProvider.h"
#include "framework/GraphicsUtil.h"
#include "framework/QuarloGameComponent.h"
#include "framework/QuarloSpriteBatch.h"
#include "platform/system/Log.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/host/UiDispatcher.h"
#include "promo/DrovelLib.h"
#include "promo/ads/DrovelAdControl.h"

namespace ads {

bool RelativeBannerAdProvider::UseNewScreenDependentAdScaling = false;

namespace {

std::shared_ptr<platform::OverlayControl> MakeBannerControl(RelativeBannerAdProvider& provider,
                                                            const RelativeBannerAdProvider::AdLocation& location,
                                                            int left, int top)
{
    auto control = std::make_shared<promo::ads::DrovelAdControl>(&provider);
    control->KorvaneAdUnitId = location.placement.korvaneAdUnitId;
    control->DrovelAdType = location.placement.drovelType;
    control->DrovelAppKey = provider.DrovelKey();
    control->Width = location.placement.controlWidth;
    control->Height = location.placement.controlHeight;
    control->RenderScale = location.renderScale; // this location's own scale
    control->Left = left;
    control->Top = top;
    return control;
}

// Copies just the values the layout reads, so RelativeAdLayout needs no component. Without a
// DrawMode the result stays at its defaults.
RelativeAdLayout::DesignMode ModeOf(const framework::QuarloGameComponent& component)
{
    RelativeAdLayout::DesignMode mode;
    if (component.DrawMode) {
        mode.Translate = component.DrawMode->Translate;
        mode.Scale = component.DrawMode->Scale;
        mode.BaseWidth = component.DrawMode->BaseWidth;
        mode.BaseHeight = component.DrawMode->BaseHeight;
    }
    return mode;
}

} // namespace

RelativeBannerAdProvider::RelativeBannerAdProvider(std::string drovelKey, std::type_index componentType,
                                                   platform::OverlayCanvas* canvas, Dispatch dispatch)
    : BannerAdProvider(componentType), _drovelKey(std::move(drovelKey)), _canvas(canvas), dispatch(std::move(dispatch))
{
    // The parameter hides the member of the same name and has been moved from, so the test must go
    // through this->. When the caller gave no dispatcher, jobs go to the main UI queue.
    if (!this->dispatch)
        this->dispatch = [](std::function<void()> job) { platform::UiDispatcher::Main().RunAsync(std::move(job)); };
    // Both hooks are public members, so they can be replaced after construction.
    CreateControl = MakeBannerControl;
    IsSessionReady = [] { return promo::DrovelLib::IsSessionReady(); };
}

// Order matters: GetAdLocation takes the first placement that fits, so the preferred one has to be
// registered first.
void RelativeBannerAdProvider::RegisterPlacement(const AdPlacement& placement)
{
    std::lock_guard guard(placementLock);
    _placements.push_back(placement);
}

// Returns a copy, so callers can loop over it and run the layout without holding placementLock.
std::vector<RelativeBannerAdProvider::AdPlacement> RelativeBannerAdProvider::GetPlacements() const
{
    std::lock_guard guard(placementLock);
    return _placements;
}

std::vector<std::shared_ptr<RelativeBannerAdProvider>> RelativeBannerAdProvider::GetAllExisting()
{
    std::vector<std::shared_ptr<RelativeBannerAdProvider>> found;
    for (const auto& p : BannerAdController::Instance().GetBannerAdProviders())
        if (auto relative = std::dynamic_pointer_cast<RelativeBannerAdProvider>(p))
            found.push_back(relative);
    return found;
}

// Holds back new shows only: UpdateBanner tests the flag before queuing, so a job already queued
// still runs and a visible banner stays.
void RelativeBannerAdProvider::SetWaitWithRefresh(bool wait)
{
    std::lock_guard guard(_lockExecuteBannerShow);
    bWaitWithRefresh = wait;
}

// Can be called over and over: it returns at once while a control exists, a show is queued or
// running, or a wait is set. The test and the claim of _bExecutingBannerShow share one lock, so
// two callers cannot both queue a show.
void RelativeBannerAdProvider::UpdateBanner(framework::QuarloGameComponent& component)
{
    if (!IsSessionReady || !IsSessionReady())
        return;
    {
        std::lock_guard guard(_lockExecuteBannerShow);
        if (_adControl || _bExecutingBannerShow || bWaitWithRefresh)
            return;
        _bExecutingBannerShow = true;
    }
    framework::QuarloGameComponent* target = &component;
    std::weak_ptr<BannerAdProvider> weak = weak_from_this();
    // Takes the lock itself, so dispatch has to be called after the block above has released it; a
    // dispatcher that runs the job inline would otherwise lock the same mutex twice.
    auto clear = [this] {
        std::lock_guard guard(_lockExecuteBannerShow);
        _bExecutingBannerShow = false;
    };
    try {
        dispatch([this, weak, target, clear] {
            // The strong pointer keeps the provider in being for the whole job. If it is already
            // gone, the job must leave without calling clear, which would touch the destroyed
            // object.
            auto alive = weak.lock();
            if (!alive)
                return;
            // Exceptions stop here so that clear still runs; with the flag left set, no later
            // UpdateBanner would get through.
            try {
                TryShowBanner(*target);
            } catch (const std::exception& e) {
                platform::Log::Write(std::string("relative banner set-up failed: ") + e.what());
            } catch (...) {
                platform::Log::Write("relative banner set-up failed");
            }
            clear();
        });
    } catch (...) {
        // When queuing fails no job will lower the flag, so it is lowered here before the error
        // goes on to the caller.
        clear();
        throw;
    }
}

void RelativeBannerAdProvider::TryShowBanner(framework::QuarloGameComponent& component)
{
    CachedAdData.needToResetAd = true;
    TryRemoveBanner();
    UpdateDpi();
    // Must come after TryRemoveBanner, which raises the flag, and before GetAdLocation, because
    // Locate reports no match while it is set.
    CachedAdData.needToResetAd = false;
    auto location = GetAdLocation(component);
    // Nothing fits: the old banner is already gone and _adControl is null, so a later UpdateBanner
    // can try again.
    if (!location)
        return;
    {
        std::lock_guard guard(locationLock);
        _currentAdLocation = location;
    }
    int left = static_cast<int>(RoundHalfToEven(location->position.X));
    int top = static_cast<int>(RoundHalfToEven(location->position.Y));
    _adControl = CreateControl(*this, *location, left, top);
    if (_adControl && _canvas)
        _canvas->Add(_adControl);
}

// Leaves needToResetAd set, so no placement matches until the next TryShowBanner lowers it. With
// no banner up it still clears the current location.
void RelativeBannerAdProvider::TryRemoveBanner()
{
    CachedAdData.needToResetAd = true;
    {
        std::lock_guard guard(locationLock);
        _currentAdLocation.reset();
    }
    if (_adControl) {
        if (_canvas)
            _canvas->Remove(_adControl.get());
        _adControl.reset();
    }
}

void RelativeBannerAdProvider::RemoveBanner()
{
    std::weak_ptr<BannerAdProvider> weak = weak_from_this();
    dispatch([this, weak] {
        // Tested when the job runs, so a removal queued for a provider destroyed in the meantime
        // does nothing.
        if (weak.lock())
            TryRemoveBanner();
    });
}

std::optional<RelativeBannerAdProvider::AdLocation> RelativeBannerAdProvider::CurrentAdLocation() const
{
    std::lock_guard guard(locationLock);
    return _currentAdLocation;
}

void RelativeBannerAdProvider::UpdateDpi()
{
    CachedAdData.UIThread_TriggerAdResetAndCacheVariables(); // keeps the old values on a failure
}

RelativeBannerAdProvider::AdLocation
RelativeBannerAdProvider::GetAdLocation(const framework::QuarloGameComponent& component,
                                        const AdPlacement& placement) const
{
    return RelativeAdLayout::Locate(placement, ModeOf(component), CachedAdData, UseNewScreenDependentAdScaling);
}

// Returns the first match in registration order, or nullopt; the overload that takes a placement
// hands back its location even when it does not fit.
std::optional<RelativeBannerAdProvider::AdLocation>
RelativeBannerAdProvider::GetAdLocation(const framework::QuarloGameComponent& component) const
{
    const Orientation wanted = IsPortraitDrawMode(component) ? Orientation::Portrait : Orientation::Landscape;
    for (const auto& placement : GetPlacements()) {
        if (placement.orientation != wanted && placement.orientation != Orientation::Both)
            continue;
        AdLocation location = GetAdLocation(component, placement);
        if (location.match)
            return location;
    }
    return std::nullopt;
}

void RelativeBannerAdProvider::DrawDebugRect(const AdLocation& location, framework::QuarloSpriteBatch& batch,
                                             const framework::GraphicsUtil& util)
{
    // Alpha is halved along with the colour channels, by integer division: 255 becomes 127.
    auto half = [](platform::Color c) { return platform::Color(c.R / 2, c.G / 2, c.B / 2, c.A / 2); };
    util.DrawRectangle(batch, location.container, half(platform::Color::Black()));
    util.DrawRectangle(batch, location.placement.displayRect, half(platform::Color(0, 0, 255)));
    util.DrawRectangle(batch, location.adRect,
                       half(location.match ? platform::Color(0, 255, 0) : platform::Color(255, 0, 0)));
}

void RelativeBannerAdProvider::DrawDebugRects(const framework::QuarloGameComponent& component,
                                              framework::QuarloSpriteBatch& batch,
                                              const framework::GraphicsUtil& util) const
{
    const Orientation wanted = IsPortraitDrawMode(component) ? Orientation::Portrait : Orientation::Landscape;
    // Goes through the per-placement overload so that placements which do not fit are drawn as
    // well.
    for (const auto& placement : GetPlacements())
        if (placement.orientation == wanted || placement.orientation == Orientation::Both)
            DrawDebugRect(GetAdLocation(component, placement), batch, util);
}

} // namespace ads
