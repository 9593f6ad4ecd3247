/*
 * Feeds FlickRecognizer hand-built input snapshots, one a frame, and checks which flicks come out
 * and how fast they are. The timestamps are milliseconds that the tests advance themselves, so the
 * expected speeds follow from pixels per frame. Stroke plays a whole press, drag and release by
 * touch or mouse; tests that need uneven speed or an interruption feed single snapshots instead.
 * Flicks must be enabled before the stroke, and mouse strokes need their own switch as well.
 * Results wait in a queue until ReadGesture or Clear removes them.
 */
#include <gtest/gtest.h>

#include "platform/input/FlickRecognizer.h"

using namespace platform;

namespace {

// One finger in one frame. The default id is the same in each call, so successive snapshots
// describe the same finger.
InputSnapshot Touch(TouchLocationState state, float x, float y, int id = 1)
{
    InputSnapshot in;
    TouchLocation t;
    t.Id = id;
    t.State = state;
    t.Position = {x, y};
    in.Touches.push_back(t);
    return in;
}

// Carries only whether the button is down, not a press or move state as a touch does. The
// recognizer has to find the start and end of a drag by comparing frames.
InputSnapshot Mouse(bool down, int x, int y)
{
    InputSnapshot in;
    in.Mouse.X = x;
    in.Mouse.Y = y;
    in.Mouse.LeftButton = down ? ButtonState::Pressed : ButtonState::Released;
    return in;
}

// A stroke from x0 to x1 at y 300 over `frames` frames of `ms`, then released
// (by a focus loss when cancelled).
void Stroke(FlickRecognizer& r, double& t, float x0, float x1, int frames, double ms, bool mouse,
            bool cancelled = false)
{
    // The loop includes `frames` itself, so it feeds frames + 1 positions: the press at x0 and the
    // last move exactly at x1. 600 to 300 over 15 frames is 20 px a step.
    for (int i = 0; i <= frames; ++i) {
        const float x = x0 + (x1 - x0) * float(i) / float(frames);
        const auto state = i == 0 ? TouchLocationState::Pressed : TouchLocationState::Moved;
        r.Feed(mouse ? Mouse(true, int(x), 300) : Touch(state, x, 300), TimeSpan::FromMilliseconds(t));
        t += ms;
    }
    // The release repeats x1 one frame after the last move. The speeds the tests expect hold only
    // if that still frame does not slow the result.
    InputSnapshot up = mouse ? Mouse(false, int(x1), 300) : Touch(TouchLocationState::Released, x1, 300);
    if (cancelled) {
        // Only the kind of input in use is marked cancelled; a mouse snapshot has no touches, so
        // the loop below does nothing for it.
        up.Mouse.LeftCancelled = mouse;
        for (auto& touch : up.Touches)
            touch.Cancelled = true;
    }
    r.Feed(up, TimeSpan::FromMilliseconds(t));
    // The caller's t moves on too, so a second stroke on the same recognizer starts later than the
    // first ended.
    t += ms;
}

TEST(FlickRecognizer, ReleaseVelocityOfStrokesInWindowPixelsPerSecond)
{
    struct Case {
        const char* Name;
        float From, To;
        int Frames;
        bool Mouse;
        bool Flick;
        float VelocityX; // window px/s, when a flick
    };
    // 40 ms frames: 20 px a frame is 500 px/s.
    const Case cases[] = {
        {"fast touch to the left", 600, 300, 15, false, true, -500},
        {"fast mouse drag to the right", 100, 400, 15, true, true, 500},
        {"slow drag", 100, 160, 15, false, false, 0},
        {"tap", 200, 200, 1, false, false, 0},
        {"short jab", 200, 210, 1, true, false, 0},
    };
    // The slow drag moves 4 px a frame, 100 px/s. The jab reaches 250 px/s but covers only 10 px.
    // Neither may count as a flick.
    for (const Case& c : cases) {
        FlickRecognizer r;
        r.EnabledGestures = GestureFlick;
        r.EnableMouseGestures = true;
        double t = 1000;
        Stroke(r, t, c.From, c.To, c.Frames, 40, c.Mouse);
        ASSERT_EQ(r.IsGestureAvailable(), c.Flick) << c.Name;
        if (!c.Flick)
            continue;
        GestureSample g = r.ReadGesture();
        EXPECT_EQ(g.Type, GestureFlick) << c.Name;
        EXPECT_NEAR(g.Delta.X, c.VelocityX, 1.0f) << c.Name;
        EXPECT_NEAR(g.Delta.Y, 0, 1e-3) << c.Name;
        // One stroke queues one gesture, and reading takes it out. Reading an empty queue gives
        // GestureNone instead of failing.
        EXPECT_FALSE(r.IsGestureAvailable()) << c.Name;
        EXPECT_EQ(r.ReadGesture().Type, GestureNone) << c.Name;
    }
}

// A fast stroke that a focus loss ends is no flick; the next one is.
TEST(FlickRecognizer, AStrokeCancelledByAFocusLossIsNoFlick)
{
    for (const bool mouse : {false, true}) {
        SCOPED_TRACE(mouse ? "mouse" : "touch");
        FlickRecognizer r;
        r.EnabledGestures = GestureFlick;
        r.EnableMouseGestures = true;
        double t = 1000;
        Stroke(r, t, 600, 300, 15, 40, mouse, true);
        EXPECT_FALSE(r.IsGestureAvailable());
        // The same stroke without the cancel must count on the same recognizer, so a cancelled
        // stroke may leave nothing behind that blocks the next.
        Stroke(r, t, 600, 300, 15, 40, mouse);
        EXPECT_TRUE(r.IsGestureAvailable());
    }
}

TEST(FlickRecognizer, OnlyEnabledGesturesAndMouseWhenAskedAndClearEmptiesEverything)
{
    double t = 0;
    FlickRecognizer off;
    off.EnableMouseGestures = true;
    // 50 px a frame is 1250 px/s, well above the 500 px/s that counts as a flick elsewhere, so
    // only the settings can hold these strokes back.
    Stroke(off, t, 600, 100, 10, 40, false);
    EXPECT_FALSE(off.IsGestureAvailable()) << "flicks were not enabled";

    FlickRecognizer noMouse;
    noMouse.EnabledGestures = GestureFlick;
    Stroke(noMouse, t, 600, 100, 10, 40, true);
    EXPECT_FALSE(noMouse.IsGestureAvailable()) << "mouse gestures were off";

    FlickRecognizer r;
    r.EnabledGestures = GestureFlick;
    r.EnableMouseGestures = true;
    // Both strokes are left unread, so Clear has something in the queue to remove.
    Stroke(r, t, 600, 100, 10, 40, false);
    Stroke(r, t, 100, 600, 10, 40, true);
    ASSERT_TRUE(r.IsGestureAvailable());
    r.Clear();
    EXPECT_FALSE(r.IsGestureAvailable());

    // A stroke under way when the queue is cleared gives no flick on release.
    r.Feed(Touch(TouchLocationState::Pressed, 600, 300), TimeSpan::FromMilliseconds(t));
    // 100 px in 40 ms is 2500 px/s, and the release goes on at that speed. A Clear that emptied
    // the queue but kept the stroke would let a flick through.
    r.Feed(Touch(TouchLocationState::Moved, 500, 300), TimeSpan::FromMilliseconds(t + 40));
    r.Clear();
    r.Feed(Touch(TouchLocationState::Released, 400, 300), TimeSpan::FromMilliseconds(t + 80));
    EXPECT_FALSE(r.IsGestureAvailable());
}

TEST(FlickRecognizer, VelocityIsTakenOverTheEndOfTheStroke)
{
    // A slow start then a fast finish counts by the finish; a fast start that
    // stops before release is no flick.
    FlickRecognizer r;
    r.EnabledGestures = GestureFlick;
    double t = 0;
    float x = 100;
    r.Feed(Touch(TouchLocationState::Pressed, x, 300), TimeSpan::FromMilliseconds(t));
    // These steps run at 50 px/s and the later ones at 1000 px/s. The whole stroke covers 220 px
    // in 600 ms, about 367 px/s, so the expected 1000 can come only from its end.
    for (int i = 0; i < 10; ++i)
        r.Feed(Touch(TouchLocationState::Moved, x += 2, 300), TimeSpan::FromMilliseconds(t += 40));
    for (int i = 0; i < 4; ++i)
        r.Feed(Touch(TouchLocationState::Moved, x += 40, 300), TimeSpan::FromMilliseconds(t += 40));
    r.Feed(Touch(TouchLocationState::Released, x += 40, 300), TimeSpan::FromMilliseconds(t += 40));
    ASSERT_TRUE(r.IsGestureAvailable());
    EXPECT_NEAR(r.ReadGesture().Delta.X, 1000, 1);

    // The stroke jumps 400 px in one frame, then stays still for ten frames before the release.
    // Averaged from press to release it would still be 400 px in 480 ms, about 833 px/s, and would
    // wrongly pass for a flick.
    r.Feed(Touch(TouchLocationState::Pressed, 100, 300), TimeSpan::FromMilliseconds(t += 40));
    r.Feed(Touch(TouchLocationState::Moved, 500, 300), TimeSpan::FromMilliseconds(t += 40));
    for (int i = 0; i < 10; ++i)
        r.Feed(Touch(TouchLocationState::Moved, 500, 300), TimeSpan::FromMilliseconds(t += 40));
    r.Feed(Touch(TouchLocationState::Released, 500, 300), TimeSpan::FromMilliseconds(t += 40));
    EXPECT_FALSE(r.IsGestureAvailable());
}

} // namespace
