// The carousel's pure parts: colours and play buttons from button data, the
// tracker's easing and turning, the texture hit tests and the dots' places.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/graphics/RecordingGraphicsDevice.h"
#include "promo/ads/AdCrossPromoDialogUI.h"

namespace {

using platform::Color;
using platform::Rectangle;
using platform::Vector2;
using promo::ads::AdCrossPromoDialogBase;
using promo::ads::AdCrossPromoDialogUI;
using promo::ads::CurrentPromoTracker;
using promo::ads::UIPromo;
using promo::ads::UIPromoList;
using Json = nlohmann::ordered_json;

// A short form doubles each digit: F80 becomes FF8800, which is (255, 136, 0), and alpha is 255.
// Eight digits are refused rather than read as a colour with alpha. The fallback's odd channel
// values keep it from being mistaken for a parsed colour.
TEST(HexToColor, ShortAndLongFormsEitherCaseElseTheDefault)
{
    const Color fallback(1, 2, 3, 4);
    struct Case {
        std::optional<std::string> Hex;
        Color Expected;
    };
    const Color orange(255, 136, 0, 255), green(0, 255, 0, 255);
    const Case cases[] = {
        {"#F80", orange},     {"F80", orange},       {"#FF8800", orange}, {"ff8800", orange},
        {"#0F0", green},      {"00ff00", green},     {"#00FF00", green},  {"#FF880080", fallback},
        {"green", fallback},  {"#12345", fallback},  {"", fallback},      {"#", fallback},
        {std::nullopt, fallback}, {"#GG0000", fallback}, {"##F80", fallback}, {" F80", fallback},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdCrossPromoDialogBase::HexToColor(c.Hex, fallback), c.Expected) << c.Hex.value_or("(none)");
}

// The shown image's corner is the centre less half its size: 525 - 960 / 2 = 45 and 485 - 450 *
// 1.2 / 2 = 215. In the plain case x is 45 + 300 * 1.2 = 405. Unusable data gives the empty
// rectangle, whereas a zero-sized rect keeps its place.
TEST(PlayButtonRect, ImagePixelsScaledToTheShownWidthAndRefusedWhenUnusable)
{
    // An 800 x 450 image shown 960 wide (k = 1.2) centred on (525, 485).
    const Vector2 centre(525, 485);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* Name;
        Json Data;
        Rectangle Expected;
    };
    // The fractions case shows that scaling comes before truncation: 1.9 * 1.2 = 2.28 gives a
    // width of 2, where truncating first would give 1. The huge values do not fit an int and must
    // be refused before any conversion.
    const Case cases[] = {
        {"plain", Json{{"rect", {300, 350, 200, 60}}}, {45 + 360, 215 + 420, 240, 72}},
        {"fractions", Json{{"rect", {10.5, 0.9, 1.9, 1.0}}}, {57, 216, 2, 1}},
        {"more than four numbers", Json{{"rect", {0, 0, 10, 10, 99}}}, {45, 215, 12, 12}},
        {"zero sized", Json{{"rect", {100, 100, 0, 0}}}, {165, 335, 0, 0}},
        {"no rect", Json{{"textColor", "#fff"}}, {}},
        {"short rect", Json{{"rect", {1, 2, 3}}}, {}},
        {"not numbers", Json{{"rect", {"1", 2, 3, 4}}}, {}},
        {"not an array", Json{{"rect", "1,2,3,4"}}, {}},
        {"huge", Json{{"rect", {1e30, 0, 10, 10}}}, {}},
        {"huge size", Json{{"rect", {0, 0, 3e9, 10}}}, {}},
        {"NaN", Json{{"rect", {nan, 0, 10, 10}}}, {}},
        {"negative size", Json{{"rect", {0, 0, -10, 10}}}, {}},
        {"not an object", Json::array({1, 2, 3, 4}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdCrossPromoDialogBase::PlayButtonRect(&c.Data, centre, 960, 800, 450), c.Expected) << c.Name;
    const Json ok{{"rect", {0, 0, 10, 10}}};
    EXPECT_EQ(AdCrossPromoDialogBase::PlayButtonRect(nullptr, centre, 960, 800, 450), Rectangle{}) << "no data";
    EXPECT_EQ(AdCrossPromoDialogBase::PlayButtonRect(&ok, centre, 960, 0, 450), Rectangle{}) << "empty texture";
}

// Only the elapsed time is set; the tracker tests pass no other timing.
platform::GameTime Step(double seconds)
{
    platform::GameTime t;
    t.ElapsedGameTime = platform::TimeSpan::FromSeconds(seconds);
    return t;
}

// n entries laid out as the dialog does: entry i at -i * W, linked in a ring.
UIPromoList Entries(int n, float w)
{
    UIPromoList list;
    for (int i = 0; i < n; ++i) {
        auto e = std::make_unique<UIPromo>();
        // Positions are carousel offsets, so they fall as the index grows: with a width of 960,
        // entry 2 rests at -1920.
        e->XPositionForAnimation = -float(i) * w;
        e->Promo = std::make_shared<promo::PromoResult>();
        e->Promo->id = std::to_string(i);
        list.push_back(std::move(e));
    }
    // Linking needs a second pass, as an entry's neighbour may not exist during the first. Adding
    // n - 1 rather than subtracting 1 keeps the remainder from going negative: for i = 0 of 3 it
    // gives 2. A single entry becomes its own neighbour on both sides.
    for (int i = 0; i < n; ++i) {
        list[size_t(i)]->NextPromo = list[size_t((i + 1) % n)].get();
        list[size_t(i)]->PrevPromo = list[size_t((i + n - 1) % n)].get();
    }
    return list;
}

// Far away, the step is distance * 5 * dt with a cap of 60: 960 * 5 * 0.04 = 192 becomes 60. Close
// by it is distance * 10 * dt, so 90 gives 36. At 300 the two are mixed equally: half of 60 plus
// half of 120 is 90. A step below one pixel is raised to one, and no step passes the target.
TEST(CurrentPromoTracker, EasesTowardsTheTargetNeverSlowerThanAPixelNorPastIt)
{
    struct Case {
        const char* Name;
        float Target; // from position 0
        double Dt;
        float Expected;
    };
    const Case cases[] = {
        {"dt 0 still moves a pixel", -960, 0, -1},
        {"dt 0 towards a positive target", 400, 0, 1},
        {"far away: five times the distance a second, at most 60", -960, 0.04, -60},
        {"far, short frame", -960, 0.01, -48},
        {"close: ten times the distance a second", -90, 0.04, -36},
        {"half way between the two regimes", -300, 0.04, -0.5f * 60 - 0.5f * 120},
        {"within 3 it snaps", -2.5f, 0.04, -2.5f},
        {"a tiny step becomes one pixel", 20, 0.001, 1},
        {"a long frame stops at the target", -90, 0.5, -90},
    };
    for (const Case& c : cases) {
        UIPromoList one;
        one.push_back(std::make_unique<UIPromo>());
        // The entry's own position becomes the tracker's target, so one entry is enough to set up
        // any distance.
        one[0]->XPositionForAnimation = c.Target;
        CurrentPromoTracker t(960);
        t.SetCurrentPromo(one, 0, false);
        t.Update(Step(c.Dt));
        EXPECT_NEAR(t.CurrentAnimationXPosition, c.Expected, 1e-3) << c.Name;
    }
    // From any distance the carousel comes to rest exactly, even at dt 0.
    for (double dt : {0.0, 0.016, 0.04, 0.25, 2.0}) {
        UIPromoList list = Entries(5, 960);
        CurrentPromoTracker t(960);
        t.SetCurrentPromo(list, 4, false);
        // At dt 0 the carousel moves one pixel per update, so the 3840 pixels to entry 4 need
        // fewer than the 5000 updates allowed. The bound also ends the loop if it never comes to
        // rest.
        for (int i = 0; i < 5000 && t.CurrentAnimationXPosition != t.TargetXPosition(); ++i)
            t.Update(Step(dt));
        EXPECT_EQ(t.CurrentAnimationXPosition, -3840.0f) << "dt " << dt;
    }
}

// The steps build on each other: each turn starts from the index, the entry positions and the
// offset left by the one before, so their order cannot be changed freely.
TEST(CurrentPromoTracker, TurnsEndlesslyAndRefusesWhileFarFromRest)
{
    const float w = 960;
    UIPromoList list = Entries(3, w);
    CurrentPromoTracker t(w);
    std::vector<std::string> current;
    t.OnPromoBecameCurrent = [&](UIPromo& e) { current.push_back(*e.Promo->id); };
    const auto rest = [&] {
        for (int i = 0; i < 10000 && t.CurrentAnimationXPosition != t.TargetXPosition(); ++i)
            t.Update(Step(0.04));
    };

    // No current entry yet: next makes entry 0 current, previous the last.
    t.GoToNextPromoAndCycleIfNeeded(list, true);
    EXPECT_EQ(t.CurrentPromoIndex, 0);
    // A second tracker is needed because the first already has a current entry; it shares the same
    // list.
    CurrentPromoTracker fromNone(w);
    fromNone.GoToNextPromoAndCycleIfNeeded(list, false);
    EXPECT_EQ(fromNone.CurrentPromoIndex, 2);

    // Previous from the first: the last entry is moved to the left side (+W).
    t.GoToNextPromoAndCycleIfNeeded(list, false);
    // Entry 2 was laid out at -1920. Moved to +960 it is one width from entry 0, so the carousel
    // slides a single step instead of back across the whole row.
    EXPECT_EQ(t.CurrentPromoIndex, 2);
    EXPECT_EQ(list[2]->XPositionForAnimation, w);
    EXPECT_EQ(t.TargetXPosition(), w);
    // A second turn while the carousel is still more than 150 away is ignored.
    t.GoToNextPromoAndCycleIfNeeded(list, false);
    // No update has run since the turn, so the offset is still 0 and the target 960 away.
    EXPECT_EQ(t.CurrentPromoIndex, 2);
    rest();
    // Next from the last: the first slides in from the right, adjacent to it.
    t.GoToNextPromoAndCycleIfNeeded(list, true);
    EXPECT_EQ(t.CurrentPromoIndex, 0);
    // One width on from entry 2 at +960 is 960 - 960 = 0, which is where entry 0 already was.
    EXPECT_EQ(list[0]->XPositionForAnimation, 0.0f);
    // The refused turn reported nothing, or "2" would be followed by a further entry.
    EXPECT_EQ(current, (std::vector<std::string>{"0", "2", "0"}));

    // Within 150 of rest a turn is accepted.
    rest();
    // Exactly 150 is the largest distance at which a turn is still taken.
    t.CurrentAnimationXPosition = t.TargetXPosition() + 150;
    t.GoToNextPromoAndCycleIfNeeded(list, true);
    EXPECT_EQ(t.CurrentPromoIndex, 1);
    EXPECT_EQ(list[1]->XPositionForAnimation, -w);

    // One entry: the same entry again, an impression each time, nothing moves.
    UIPromoList single = Entries(1, w);
    CurrentPromoTracker s(w);
    int impressions = 0;
    s.OnPromoBecameCurrent = [&](UIPromo&) { ++impressions; };
    s.SetCurrentPromo(single, 0, true);
    for (bool next : {true, false, true})
        s.GoToNextPromoAndCycleIfNeeded(single, next);
    // One report comes from SetCurrentPromo and three from the turns, in either direction.
    EXPECT_EQ(impressions, 4);
    EXPECT_EQ(s.CurrentPromoIndex, 0);
    EXPECT_EQ(single[0]->XPositionForAnimation, 0.0f);
    EXPECT_EQ(s.GetSelectionState(single).numItems, 1);

    // The empty list has no selection.
    CurrentPromoTracker e(w);
    // A turn on an empty list must neither index into it nor divide by its size; the selected
    // index stays 0.
    EXPECT_EQ(e.GetSelectionState({}).numItems, 0);
    e.GoToNextPromoAndCycleIfNeeded({}, true);
    EXPECT_EQ(e.GetSelectionState({}).currentSelectedIndex, 0);
}

// At half scale 160 pixels become 80, so the left edge is 430 - 40 = 390, and the top, 92.5 - 40 =
// 52.5, is truncated to 52. Points at x 470 and y 132 still count, which a half-open rectangle
// test would refuse.
TEST(TextureHitTests, ScaledRectangleWithEveryEdgeIncluded)
{
    platform::RecordingGraphicsDevice device(10, 10);
    auto tex = device.CreateTexture(160, 160, std::vector<uint32_t>(160 * 160), "grid");
    // The grid button at (430, 92.5), half scale: 80 x 80.
    const Rectangle r = AdCrossPromoDialogBase::GetRectForScaledTexture(*tex, {430, 92.5f}, 0.5f);
    EXPECT_EQ(r, (Rectangle{390, 52, 80, 80}));
    struct Case {
        Vector2 P;
        bool On;
    };
    for (const Case& c : {Case{{390, 52}, true}, Case{{470, 132}, true}, Case{{390, 132}, true},
                          Case{{389.9f, 90}, false}, Case{{430, 132.1f}, false}, Case{{430, 92}, true}})
        EXPECT_EQ(AdCrossPromoDialogBase::IsPositionOnTexture(c.P, *tex, {430, 92.5f}, 0.5f), c.On)
            << c.P.X << "," << c.P.Y;
}

// The positions are left edges, 50 apart, of dots 36 wide. Five dots span 4 * 50 + 36 = 236, so
// the first starts at 525 - 118 = 407; three span 136, which gives the 68 below. A single dot
// starts 18 left of the centre, and no entries give no dots.
TEST(SelectionDots, CentredUnderTheImageInBothDesigns)
{
    using D = AdCrossPromoDialogUI;
    std::vector<int> xs;
    for (auto p : D::SelectionDotPositions({525, 450}, 5, true)) {
        xs.push_back(p.X);
        EXPECT_EQ(p.Y, 781);
    }
    EXPECT_EQ(xs, (std::vector<int>{407, 457, 507, 557, 607}));
    const auto portrait = D::SelectionDotPositions({300, 515}, 3, false);
    // Asserted rather than expected, because the lines after it index into the result.
    ASSERT_EQ(portrait.size(), 3u);
    EXPECT_EQ(portrait[0].X, 300 - 68);
    EXPECT_EQ(portrait[0].Y, 957);
    const auto one = D::SelectionDotPositions({525, 450}, 1, true);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].X + 18, 525);
    EXPECT_TRUE(D::SelectionDotPositions({525, 450}, 0, true).empty());
}

} // namespace
