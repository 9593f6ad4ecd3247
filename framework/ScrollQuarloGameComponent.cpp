/*
 * Turns touches that begin inside a registered rectangle, and mouse wheel movement, into a scroll
 * offset and the rectangle of a scroll bar. Each update takes the touches first, then the wheel,
 * then the physics step, and only then works out the bar length that drawing reads later. One
 * finger at a time owns the drag and is known by its touch id, with -1 for none.
 */
#include "framework/ScrollQuarloGameComponent.h"

#include "framework/GraphicsUtil.h"
#include "framework/QuarloGame.h"

namespace framework {

using platform::TouchLocationState;

ScrollQuarloGameComponent::ScrollQuarloGameComponent(QuarloGame& game) : QuarloGameComponent(game) {}

void ScrollQuarloGameComponent::RegisterScrollRect(platform::Rectangle rect, bool isVertical)
{
    scrollerRect = rect;
    isVerticalScroll = isVertical;
}

void ScrollQuarloGameComponent::SetMaxScrollOffset(int maxScrollOffset)
{
    scroll.MaxOffset = float(maxScrollOffset);
}

void ScrollQuarloGameComponent::OnVisibleChanged()
{
    QuarloGameComponent::OnVisibleChanged();
    // A screen shown again starts at the top.
    scroll.Velocity = 0;
    scroll.Offset = 0;
    // A finger held since before the change no longer matches, so its further moves scroll nothing
    // until a new press.
    scrollTouchId = -1;
}

void ScrollQuarloGameComponent::Update(const platform::GameTime& gameTime)
{
    UpdateScroll(GetTrueTouchState(), game.GetScrollWheelDelta(), gameTime.ElapsedGameTime.TotalSeconds());
    QuarloGameComponent::Update(gameTime);
}

void ScrollQuarloGameComponent::UpdateScroll(const platform::TouchCollection& touches, int wheelDelta,
                                             double t)
{
    // Ends a drag even when no Released entry was seen for its finger.
    if (touches.empty()) {
        scroll.Release();
        scrollTouchId = -1;
    }
    for (const auto& touch : touches) {
        switch (touch.State) {
        case TouchLocationState::Pressed: {
            int x = int(touch.Position.X);
            int y = int(touch.Position.Y);
            // The right and bottom edges are outside: with X 100 and Width 50, x 149 counts and
            // 150 does not. A second finger pressed inside takes the drag over.
            if (x >= scrollerRect.X && x < scrollerRect.X + scrollerRect.Width && y >= scrollerRect.Y &&
                y < scrollerRect.Y + scrollerRect.Height) {
                scrollTouchId = touch.Id;
                scroll.Press();
                scrollLastTouchPos = touch.Position;
            }
            break;
        }
        case TouchLocationState::Moved:
            if (scroll.Dragging && touch.Id == scrollTouchId) {
                // Moving the finger up or left moves toward the end.
                float d = isVerticalScroll ? scrollLastTouchPos.Y - touch.Position.Y
                                           : scrollLastTouchPos.X - touch.Position.X;
                scroll.Drag(d, t);
                // Drag gets the distance since the previous move, so without this line earlier
                // movement would be counted again.
                scrollLastTouchPos = touch.Position;
            }
            break;
        case TouchLocationState::Released:
            if (touch.Id == scrollTouchId) {
                scroll.Release();
                scrollTouchId = -1;
            }
            break;
        default:
            break;
        }
    }
    scroll.Wheel(float(wheelDelta));
    // Runs without touches too, so the content can go on coasting after the finger is lifted.
    updateScrollInfo(t);
}

void ScrollQuarloGameComponent::updateScrollInfo(double t)
{
    scroll.Step(t);
    float extent = float(isVerticalScroll ? scrollerRect.Height : scrollerRect.Width);
    scrollBarDrawIndex = scroll.BarLength(extent);
}

platform::Rectangle ScrollQuarloGameComponent::ScrollBarRect() const
{
    auto round = [](double v) { return int(v + 0.5); };
    const float length = scrollBarDrawIndex;
    const float p = scroll.BarPosition();
    const auto& r = scrollerRect;
    // The bar keeps 10 units from each end: with Height 400 and length 100 its top goes from Y +
    // 10 at p 0 to Y + 290 at p 1.
    if (isVerticalScroll)
        return {round(r.X + r.Width - 20.0), round(r.Y + 10 + (r.Height - length - 20) * p),
                round(SCROLL_BAR_WIDTH), round(length)};
    // The horizontal bar keeps 60 units from each end instead.
    return {round(r.X + 60 + (r.Width - length - 120) * p), round(r.Y + r.Height - 20.0), round(length),
            round(SCROLL_BAR_WIDTH)};
}

void ScrollQuarloGameComponent::DrawScrollBar(platform::Color color)
{
    if (batch && game.Util)
        game.Util->DrawRectangle(*batch, ScrollBarRect(), color);
}

} // namespace framework
