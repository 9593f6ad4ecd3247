/*
 * Checks the arithmetic that places an ad relative to an area of the 1366x768 design. Locate takes
 * a placement, a design mode with translation and scale, and cached screen data; it returns the
 * container, the ad's rectangle in design units, the screen position, a render scale and whether
 * it all matches. The helpers build these inputs so that each test varies a few numbers. Smaller
 * tables test the one-axis position and the screen-dependent scale by themselves, and a last test
 * runs two configurations in parallel.
 */
#include "ads/RelativeAdLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using ads::HelperDPIScaling;
using ads::RelativeAdLayout;
using Align = RelativeAdLayout::Align;

namespace {

// Leaving scaleY at 0 uses the same scale on both axes; a positive value makes them unequal.
RelativeAdLayout::DesignMode Mode(float scale, float tx, float ty, float scaleY = 0)
{
    return {{tx, ty}, {scale, scaleY > 0 ? scaleY : scale}, 1366, 768};
}

RelativeAdLayout::AdPlacement Banner300x250(platform::Rectangle area, int32_t anchors)
{
    RelativeAdLayout::AdPlacement p;
    p.controlWidth = 300;
    p.controlHeight = 250;
    p.drovelType = promo::DrovelAdType::Web300x250;
    p.displayRect = area;
    p.anchors = anchors;
    return p;
}

// Cached data with the pending reset cleared, because Locate matches nothing while it is set. A
// screen width of 0 leaves the resolution fields at their defaults.
struct Ready : HelperDPIScaling::AdCachedData {
    explicit Ready(float dpi = 1, float screenWidth = 0)
    {
        needToResetAd = false;
        cachedDpi = dpi;
        if (screenWidth > 0) {
            bIsScreenResolutionAPIAvailable = true;
            ScreenWidthIfAPIAvailable = screenWidth;
        }
    }
};

TEST(RelativeAdLayout, WorkedExample)
{
    auto p = Banner300x250({0, 400, 400, 368}, RelativeAdLayout::Left);
    p.hAlign = Align::Begin;
    p.vAlign = Align::End;
    p.pivot = {0, 1};
    // The translation of 40 pixels is 40 / 0.8 = 50 design units, by which the Left anchor
    // stretches the container: X -50, width 450. The ad measures 300 / 0.8 = 375 by 250 / 0.8 =
    // 312.5 units. Its bottom sits at 400 + 368 = 768, so its top is at 455.5.
    auto l = RelativeAdLayout::Locate(p, Mode(0.8f, 40, 0), Ready(), false);
    EXPECT_EQ(l.container, (platform::Rectangle{-50, 400, 450, 368}));
    EXPECT_EQ(l.adRect, (platform::Rectangle{0, 455, 375, 312}));
    EXPECT_NEAR(l.position.X, 40, 1e-4);
    // 455.5 * 0.8 = 364.4: the position comes from the unrounded top, while adRect holds the
    // truncated 455. Starting from 455 would give 364.
    EXPECT_NEAR(l.position.Y, 364.4, 1e-3);
    EXPECT_TRUE(l.match);
    EXPECT_EQ(l.renderScale, 1.0f);
}

// The pivot picks a point in the area, 100 + 100 * pivot, and the alignment says which part of the
// 20 wide ad lies on it. Begin keeps the point, End subtracts 20 and Center subtracts 10, so End
// with pivot 0 gives 80, outside the area.
TEST(RelativeAdLayout, CalculatePosTable)
{
    struct Case {
        Align A;
        float Pivot;
        float Expected;
    } cases[] = {
        {Align::Begin, 0.5f, 150},  // left edge at the middle of (100, 100)
        {Align::End, 1.0f, 180},    // right edge at the area's right edge
        {Align::Center, 0.5f, 140}, // centred
        {Align::Begin, 0.0f, 100},
        {Align::End, 0.0f, 80},
        {static_cast<Align>(7), 0.5f, 140}, // unknown values centre
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(RelativeAdLayout::CalculatePos(100, 100, 20, c.Pivot, c.A), c.Expected)
            << static_cast<int>(c.A) << " " << c.Pivot;
}

TEST(RelativeAdLayout, ScreenDependentScaleExamples)
{
    struct Case {
        float Dpi, ScreenWidth, RectW, RectH;
        bool Accepted;
        float Scale;
    } cases[] = {
        {1.5f, 0, 700, 500, true, 1.5f},
        {2.0f, 3840, 700, 500, true, 1.44f},
        {1.5f, 1920, 700, 500, true, 1.0f},
        {1.5f, 0, 420, 350, true, 1.344f},
        {1.5f, 0, 400, 333, false, 1.27872f},
    };
    for (const auto& c : cases) {
        Ready data(c.Dpi, c.ScreenWidth);
        // The scale goes in as the largest that fits the area and is changed in place. For 420x350
        // it starts at 1.4 and comes back as 1.344; for 700x500 the height limits it to 2.
        float scale = std::min(c.RectW / 300, c.RectH / 250);
        bool ok = HelperDPIScaling::ComputeAdScaleFromDefaultAdScale(data, 300, 250, c.RectW, c.RectH, scale);
        EXPECT_EQ(ok, c.Accepted) << c.RectW << "x" << c.RectH << " dpi " << c.Dpi;
        // Checked for the refused case too: 400x333 starts at 1.332 and still returns 1.27872
        // along with false.
        EXPECT_NEAR(scale, c.Scale, 1e-3) << c.RectW << "x" << c.RectH << " dpi " << c.Dpi;
    }
    // The 3840 case leaves a render scale of 1.44 / 2 on its own location.
    auto p = Banner300x250({0, 0, 700, 500}, RelativeAdLayout::None);
    auto l = RelativeAdLayout::Locate(p, Mode(1, 0, 0), Ready(2, 3840), true);
    EXPECT_NEAR(l.renderScale, 0.72f, 1e-4);
}

TEST(RelativeAdLayout, NothingMatchesWhileAResetIsPending)
{
    HelperDPIScaling::AdCachedData pending; // created with a reset pending
    // The area is the whole design, far larger than the ad, so the pending reset is the one thing
    // that can prevent a match.
    auto l = RelativeAdLayout::Locate(Banner300x250({0, 0, 1366, 768}, 0), Mode(1, 0, 0), pending, false);
    EXPECT_FALSE(l.match);
    EXPECT_EQ(l.adRect, platform::Rectangle{});
    EXPECT_EQ(l.container, platform::Rectangle{});
}

TEST(RelativeAdLayout, ClampingAndAnchors)
{
    // Wider than its container: put at the right edge minus its width, no match.
    auto wide = Banner300x250({100, 0, 200, 300}, 0);
    wide.hAlign = Align::Begin;
    auto l = RelativeAdLayout::Locate(wide, Mode(1, 0, 0), Ready(), false);
    EXPECT_EQ(l.adRect.X, 0); // 100 + 200 - 300
    EXPECT_FALSE(l.match);

    // Bottom moves the container down by the margin; Right widens it.
    auto moved = Banner300x250({0, 100, 400, 300}, RelativeAdLayout::Bottom | RelativeAdLayout::Right);
    l = RelativeAdLayout::Locate(moved, Mode(1, 30, 20), Ready(), false);
    EXPECT_EQ(l.container, (platform::Rectangle{0, 120, 430, 300}));

    // RightV2 counts X from the right edge of the design area.
    auto right = Banner300x250({10, 0, 300, 250}, RelativeAdLayout::RightV2);
    l = RelativeAdLayout::Locate(right, Mode(1, 0, 0), Ready(), false);
    EXPECT_EQ(l.container.X, 1366 - 300 - 10);

    // Unequal axis scales: height and vertical position go through the horizontal one.
    auto tall = Banner300x250({0, 0, 1366, 768}, 0);
    tall.vAlign = Align::Begin;
    tall.pivot = {0, 0.2f};
    l = RelativeAdLayout::Locate(tall, Mode(0.5f, 0, 0, 0.25f), Ready(), false);
    // The vertical scale would give 250 / 0.25 = 1000 units, taller than the 768 high area.
    EXPECT_EQ(l.adRect.Height, 500); // 250 / 0.5, not / 0.25
    // The pivot puts the top at 153.6 units, which the horizontal scale turns into 76.8 pixels.
    // The ad ends at 653.6, inside the area, so no clamping interferes.
    EXPECT_NEAR(l.position.Y, 768 * 0.2f * 0.5f, 1e-3); // 153.6 design units, not clamped

    // No fitted mode yet: no match rather than a division by zero.
    EXPECT_FALSE(RelativeAdLayout::Locate(tall, Mode(0, 0, 0), Ready(), false).match);
}

// The threads expect different render scales, 1.44 / 2 = 0.72 and 1 / 1.5, about 0.667. If Locate
// kept its result in shared state, one would now and then read the other's. Each thread writes its
// own flag, and the flags are read after both joins, so the test adds no race of its own.
TEST(RelativeAdLayout, TwoThreadsAtDifferentScalesKeepTheirOwn)
{
    auto p = Banner300x250({0, 0, 700, 500}, 0);
    Ready big(2, 3840), plain(1.5f, 1920);
    bool wrongA = false, wrongB = false;
    std::thread a([&] {
        for (int i = 0; i < 2000; ++i)
            wrongA |= std::abs(RelativeAdLayout::Locate(p, Mode(1, 0, 0), big, true).renderScale - 0.72f) > 1e-4;
    });
    std::thread b([&] {
        for (int i = 0; i < 2000; ++i)
            wrongB |= std::abs(RelativeAdLayout::Locate(p, Mode(1, 0, 0), plain, true).renderScale - 1 / 1.5f) > 1e-4;
    });
    a.join();
    b.join();
    EXPECT_FALSE(wrongA);
    EXPECT_FALSE(wrongB);
}

} // namespace
