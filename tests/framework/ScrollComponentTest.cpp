/*
 * Feeds hand-made touches, wheel changes and frame lengths straight into a scroll component and
 * checks the offset, velocity and scroll bar that come out. The fixture gives the component a
 * vertical area of 400 x 600 with 1000 units to scroll, and its helpers call UpdateScroll
 * themselves instead of running frames of the session. Dragging toward smaller y raises the
 * offset. Offset and velocity carry over from call to call, so the order of frames is part of what
 * is expected.
 */
#include <gtest/gtest.h>

#include "SampleGame.h"
#include "framework/ScrollQuarloGameComponent.h"

namespace {

using platform::TouchLocation;
using platform::TouchLocationState;
using platform::Vector2;
using S = TouchLocationState;

constexpr double T = 0.02; // one 20 ms frame

TouchLocation At(S state, Vector2 p)
{
    return sample::Touch(7, state, p);
}

// TEST_F bodies are derived classes, and C++ does not let them use protected members through a
// plain ScrollComponentTest&, which is what the case lambdas receive.
class ScrollComponentTest : public ::testing::Test {
public: // the case tables drive the fixture
    void SetUp() override
    {
        s.RunToMenu();
        c.Initialize();
        c.RegisterScrollRect({100, 50, 400, 600}, true);
        c.SetMaxScrollOffset(1000);
    }
    // One frame with one touch (or none).
    void Frame(std::optional<TouchLocation> touch = {}, int wheel = 0, double t = T)
    {
        platform::TouchCollection touches;
        if (touch)
            touches.push_back(*touch);
        c.UpdateScroll(touches, wheel, t);
    }
    // Leaves the touch down after the last step, so the caller decides whether a release follows.
    // A step is one 20 ms frame: fewer steps over the same distance mean a higher velocity.
    void DragVertically(float fromY, float toY, int steps)
    {
        Frame(At(S::Pressed, {300, fromY}));
        for (int i = 1; i <= steps; ++i)
            Frame(At(S::Moved, {300, fromY + (toY - fromY) * i / steps}));
    }

    // Must stay declared before the component, which is built from the session's game and has to
    // be destroyed first.
    sample::SampleSession s;
    framework::ScrollQuarloGameComponent c{s.Game()};
};

TEST_F(ScrollComponentTest, DragsMoveTheOffsetOnlyFromInsideTheArea)
{
    Frame(At(S::Pressed, {90, 300})); // left of the area
    Frame(At(S::Moved, {90, 200}));
    EXPECT_FALSE(c.IsScrolling());
    EXPECT_FLOAT_EQ(c.GetScrollOffset(), 0);

    DragVertically(600, 400, 4); // up by 200: toward the end
    EXPECT_TRUE(c.IsScrolling());
    EXPECT_FLOAT_EQ(c.GetScrollOffset(), 200);
    EXPECT_FLOAT_EQ(c.ScrollMoved(), 200);
    // The area starts at y = 50, but only the press has to lie inside it. The offset keeps
    // following the finger: 600 - 10 = 590.
    Frame(At(S::Moved, {300, 10})); // outside the area now: still scrolling
    EXPECT_FLOAT_EQ(c.GetScrollOffset(), 590);
    Frame(At(S::Released, {300, 10}));
    EXPECT_FALSE(c.IsScrolling());

    c.SetVisible(true); // shown again: back to the top
    EXPECT_FLOAT_EQ(c.GetScrollOffset(), 0);
    EXPECT_FLOAT_EQ(c.ScrollVelocity(), 0);
}

TEST_F(ScrollComponentTest, CoastingAndSprings)
{
    struct Case {
        const char* name;
        std::function<void(ScrollComponentTest&)> setUp;
        std::vector<float> offsets; // after each idle frame following the set-up
    };
    const Case cases[] = {
        {"pulled beyond the start: held at -100, then a quarter of the overshoot per frame (-75 in the "
         "release frame)",
         [](ScrollComponentTest& t) {
             t.DragVertically(100, 400, 3);
             t.Frame(At(S::Released, {300, 400}));
         },
         {-56.25f, -42.1875f, -31.640625f}},
        {"pulled beyond the end springs back toward it",
         [](ScrollComponentTest& t) {
             t.c.SetMaxScrollOffset(100);
             // A quarter of the overshoot goes per frame: 80 becomes 60 on release (offset 160),
             // then 45 (145), 33.75 and 25.3125.
             t.DragVertically(600, 420, 1); // 180: 80 beyond the end, 160 after the release frame
             t.Frame(At(S::Released, {300, 420}));
         },
         {145, 133.75f, 125.3125f}},
        {"a fling coasts with the smoothed velocity, decaying by 0.95",
         [](ScrollComponentTest& t) {
             t.DragVertically(600, 580,
                              1); // 20 units in one frame: 500 per second smoothed; 30 after release
             // The drag runs at 20 / 0.02 = 1000 per second, half of which enters the velocity.
             // The release frame adds 500 x 0.02 = 10; the idle frames add 475 x 0.02 = 9.5 and
             // 451.25 x 0.02 = 9.025.
             t.Frame(At(S::Released, {300, 580}));
         },
         {39.5f, 48.525f}},
        {"the wheel moves the offset back by its change",
         [](ScrollComponentTest& t) {
             t.c.SetMaxScrollOffset(1000);
             // The idle frames that follow stay at 240: unlike a drag, the wheel leaves no
             // velocity behind.
             t.Frame({}, -240);
         },
         {240, 240}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The expected offsets count from 0, so flipping visibility has to clear the previous
        // case's state in both directions, on hiding as well as on showing.
        c.SetVisible(!c.Visible()); // reset
        c.SetMaxScrollOffset(1000);
        k.setUp(*this);
        for (float expected : k.offsets) {
            Frame();
            EXPECT_NEAR(c.GetScrollOffset(), expected, 1e-3);
        }
    }
}

TEST_F(ScrollComponentTest, AFrameOfZeroLengthChangesNoVelocity)
{
    DragVertically(600, 500, 2);
    float velocity = c.ScrollVelocity();
    // The offset still follows the finger, 600 - 480 = 120, but a distance divided by zero seconds
    // must not reach the velocity.
    Frame(At(S::Moved, {300, 480}), 0, 0.0);
    EXPECT_FLOAT_EQ(c.ScrollVelocity(), velocity);
    EXPECT_FLOAT_EQ(c.GetScrollOffset(), 120);
    DragVertically(100, 400, 2); // beyond the start, then a zero frame
    Frame({}, 0, 0.0);
    EXPECT_TRUE(std::isfinite(c.ScrollVelocity()));
    EXPECT_TRUE(std::isfinite(c.GetScrollOffset()));
}

TEST_F(ScrollComponentTest, ScrollBarPlacement)
{
    struct Case {
        const char* name;
        platform::Rectangle area;
        bool vertical;
        int max;
        float offset; // dragged to
        platform::Rectangle bar;
    };
    // A vertical bar keeps 10 units free at both ends of the area. With a length of 180 it can
    // travel 600 - 20 - 180 = 400, so halfway it has moved 200, from y = 60 to 260.
    const Case cases[] = {
        // e = 600: length (600 - 120) x clamp(600/1600, 0.2, 1) = 180
        {"vertical at the start", {100, 50, 400, 600}, true, 1000, 0, {480, 60, 10, 180}},
        {"vertical halfway", {100, 50, 400, 600}, true, 1000, 500, {480, 260, 10, 180}},
        {"no content beyond the view: full track at the start",
         {100, 50, 400, 600},
         true,
         0,
         0,
         {480, 60, 10, 480}},
        {"long content: at least a fifth", {0, 0, 400, 600}, true, 100000, 0, {380, 10, 10, 96}},
        // e = 400: length 280 x 400/1400 = 80; 20 above the bottom, 60 from the left
        {"horizontal at the end", {0, 100, 400, 300}, false, 1000, 1000, {260, 380, 80, 10}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        c.SetVisible(!c.Visible());
        c.RegisterScrollRect(k.area, k.vertical);
        c.SetMaxScrollOffset(k.max);
        // The press lies 10 units inside the area's corner; the move may end far outside, at x =
        // 10 - 1000 = -990 in the horizontal case.
        if (k.offset > 0) {
            Vector2 start{float(k.area.X + 10), float(k.area.Y + 10)};
            Frame(At(S::Pressed, start));
            Vector2 end =
                k.vertical ? Vector2{start.X, start.Y - k.offset} : Vector2{start.X - k.offset, start.Y};
            Frame(At(S::Moved, end));
        } else {
            Frame();
        }
        EXPECT_EQ(c.ScrollBarRect(), k.bar);
    }
}

} // namespace
