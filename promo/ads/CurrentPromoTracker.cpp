/*
 * Steers an endless carousel by moving entries instead of wrapping the position. A turn places the
 * neighbour beside the current entry, makes it current and takes its coordinate as the target,
 * which Update then approaches frame by frame. The list belongs to the caller and is passed to
 * each call that needs it, so returned entry pointers are valid only while the list keeps them.
 */
#include "promo/ads/CurrentPromoTracker.h"

#include <algorithm>
#include <cmath>

namespace promo::ads {

void CurrentPromoTracker::Update(const platform::GameTime& gameTime)
{
    const float dt = float(gameTime.ElapsedGameTime.TotalSeconds());
    const float d = _targetXPosition - CurrentAnimationXPosition;
    // Within 3 pixels the position snaps to the target, which ends the easing.
    if (std::fabs(d) < 3.0f) {
        CurrentAnimationXPosition = _targetXPosition;
        return;
    }
    // Blends two speeds by distance: a capped one from 500 pixels outwards and one twice as fast,
    // uncapped, within 100. For d = 300 and dt = 0.02, a is 30, b is 60 and t is 0.5, so the step
    // is 45.
    const float a = std::clamp(d * dt * 5.0f, -60.0f, 60.0f);
    const float t = std::clamp((500.0f - std::fabs(d)) / 400.0f, 0.0f, 1.0f);
    const float b = d * dt * 10.0f;
    float step = (1.0f - t) * a + t * b;
    // At least a pixel an update, towards the target: with no elapsed time
    // (or a tiny one) the carousel still comes to rest.
    if (!(std::fabs(step) >= 1.0f))
        step = d < 0 ? -1.0f : 1.0f;
    // A long frame (ten times the distance per second over 0.2 s) would carry
    // the carousel past its target and set it swinging; stop at the target.
    if (std::fabs(step) > std::fabs(d))
        step = d;
    CurrentAnimationXPosition += step;
}

// Wraps to the opposite end, not by remainder: with five entries -1 becomes 4, while 5 and 9 both
// become 0. In an empty list the index stays outside the list, and GetPromoByIndex answers null.
bool CurrentPromoTracker::ComputeSafeWrappedPromoIndex(const UIPromoList& promos)
{
    const int count = int(promos.size());
    if (CurrentPromoIndex < 0) {
        CurrentPromoIndex = count - 1;
        return true;
    }
    if (CurrentPromoIndex >= count) {
        CurrentPromoIndex = 0;
        return true;
    }
    return false;
}

UIPromo* CurrentPromoTracker::GetPromoByIndex(const UIPromoList& promos, int index)
{
    if (index < 0 || index >= int(promos.size()))
        return nullptr;
    return promos[size_t(index)].get();
}

UIPromo* CurrentPromoTracker::GetCurrentPromo(const UIPromoList& promos) const
{
    return GetPromoByIndex(promos, CurrentPromoIndex);
}

void CurrentPromoTracker::SetCurrentPromo(const UIPromoList& promos, int index, bool force)
{
    CurrentPromoIndex = index;
    ComputeSafeWrappedPromoIndex(promos);
    UIPromo* entry = GetPromoByIndex(promos, CurrentPromoIndex);
    // With no entry the target stays as it was and the callback is not run.
    if (!entry)
        return;
    _targetXPosition = entry->XPositionForAnimation;
    if (force)
        CurrentAnimationXPosition = _targetXPosition;
    if (OnPromoBecameCurrent)
        OnPromoBecameCurrent(*entry);
}

void CurrentPromoTracker::CycleAndModifyPromoXPositionsIfNeeded(const UIPromoList& promos, UIPromo* current,
                                                                bool next)
{
    if (promos.size() < 2 || !current)
        return;
    // Going on moves the position down, going back moves it up: with a width of 505 and the
    // current entry at 0, the next one goes to -505 and the previous one to 505. With two entries
    // the same neighbour serves both sides, so it must be placed anew at each turn.
    if (next && current->NextPromo && current->NextPromo != current)
        current->NextPromo->XPositionForAnimation = current->XPositionForAnimation - _crossPromoImageWidthInPixels;
    if (!next && current->PrevPromo && current->PrevPromo != current)
        current->PrevPromo->XPositionForAnimation = current->XPositionForAnimation + _crossPromoImageWidthInPixels;
}

void CurrentPromoTracker::GoToNextPromoAndCycleIfNeeded(const UIPromoList& promos, bool next)
{
    if (std::fabs(CurrentAnimationXPosition - _targetXPosition) > MAX_DISTANCE_TO_ACCEPT_TURN)
        return;
    // Taken before the index changes, since the neighbour is placed relative to the entry being
    // left. Placing must also come before SetCurrentPromo, which reads the new coordinate as the
    // target.
    UIPromo* current = GetCurrentPromo(promos);
    CurrentPromoIndex += next ? 1 : -1;
    ComputeSafeWrappedPromoIndex(promos);
    CycleAndModifyPromoXPositionsIfNeeded(promos, current, next);
    SetCurrentPromo(promos, CurrentPromoIndex, false);
}

SelectionState CurrentPromoTracker::GetSelectionState(const UIPromoList& promos) const
{
    if (promos.empty())
        return {0, 0};
    const int count = int(promos.size());
    // An index past the end of the list is reported as 0 without being corrected, as this method
    // is const.
    return {CurrentPromoIndex >= count ? 0 : CurrentPromoIndex, count};
}

} // namespace promo::ads
