#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/host/Game.h"
#include "promo/ads/UIPromo.h"

namespace promo::ads {

using UIPromoList = std::vector<std::unique_ptr<UIPromo>>;

struct SelectionState {
    int currentSelectedIndex = 0;
    int numItems = 0;
};

// The carousel's position: the current entry, where the carousel is heading
// (the current entry's coordinate) and where it is drawn now, eased towards
// the target every update. The ring of entries turns endlessly both ways.
class CurrentPromoTracker {
public:
    // A turn is refused while the carousel is further than this from rest.
    static constexpr float MAX_DISTANCE_TO_ACCEPT_TURN = 150.0f;

    explicit CurrentPromoTracker(float crossPromoImageWidthInPixels)
        : _crossPromoImageWidthInPixels(crossPromoImageWidthInPixels)
    {
    }

    void Update(const platform::GameTime& gameTime);
    // Index wrapped into the list; force jumps the drawn position to the target.
    void SetCurrentPromo(const UIPromoList& promos, int index, bool forceJumpToPositionWithoutAnimation);
    void GoToNextPromoAndCycleIfNeeded(const UIPromoList& promos, bool next);
    static UIPromo* GetPromoByIndex(const UIPromoList& promos, int index);
    UIPromo* GetCurrentPromo(const UIPromoList& promos) const;
    SelectionState GetSelectionState(const UIPromoList& promos) const;
    // Wraps CurrentPromoIndex into the list; true when it had to.
    bool ComputeSafeWrappedPromoIndex(const UIPromoList& promos);
    // Moves the neighbour being turned to next to the current entry.
    void CycleAndModifyPromoXPositionsIfNeeded(const UIPromoList& promos, UIPromo* currentPromo, bool next);

    float CrossPromoImageWidth() const { return _crossPromoImageWidthInPixels; }
    float TargetXPosition() const { return _targetXPosition; }

    int CurrentPromoIndex = -1;
    float CurrentAnimationXPosition = 0;
    // Called each time an entry becomes current (views and analytics).
    std::function<void(UIPromo&)> OnPromoBecameCurrent;

private:
    float _targetXPosition = 0;
    float _crossPromoImageWidthInPixels;
};

} // namespace promo::ads
