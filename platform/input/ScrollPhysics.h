#pragma once

namespace platform {

// A scroll offset moved by drags and the wheel that coasts on with decaying
// velocity after release and springs back when pulled beyond either end.
// Offsets are in the caller's units; 0 is the start, MaxOffset the end.
// Velocities are per unit of the frame times given, which may be any unit as
// long as it is always the same one.
class ScrollPhysics {
public:
    static constexpr float SCROLL_SPRING = 0.25f;    // share of an overshoot removed per frame
    static constexpr float SCROLL_VEL_DECAY = 0.95f; // per frame while coasting
    static constexpr float VELOCITY_FILTER = 0.5f;   // weight of the newest drag velocity
    static constexpr float MIN_SCROLL = -100;        // how far the offset may overshoot either end

    float Offset = 0;
    float MaxOffset = 0;
    float Velocity = 0;
    float Moved = 0; // signed distance dragged since the last press
    bool Dragging = false;

    void Press();
    // d: distance the content moves this frame (positive toward the end).
    void Drag(float d, double t);
    void Release() { Dragging = false; }
    void Wheel(float delta) { Offset -= delta; }
    // Coasting, limits and spring for a frame of length t. A frame of zero
    // length changes no velocity.
    void Step(double t);
    void Reset();

    // Bar length for a view of `extent` units along the axis.
    float BarLength(float extent) const;
    // 0 at the start, 1 at the end.
    float BarPosition() const;
};

} // namespace platform
