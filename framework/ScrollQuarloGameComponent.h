#pragma once
#include "framework/QuarloGameComponent.h"
#include "platform/input/ScrollPhysics.h"

namespace framework {

// A screen component whose content is longer than one view: drags inside the
// scroll area and the mouse wheel move an offset that coasts, springs back at
// either end and shows a thin bar. The screen draws its content shifted by
// GetScrollOffset().
class ScrollQuarloGameComponent : public QuarloGameComponent {
public:
    static constexpr float SCROLL_BAR_WIDTH = 10;

    explicit ScrollQuarloGameComponent(QuarloGame& game);

    void RegisterScrollRect(platform::Rectangle rect, bool isVertical);
    void SetMaxScrollOffset(int maxScrollOffset);
    float GetScrollOffset() const { return scroll.Offset; }

    void OnVisibleChanged() override;
    void Update(const platform::GameTime& gameTime) override;
    // The screen calls it from its Draw.
    void DrawScrollBar(platform::Color color);

    // The drag and wheel step of Update with its input given; t in seconds.
    void UpdateScroll(const platform::TouchCollection& touches, int wheelDelta, double t);
    void updateScrollInfo(double t);
    // The bar's rectangle in design coordinates.
    platform::Rectangle ScrollBarRect() const;

    float ScrollVelocity() const { return scroll.Velocity; }
    float ScrollMoved() const { return scroll.Moved; }
    bool IsScrolling() const { return scroll.Dragging; }
    float ScrollBarLength() const { return scrollBarDrawIndex; }

protected:
    platform::Rectangle scrollerRect;
    int scrollTouchId = -1;
    platform::Vector2 scrollLastTouchPos;
    bool isVerticalScroll = false;
    platform::ScrollPhysics scroll;
    float scrollBarDrawIndex = 0;
};

} // namespace framework
