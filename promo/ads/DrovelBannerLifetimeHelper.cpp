/*
 * Keeps the state that the controls of one banner provider share: the list of loaded controls, the
 * last placement and the one kit banner. Controls enter and leave the list through Add and Remove,
 * and BannerTransformInfo reads its count to decide whether its numbers still mean anything. The
 * list and the kit pointer each have a lock of their own; the placement numbers have none.
 */
#include "promo/ads/DrovelBannerLifetimeHelper.h"

#include <algorithm>

#include "promo/ads/DrovelAdControl.h"

namespace promo::ads {

void DrovelBannerLifetimeHelper::Add(DrovelAdControl* control)
{
    std::lock_guard guard(_lock);
    // A control added twice is kept once, so the count stays true and IsThisTheOnlyActiveControl
    // still works.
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

void DrovelBannerLifetimeHelper::RemoveKorvaneControlFromActiveClasses(const DrovelAdControl* keep,
                                                                       const platform::OverlayControl* kit)
{
    // UI thread: the loaded controls are alive while they are on the canvas.
    std::lock_guard guard(_lock);
    // _lock is held during these calls and is not recursive, so RemoveMainCanvasChild must not
    // call back into this helper.
    for (auto* control : _loadedControls)
        if (control != keep)
            control->RemoveMainCanvasChild(kit);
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

std::shared_ptr<platform::KorvaneBannerControl> DrovelAdControlPerBannerAdProviderInstanceData::Kit() const
{
    // The returned copy keeps the kit alive for the caller even if SetKit replaces it right after.
    std::lock_guard guard(kitLock);
    return korvaneBannerControl;
}

void DrovelAdControlPerBannerAdProviderInstanceData::SetKit(
    std::shared_ptr<platform::KorvaneBannerControl> kit)
{
    std::lock_guard guard(kitLock);
    korvaneBannerControl = std::move(kit);
}

} // namespace promo::ads
