/*
 * Follows each pointer's stroke from press to release and queues a flick when it ends far and fast
 * enough. Feed sorts the frame's touches and the left mouse button into Track, which collects
 * timed samples, and Release, which takes the stroke out and measures it. Feed must see the frames
 * in order, as it works out mouse edges from the frame before.
 */
#include "platform/input/FlickRecognizer.h"

#include <cmath>

namespace platform {

void FlickRecognizer::Feed(const InputSnapshot& input, TimeSpan now)
{
    const double t = now.TotalSeconds();
    for (const TouchLocation& touch : input.Touches) {
        switch (touch.State) {
        case TouchLocationState::Pressed:
            strokes.erase(touch.Id);
            Track(touch.Id, touch.Position, t);
            break;
        case TouchLocationState::Moved:
            Track(touch.Id, touch.Position, t);
            break;
        case TouchLocationState::Released:
            if (touch.Cancelled)
                strokes.erase(touch.Id);
            else
                Release(touch.Id, touch.Position, t);
            break;
        default:
            break;
        }
    }
    const bool mouseDown = input.Mouse.LeftButton == ButtonState::Pressed;
    const Vector2 mouse(float(input.Mouse.X), float(input.Mouse.Y));
    if (!EnableMouseGestures) {
        strokes.erase(MOUSE_POINTER_ID);
    } else if (mouseDown) {
        if (!mouseWasDown)
            strokes.erase(MOUSE_POINTER_ID);
        Track(MOUSE_POINTER_ID, mouse, t);
    } else if (mouseWasDown && input.Mouse.LeftCancelled) {
        strokes.erase(MOUSE_POINTER_ID);
    } else if (mouseWasDown) {
        Release(MOUSE_POINTER_ID, mouse, t);
    }
    // Updated even while mouse gestures are off, so the press and release edges are right when
    // they are switched on.
    mouseWasDown = mouseDown;
}

void FlickRecognizer::Track(int id, Vector2 position, double time)
{
    auto [it, fresh] = strokes.try_emplace(id);
    Stroke& s = it->second;
    if (fresh)
        s.Start = position;
    s.Recent.push_back({time, position});
    // Keep one sample older than the window so the window is always spanned.
    while (s.Recent.size() > 2 && time - s.Recent[1].Time >= VELOCITY_WINDOW_SECONDS)
        s.Recent.pop_front();
}

void FlickRecognizer::Release(int id, Vector2 position, double time)
{
    auto it = strokes.find(id);
    if (it == strokes.end())
        return;
    Stroke s = std::move(it->second);
    // Taken out before the checks below, so a stroke that gives no flick leaves nothing behind.
    strokes.erase(it);
    if (!(EnabledGestures & GestureFlick) || s.Recent.empty())
        return;
    // A release reported where the last move left the pointer ends the stroke
    // at that move: the frame's delay in seeing the release is not a stop.
    Sample end{time, position};
    if (s.Recent.back().Position == position)
        end = s.Recent.back();
    const Sample& from = s.Recent.front();
    const double dt = end.Time - from.Time;
    // A tap with one sample, released where it was pressed, spans no time and ends here.
    if (dt <= 0)
        return;
    // Measured straight from the start, so a stroke that comes back to it gives no flick.
    const Vector2 travelled = position - s.Start;
    if (std::hypot(travelled.X, travelled.Y) < MIN_FLICK_DISTANCE)
        return;
    // From x 100 to 160 in 0.1 s gives 600 pixels per second, above the 300 needed.
    const Vector2 velocity((end.Position.X - from.Position.X) / float(dt),
                           (end.Position.Y - from.Position.Y) / float(dt));
    if (!std::isfinite(velocity.X) || !std::isfinite(velocity.Y) ||
        std::hypot(velocity.X, velocity.Y) < MIN_FLICK_SPEED)
        return;
    queue.push_back({GestureFlick, position, velocity});
}

GestureSample FlickRecognizer::ReadGesture()
{
    if (queue.empty())
        return {};
    GestureSample g = queue.front();
    queue.pop_front();
    return g;
}

void FlickRecognizer::Clear()
{
    queue.clear();
    strokes.clear();
}

} // namespace platform
