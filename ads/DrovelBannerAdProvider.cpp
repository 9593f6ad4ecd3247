/*
 * Places one banner control at a time on an overlay canvas. UpdateBanner claims the work on the
 * game thread and SetupAdvertising queues it through dispatch; the queued job removes the old
 * control, takes the first registered placement that yields a location, and creates and adds the
 * new control. Removal goes through the same dispatch. One lock guards the placements and the
 * external location function, another the control and the two flags that keep a second banner from
 * being started.
 */
#include "ads/DrovelBannerAdProvider.h"

#include <cmath>
#include <exception>

#include "framework/QuarloGameComponent.h"
#include "platform/host/DisplayInfo.h"
#include "platform/system/Log.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/host/UiDispatcher.h"
#include "promo/DrovelLib.h"
#include "promo/ads/DrovelAdControl.h"

namespace ads {

// nearbyint follows the current rounding mode, which by default sends halves to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4.
float RoundHalfToEven(float value) { return std::nearbyint(value); }

namespace {

std::shared_ptr<platform::OverlayControl> MakeBannerControl(DrovelBannerAdProvider& provider,
                                                            const DrovelBannerAdProvider::AdPlacement& placement,
                                                            int left, int top)
{
    auto control = std::make_shared<promo::ads::DrovelAdControl>(&provider);
    control->KorvaneAdUnitId = placement.korvaneAdUnitId;
    control->DrovelAdType = placement.drovelType;
    control->DrovelAppKey = provider.DrovelKey();
    control->Width = placement.controlWidth;
    control->Height = placement.controlHeight;
    control->BannerLoadedFunction = provider.BannerLoadedFunction;
    control->RenderScale = BannerAdProvider::AdUIControlRenderScale;
    control->Top = top;
    control->Left = left;
    return control;
}

} // namespace

// The canvas is a borrowed pointer and may be null, in which case controls are created and tracked
// but not added anywhere.
DrovelBannerAdProvider::DrovelBannerAdProvider(std::string drovelKey, std::type_index componentType,
                                               platform::OverlayCanvas* canvas, Dispatch dispatch)
    : BannerAdProvider(componentType), drovelKey(std::move(drovelKey)), canvas(canvas), dispatch(std::move(dispatch))
{
    // Written with this-> because the parameter of the same name has just been moved from. An
    // empty dispatch is replaced by the main UI dispatcher.
    if (!this->dispatch)
        this->dispatch = [](std::function<void()> job) { platform::UiDispatcher::Main().RunAsync(std::move(job)); };
    // These three hooks can be replaced, and their callers check for an empty one: no
    // CreateControl means no banner, no IsSessionReady counts as not ready, and no DpiScale means
    // a scale of 1.
    CreateControl = MakeBannerControl;
    IsSessionReady = [] { return promo::DrovelLib::IsSessionReady(); };
    // A logical DPI of 96 gives 1 and 144 gives 1.5.
    DpiScale = [] { return platform::LogicalDpi() / 96.0f; };
}

DrovelBannerAdProvider::~DrovelBannerAdProvider() = default;

// Registration order is priority order, since set-up stops at the first placement that yields a
// location.
void DrovelBannerAdProvider::RegisterLandscapeAdPlacement(const AdPlacement& adPlacement)
{
    std::lock_guard lock(placementLock);
    landscapeAdPlacements.push_back(adPlacement);
}

void DrovelBannerAdProvider::RegisterPortraitAdPlacement(const AdPlacement& adPlacement)
{
    std::lock_guard lock(placementLock);
    portraitAdPlacements.push_back(adPlacement);
}

std::vector<DrovelBannerAdProvider::AdPlacement> DrovelBannerAdProvider::GetLandscapePlacements() const
{
    std::lock_guard lock(placementLock);
    return landscapeAdPlacements;
}

std::vector<DrovelBannerAdProvider::AdPlacement> DrovelBannerAdProvider::GetPortraitPlacements() const
{
    std::lock_guard lock(placementLock);
    return portraitAdPlacements;
}

// An index past the end is ignored. A banner already on screen stays where it is; the new
// rectangle counts from the next set-up.
void DrovelBannerAdProvider::SetLandscapeDisplayRect(size_t index, platform::Rectangle rect)
{
    std::lock_guard lock(placementLock);
    if (index < landscapeAdPlacements.size())
        landscapeAdPlacements[index].displayRect = rect;
}

void DrovelBannerAdProvider::SetExternalAdLocationFunction(ExternalAdLocation function)
{
    std::lock_guard lock(placementLock);
    ExternalAdLocationFunction = std::move(function);
}

void DrovelBannerAdProvider::UpdateBanner(framework::QuarloGameComponent& component)
{
    if (!IsSessionReady || !IsSessionReady())
        return;
    {
        std::lock_guard lock(_lockExecuteBannerShow);
        // Testing and claiming happen under one lock, so two calls cannot both queue a set-up. The
        // claim is released by the queued job, or by SetupAdvertising if queuing throws.
        if (adControl || _bExecutingBannerShow || bWaitWithRefresh)
            return;
        _bExecutingBannerShow = true;
    }
    // Called after the lock is released, so a dispatch that runs the job at once can take it
    // again.
    SetupAdvertising(component);
}

void DrovelBannerAdProvider::SetupAdvertising(framework::QuarloGameComponent& component)
{
    framework::QuarloGameComponent* target = &component;
    // Queued work holds the provider weakly: a provider that is gone does nothing.
    std::weak_ptr<BannerAdProvider> weak = weak_from_this();
    try {
        dispatch([this, weak, target] {
            // The strong reference is held until the job ends, so this stays valid throughout it.
            auto alive = weak.lock();
            if (!alive)
                return;
            try {
                SetupAdvertising_UiThread(*target);
            } catch (const std::exception& e) {
                platform::Log::Write(std::string("banner set-up failed: ") + e.what());
            } catch (...) {
                platform::Log::Write("banner set-up failed");
            }
            // Reached after success, after a caught failure and when no placement fitted, so a
            // later UpdateBanner can try again. A new control is stored before this point, which
            // leaves no gap in which a second set-up could start.
            std::lock_guard lock(_lockExecuteBannerShow);
            _bExecutingBannerShow = false;
        });
    } catch (...) {
        // Nothing was queued: nothing is in flight.
        std::lock_guard lock(_lockExecuteBannerShow);
        _bExecutingBannerShow = false;
        throw;
    }
}

void DrovelBannerAdProvider::SetupAdvertising_UiThread(framework::QuarloGameComponent& component)
{
    // The old control goes first, so it stays gone even if no placement below fits.
    RemoveBanner_UiThread();

    std::vector<AdPlacement> placements;
    ExternalAdLocation external;
    {
        // Works on copies, so the external function runs without the lock and may itself register
        // placements.
        std::lock_guard lock(placementLock);
        placements = IsPortraitDrawMode(component) ? portraitAdPlacements : landscapeAdPlacements;
        external = ExternalAdLocationFunction;
    }
    int chosen = -1;
    std::optional<platform::Vector2> location;
    // Ends at the first location found. An external function replaces both built-in methods for
    // every placement.
    for (size_t i = 0; i < placements.size() && !location; ++i) {
        const AdPlacement& placement = placements[i];
        if (external)
            location = external(placement.drovelType, placement.displayRect, placement.useAlternativeAdLocationMethod);
        else if (placement.useAlternativeAdLocationMethod)
            location = GetAdLocationAlternative(component, placement);
        else
            location = GetAdLocation(component, placement);
        if (location)
            chosen = static_cast<int>(i);
    }
    if (!location)
        return;
    // The index refers to the list of the orientation in use, so the same number can mean a
    // portrait or a landscape placement. It is reported before the control exists, even if
    // creation then yields none.
    if (ReportBackPlacementFunction)
        ReportBackPlacementFunction(chosen);

    const int left = static_cast<int>(RoundHalfToEven(location->X));
    const int top = static_cast<int>(RoundHalfToEven(location->Y));
    auto control = CreateControl ? CreateControl(*this, placements[static_cast<size_t>(chosen)], left, top) : nullptr;
    if (!control)
        return;
    {
        std::lock_guard lock(_lockExecuteBannerShow);
        adControl = control;
    }
    if (canvas)
        canvas->Add(control);
}

void DrovelBannerAdProvider::RemoveBanner()
{
    std::weak_ptr<BannerAdProvider> weak = weak_from_this();
    // Returns once the removal is queued, so unless dispatch runs jobs at once the banner may
    // still be visible afterwards.
    dispatch([this, weak] {
        auto alive = weak.lock();
        if (!alive)
            return;
        try {
            RemoveBanner_UiThread();
        } catch (const std::exception& e) {
            platform::Log::Write(std::string("banner removal failed: ") + e.what());
        }
    });
}

void DrovelBannerAdProvider::RemoveBanner_UiThread()
{
    std::shared_ptr<platform::OverlayControl> old;
    {
        // Takes the control out under the lock and calls the canvas outside it. The local pointer
        // keeps the control alive until the canvas has let go of it, and without a control this
        // does nothing.
        std::lock_guard lock(_lockExecuteBannerShow);
        old = std::move(adControl);
        adControl = nullptr;
    }
    if (old && canvas)
        canvas->Remove(old.get());
}

void DrovelBannerAdProvider::SetWaitWithRefresh(bool wait)
{
    // Blocks new set-ups only; a control already placed stays.
    std::lock_guard lock(_lockExecuteBannerShow);
    bWaitWithRefresh = wait;
}

bool DrovelBannerAdProvider::WaitWithRefresh() const
{
    std::lock_guard lock(_lockExecuteBannerShow);
    return bWaitWithRefresh;
}

bool DrovelBannerAdProvider::IsExecutingBannerShow() const
{
    std::lock_guard lock(_lockExecuteBannerShow);
    return _bExecutingBannerShow;
}

std::shared_ptr<platform::OverlayControl> DrovelBannerAdProvider::AdControl() const
{
    std::lock_guard lock(_lockExecuteBannerShow);
    return adControl;
}

float DrovelBannerAdProvider::GetDPIScale() const { return DpiScale ? DpiScale() : 1.0f; }

// Scales the rectangle to pixels, requires the control to fit and divides the position by the DPI
// scale. With a draw scale of 1.5, a DPI scale of 1.25 and a rectangle at 100,40 sized 800 by 100,
// a 728 by 90 control needs 910 by 112.5 pixels and has 1200 by 150, so the result is 120,48. No
// rounding happens here; the caller does it.
std::optional<platform::Vector2> DrovelBannerAdProvider::GetAdLocation(const framework::QuarloGameComponent& component,
                                                                       const AdPlacement& placement) const
{
    if (!component.DrawMode)
        return std::nullopt;
    const float s = GetDPIScale();
    // Written as a negated comparison so that NaN is refused as well as zero and negative scales.
    if (!(s > 0))
        return std::nullopt;
    const platform::Vector2 scale = component.DrawMode->Scale;
    const platform::Rectangle& r = placement.displayRect;
    if (r.Width * scale.X < placement.controlWidth * s || r.Height * scale.Y < placement.controlHeight * s)
        return std::nullopt;
    // The letterbox offset is left out, as hosts of this method expect.
    return platform::Vector2{r.X * scale.X / s, r.Y * scale.Y / s};
}

std::optional<platform::Vector2>
DrovelBannerAdProvider::GetAdLocationAlternative(const framework::QuarloGameComponent& component,
                                                 const AdPlacement& placement) const
{
    if (!component.DrawMode)
        return std::nullopt;
    const float s = GetDPIScale();
    const platform::Vector2 scale = component.DrawMode->Scale;
    const platform::Vector2 translate = component.DrawMode->Translate;
    if (!(s > 0) || !(scale.X > 0) || !(scale.Y > 0))
        return std::nullopt;
    const platform::Rectangle& r = placement.displayRect;
    // Takes the offset out in draw units, truncates to a whole unit, then scales and adds it back.
    // For X 100, scale 1.5 and offset 31 this gives 79 and then 149.5, where plain scaling gives
    // 150.
    const int ax = static_cast<int>(r.X - translate.X / scale.X);
    const int ay = static_cast<int>(r.Y - translate.Y / scale.Y);
    const float tx = ax * scale.X + translate.X;
    const float ty = ay * scale.Y + translate.Y;
    // The size is rounded to whole pixels before the test, unlike in GetAdLocation: 909.6 counts
    // as 910, so a control 728 wide at DPI scale 1.25 fits here and is refused there.
    const int w = static_cast<int>(r.Width * scale.X + 0.5f);
    const int h = static_cast<int>(r.Height * scale.Y + 0.5f);
    if (w < placement.controlWidth * s || h < placement.controlHeight * s)
        return std::nullopt;
    const int px = static_cast<int>(tx + 0.5f);
    const int py = static_cast<int>(ty + 0.5f);
    // Continuing the example, 149.5 becomes pixel 150 and, at a DPI scale of 1.25, position 120.
    // The result is already whole, so the caller's rounding does not change it.
    return platform::Vector2{RoundHalfToEven(px * (1 / s)), RoundHalfToEven(py * (1 / s))};
}

} // namespace ads
