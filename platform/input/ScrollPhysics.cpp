/*
 * Keeps one scroll offset: Press and Drag move it and filter a velocity, Step applies that
 * velocity once released, and the bar methods only read it.
 */
#include "platform/input/ScrollPhysics.h"

#include <algorithm>

namespace platform {

void ScrollPhysics::Press()
{
    Dragging = true;
    Moved = 0;
    Velocity = 0;
}

void ScrollPhysics::Drag(float d, double t)
{
    if (t > 0)
        Velocity += VELOCITY_FILTER * (float(d / t) - Velocity);
    Offset += d;
    Moved += d;
}

void ScrollPhysics::Step(double t)
{
    if (t <= 0) {
        Offset = std::clamp(Offset, MIN_SCROLL, MaxOffset - MIN_SCROLL);
        return;
    }
    if (!Dragging) {
        Offset += float(t * Velocity);
        Velocity *= SCROLL_VEL_DECAY;
    }
    Offset = std::clamp(Offset, MIN_SCROLL, MaxOffset - MIN_SCROLL);
    // Dividing by t makes the next coasting frame of equal length undo a quarter of the overshoot:
    // at -40 with t = 1, velocity 10 gives -30.
    if (Offset < 0)
        Velocity = float(-SCROLL_SPRING * Offset / t);
    else if (Offset > MaxOffset)
        Velocity = float(-SCROLL_SPRING * (Offset - MaxOffset) / t);
}

void ScrollPhysics::Reset()
{
    Offset = 0;
    Velocity = 0;
    Moved = 0;
    Dragging = false;
}

float ScrollPhysics::BarLength(float extent) const
{
    // An area shorter than the bar's margins has no bar.
    return std::max(0.0f, extent - 120) * std::clamp(extent / (MaxOffset + extent), 0.2f, 1.0f);
}

float ScrollPhysics::BarPosition() const
{
    // The lower bound of 1 keeps the division valid when MaxOffset is 0.
    return std::clamp(Offset, 0.0f, std::max(0.0f, MaxOffset)) / std::max(1.0f, MaxOffset);
}

} // namespace platform
