#pragma once
#include <deque>
#include <map>

#include "platform/input/Input.h"
#include "platform/system/Math.h"

namespace platform {

// Gesture flags a screen can enable; only flicks are recognised.
enum GestureType : int {
    GestureNone = 0,
    GestureFlick = 4,
};

struct GestureSample {
    GestureType Type = GestureNone;
    Vector2 Position; // window pixels, where the stroke ended
    Vector2 Delta;    // release velocity, window pixels per second
};

// Turns touch strokes (and, when asked, left-mouse drags) into flick
// gestures: a stroke released while still moving fast gives one flick whose
// delta is the velocity over the last moments of the stroke; a cancelled one
// gives none. Fed once per frame with the frame's input; screens read the queue.
class FlickRecognizer {
public:
    // Below this release speed a stroke is a drag or a tap, not a flick.
    static constexpr float MIN_FLICK_SPEED = 300.0f;
    // A stroke must travel this far in all to count at all.
    static constexpr float MIN_FLICK_DISTANCE = 20.0f;
    // The velocity is measured over this last part of the stroke.
    static constexpr double VELOCITY_WINDOW_SECONDS = 0.1;
    static constexpr int MOUSE_POINTER_ID = -1;

    int EnabledGestures = GestureNone;
    bool EnableMouseGestures = false;

    // `now` is the frame's total time; positions are window pixels.
    void Feed(const InputSnapshot& input, TimeSpan now);
    bool IsGestureAvailable() const { return !queue.empty(); }
    // The oldest queued gesture; a None sample when the queue is empty.
    GestureSample ReadGesture();
    // Drops the queued gestures and the strokes in progress.
    void Clear();

private:
    struct Sample {
        double Time;
        Vector2 Position;
    };
    struct Stroke {
        Vector2 Start;
        std::deque<Sample> Recent;
    };
    void Track(int id, Vector2 position, double time);
    void Release(int id, Vector2 position, double time);

    std::map<int, Stroke> strokes;
    std::deque<GestureSample> queue;
    bool mouseWasDown = false;
};

} // namespace platform
