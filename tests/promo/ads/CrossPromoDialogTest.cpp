// The carousel dialog and the grid button on the recorder back end, hosted
// as the main menu hosts them, over scripted libraries.
#include <gtest/gtest.h>

#include "OfferHost.h"

namespace {

using namespace offertest;
using platform::Rectangle;
using promo::ads::AdCrossPromoDialogBase;
using Json = nlohmann::ordered_json;

const Json GREEN_BUTTON{{"rect", {300, 350, 200, 60}}, {"buttonColor1", "#2E9E44"}, {"textColor", "FF0"}};

void ThreePromos(OfferSession& s)
{
    s.Libs.Ready = {MakePromo("a", Color(200, 60, 60), Color(90, 20, 20)),
                    MakePromo("b", Color(60, 160, 70), Color(20, 70, 30), GREEN_BUTTON),
                    MakePromo("c", Color(60, 90, 200), Color(20, 30, 90))};
    s.Libs.Top = s.Libs.Ready[0];
}

// Draw calls of the last frame with the given texture name.
std::vector<platform::RecordedDraw> DrawsOf(OfferSession& s, const std::string& name)
{
    std::vector<platform::RecordedDraw> out;
    for (const auto& d : s.Recorder().Draws())
        if (d.TextureName == name)
            out.push_back(d);
    return out;
}

// The recorder's last frame only.
void OneFrame(OfferSession& s, const platform::InputSnapshot& input = {}, double ms = 0)
{
    s.Recorder().Reset();
    s.Frame(input, ms);
}

TEST(CrossPromoDialog, OpensOnTheGivenPromotionWithItsPlayButtonAndDots)
{
    OfferSession s;
    ThreePromos(s);
    ASSERT_TRUE(s.OpenCarousel(s.Libs.Ready[1]));
    auto& c = s.Carousel();
    ASSERT_EQ(c.ActiveLoadedPromos().size(), 3u);
    EXPECT_EQ(c.Tracker().CurrentPromoIndex, 1);
    EXPECT_EQ(c.Tracker().TargetXPosition(), -960.0f);
    EXPECT_GT(c.Tracker().CurrentAnimationXPosition, -60.0f) << "it slides from the first image";
    EXPECT_EQ(s.Libs.Views, std::vector<std::string>{"b"});

    const auto& b = *c.ActiveLoadedPromos()[1];
    // 800 x 450 at 960 wide (k 1.2), centred on (525, 485).
    EXPECT_EQ(b.ButtonOnAdRectInGameCoords, (Rectangle{405, 635, 240, 72}));
    EXPECT_EQ(b.ButtonOnAdColor, Color(0x2E, 0x9E, 0x44));
    EXPECT_EQ(b.ButtonOnAdTextColor, Color(255, 255, 0));
    EXPECT_EQ(b.ButtonOnAdText, "Play");
    EXPECT_EQ(c.ActiveLoadedPromos()[0]->ButtonOnAdRectInGameCoords, Rectangle{}) << "no button data";

    ASSERT_TRUE(s.RunUntil([&] { return c.Tracker().CurrentAnimationXPosition == -960.0f; }, {}, 40));
    OneFrame(s);
    // At rest the current image is drawn at the centre, the play button with its colour.
    const auto buttons = DrawsOf(s, "ads_crosspromo/button");
    ASSERT_EQ(buttons.size(), 1u) << "only entry b has a play button";
    EXPECT_EQ(buttons[0].Quad.Tint, Color(0x2E, 0x9E, 0x44));
    const auto dots = DrawsOf(s, "ads_crosspromo/selected");
    ASSERT_EQ(dots.size(), 1u);
    ASSERT_EQ(DrawsOf(s, "ads_crosspromo/unselected").size(), 2u);
    // The selected dot is the middle one of three: x 525 - 68 + 50, y 781 (design).
    const auto& mode = *c.DrawMode;
    EXPECT_NEAR(dots[0].Corners[0].X, 507 * mode.Scale.X + mode.Translate.X, 0.5f);
    EXPECT_NEAR(dots[0].Corners[0].Y, 781 * mode.Scale.Y + mode.Translate.Y, 0.5f);
}

TEST(CrossPromoDialog, TapsOpenTheCurrentPromotionButNotJustAfterAFlick)
{
    OfferSession s;
    ThreePromos(s);
    ASSERT_TRUE(s.OpenCarousel());
    auto& c = s.Carousel();
    EXPECT_EQ(c.Tracker().CurrentPromoIndex, 0) << "none given: the library's top one";

    // A fast drag to the left turns to the next entry and blocks a tap for three updates.
    const auto at = [&](float x, bool down) {
        const Vector2 w = s.ToWindow(c, {x, 480});
        return sample::MouseAt(w.X, w.Y, down);
    };
    for (float x = 800; x >= 400; x -= 50)
        s.Frame(at(x, true));
    s.Frame(at(400, false));
    EXPECT_EQ(c.Tracker().CurrentPromoIndex, 1) << "the flick turned the carousel";
    ASSERT_TRUE(c.Enabled());
    // Taps in the next three updates do nothing; the fourth opens the promotion.
    for (int i = 0; i < 3; ++i) {
        s.Frame(at(600, i % 2 == 0));
        EXPECT_TRUE(c.Enabled()) << "update " << i + 1 << " after the flick";
    }
    EXPECT_TRUE(s.Libs.Clicks.empty());
    s.Frame(at(600, true));
    s.Frame(at(600, false));
    EXPECT_FALSE(c.Enabled());
    EXPECT_EQ(s.Libs.Clicks, std::vector<std::string>{"b"});
    EXPECT_EQ(s.Libs.HomepageOpens, 0);
}

// The block ends exactly three updates after the flick: a tap released in the
// third is dropped, one released in the fourth opens the promotion.
TEST(CrossPromoDialog, TapThroughIsBlockedForExactlyThreeUpdatesAfterAFlick)
{
    struct Case {
        int ReleaseUpdate;
        bool Opens;
    };
    for (const Case& tc : {Case{3, false}, Case{4, true}}) {
        OfferSession s;
        ThreePromos(s);
        ASSERT_TRUE(s.OpenCarousel());
        auto& c = s.Carousel();
        const auto at = [&](float x, bool down) {
            const Vector2 w = s.ToWindow(c, {x, 480});
            return sample::MouseAt(w.X, w.Y, down);
        };
        for (float x = 800; x >= 400; x -= 50)
            s.Frame(at(x, true));
        s.Frame(at(400, false)); // the flick's own update
        ASSERT_EQ(c.Tracker().CurrentPromoIndex, 1);
        for (int update = 1; update < tc.ReleaseUpdate; ++update)
            s.Frame(at(600, update == tc.ReleaseUpdate - 1));
        s.Frame(at(600, false));
        EXPECT_EQ(!c.Enabled(), tc.Opens) << "released in update " << tc.ReleaseUpdate;
        EXPECT_EQ(s.Libs.Clicks.size(), tc.Opens ? 1u : 0u) << "released in update " << tc.ReleaseUpdate;
    }
}

// A tap opens the promotion in view. The end of a drag does not, however
// slowly it ends (no flick either, so the carousel stays put), nor does a
// stroke that went down on an arrow and came up beside it.
TEST(CrossPromoDialog, OnlyATapOpensThePromotion)
{
    std::vector<Vector2> drag;
    for (float x = 800; x >= 400; x -= 50)
        drag.push_back({x, 480});
    struct Case {
        const char* Name;
        std::vector<Vector2> Path;
        int HoldFrames;
        bool Finger;
        bool Opens;
    };
    const Case cases[] = {
        {"a tap", {{600, 480}}, 2, false, true},
        {"a tap with a little jitter", {{600, 480}, {606, 484}, {610, 480}}, 0, true, true},
        {"a drag held still for 0.32 s", drag, 8, false, false},
        {"the same with a finger", drag, 8, true, false},
        {"down on the left arrow, up beside it", {{115, 488}, {130, 488}}, 0, false, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.Name);
        OfferSession s;
        ThreePromos(s);
        ASSERT_TRUE(s.OpenCarousel());
        auto& c = s.Carousel();
        s.Frames(4);
        s.Stroke(c, tc.Path, tc.HoldFrames, tc.Finger);
        EXPECT_EQ(!c.Enabled(), tc.Opens);
        EXPECT_EQ(s.Libs.Clicks, tc.Opens ? std::vector<std::string>{"a"} : std::vector<std::string>{});
        EXPECT_EQ(c.Tracker().CurrentPromoIndex, 0) << "only a flick or an arrow turns it";
    }
}

// Held on the carousel when the window loses the focus: the promotion does
// not open, a fast drag does not turn it, nor does an arrow. A tap afterwards
// still opens the promotion in view.
TEST(CrossPromoDialog, AFocusLossWhileHeldOnItDoesNothing)
{
    std::vector<Vector2> fastDrag;
    for (float x = 800; x >= 400; x -= 50)
        fastDrag.push_back({x, 480});
    struct Case {
        const char* Name;
        std::vector<Vector2> Path;
        int HoldFrames;
    };
    const Case cases[] = {
        {"held on the promotion", {{600, 480}}, 2},
        {"a fast drag", fastDrag, 0},
        {"held on the left arrow", {{115, 488}}, 2},
    };
    for (const bool finger : {false, true}) {
        for (const Case& tc : cases) {
            SCOPED_TRACE(std::string(tc.Name) + (finger ? ", finger" : ", mouse"));
            OfferSession s;
            ThreePromos(s);
            ASSERT_TRUE(s.OpenCarousel());
            auto& c = s.Carousel();
            s.Frames(4);
            s.Stroke(c, tc.Path, tc.HoldFrames, finger, true);
            s.Frames(4);
            EXPECT_TRUE(c.Enabled());
            EXPECT_TRUE(s.Libs.Clicks.empty());
            EXPECT_EQ(c.Tracker().CurrentPromoIndex, 0);
            s.Click(c, {600, 480});
            EXPECT_FALSE(c.Enabled());
            EXPECT_EQ(s.Libs.Clicks, std::vector<std::string>{"a"});
        }
    }
}

TEST(CrossPromoDialog, HeldLeftKeyTurnsOnceAndBackClosesWithoutAClick)
{
    OfferSession s;
    ThreePromos(s);
    ASSERT_TRUE(s.OpenCarousel());
    auto& c = s.Carousel();
    const auto left = sample::KeysDown({platform::Keys::Left});
    for (int i = 0; i < 40; ++i)
        s.Frame(left);
    EXPECT_EQ(c.Tracker().CurrentPromoIndex, 2) << "one step back from the first wraps to the last";
    s.Frames(30);
    EXPECT_EQ(c.Tracker().CurrentPromoIndex, 2);
    s.Frame(left);
    EXPECT_EQ(c.Tracker().CurrentPromoIndex, 1) << "a new press, a new step";

    s.Frame(sample::KeysDown({platform::Keys::Escape}));
    EXPECT_FALSE(c.Enabled());
    EXPECT_TRUE(s.Libs.Clicks.empty());
    EXPECT_EQ(s.Libs.HomepageOpens, 0);
}

// Without promotions: no arrows, and the homepage button only when the build
// names the collection page. An arrow's place is no button then: a tap there
// (once the first three updates after opening have passed) opens the
// collection when there is one, and otherwise only closes the dialog.
TEST(CrossPromoDialog, WithoutPromotionsNoArrowsAndTheHomepageButtonOnlyWithACollectionPage)
{
    for (const bool collectionPage : {true, false}) {
        SCOPED_TRACE(collectionPage ? "with a collection page" : "without a collection page");
        OfferSession s;
        s.Libs.CollectionPage = collectionPage;
        ASSERT_TRUE(s.OpenCarousel());
        auto& c = s.Carousel();
        EXPECT_TRUE(c.ActiveLoadedPromos().empty());
        OneFrame(s);
        EXPECT_EQ(DrawsOf(s, "ads_crosspromo/button").size(), collectionPage ? 1u : 0u)
            << "the homepage button";
        EXPECT_TRUE(DrawsOf(s, "ads_crosspromo/selected").empty());
        EXPECT_TRUE(DrawsOf(s, "ads_crosspromo/arrowleft").empty());
        EXPECT_EQ(DrawsOf(s, "ads_crosspromo/close_cross").size(), 1u);
        s.Frames(4);
        s.Click(c, {90, 488});
        EXPECT_FALSE(c.Enabled());
        EXPECT_EQ(s.Libs.HomepageOpens, collectionPage ? 1 : 0);
    }
}

TEST(CrossPromoDialog, UndecodableImagesAreLeftOutAndReported)
{
    OfferSession s;
    ThreePromos(s);
    s.Libs.Ready[0]->landscapeImageBytes = {'j', 'u', 'n', 'k'};
    s.Libs.Ready[2]->landscapeImageBytes.clear();
    ASSERT_TRUE(s.OpenCarousel());
    auto& c = s.Carousel();
    ASSERT_EQ(c.ActiveLoadedPromos().size(), 1u);
    EXPECT_EQ(*c.ActiveLoadedPromos()[0]->Promo->id, "b");
    EXPECT_EQ(s.Libs.Invalidated, std::vector<std::string>{"a"}) << "a missing image is not a bad one";
    // The top promotion is not among the entries: the carousel starts at entry 0.
    EXPECT_EQ(c.Tracker().CurrentPromoIndex, 0);
}

TEST(CrossPromoDialog, APortraitWindowRebuildsTheCarouselForThePortraitDesign)
{
    OfferSession s;
    ThreePromos(s);
    ASSERT_TRUE(s.OpenCarousel());
    auto& c = s.Carousel();
    s.Host().Resize(600, 1000);
    ASSERT_TRUE(s.RunUntil([&] { return c.GetImageMode() == AdCrossPromoDialogBase::ImageMode::Portrait && c.IsSetUp(); }));
    EXPECT_EQ(c.DrawMode, AdCrossPromoDialogBase::DrawModePortrait());
    EXPECT_EQ(c.ImageWidth(), 505.0f);
    ASSERT_EQ(c.ActiveLoadedPromos().size(), 3u);
    EXPECT_EQ(c.ActiveLoadedPromos()[0]->TextureOfPromoImageFromWeb->Height(), 700) << "the portrait images";
}

TEST(GridButton, ShowsTheTopGridImageAtTheDefaultWidthAndOpensTheDialog)
{
    struct Case {
        int Width;
        float Scale;
    };
    for (const Case& k : {Case{320, 0.25f}, Case{80, 1.0f}, Case{160, 0.5f}})
        EXPECT_FLOAT_EQ(promo::ads::GridButtonWidget::GridImageScale(0.5f, 160, k.Width), k.Scale) << k.Width;

    OfferSession s;
    ThreePromos(s);
    s.Libs.Top->gridImageBytes = Picture(320, 320, Color(250, 200, 40), Color(200, 100, 0));
    ASSERT_TRUE(s.RunUntil([&] { return s.Grid().GridTexture() != nullptr; }, {}, 40));
    EXPECT_EQ(s.Grid().GridTexture()->Width(), 320);
    OneFrame(s);
    const auto grid = DrawsOf(s, "grid a");
    ASSERT_EQ(grid.size(), 1u);
    // 320 px at a quarter of the host's scale covers the default's 80 design units.
    const auto& menu = *s.Menu().DrawMode;
    EXPECT_NEAR(grid[0].Corners[1].X - grid[0].Corners[0].X, 80 * menu.Scale.X, 0.5f);

    // The library's top changes: the button keeps the first, the event may name the new one.
    s.Libs.Top = s.Libs.Ready[2];
    s.Frames(60);
    EXPECT_EQ(*s.Grid().TopPromo()->id, "a");
    s.Click(s.Menu(), {430, 92.5f});
    ASSERT_TRUE(s.Carousel().Visible());
    ASSERT_TRUE(s.RunUntil([&] { return s.Carousel().IsSetUp(); }));
    EXPECT_EQ(s.Carousel().Tracker().CurrentPromoIndex, 0) << "opened on the grid's promotion";
}

// The button shows, and opens the carousel, only while a click can lead
// somewhere: a ready promotion, or the build's collection page.
TEST(GridButton, ShownOnlyWithAReadyPromotionOrACollectionPage)
{
    {
        OfferSession s;
        s.Libs.CollectionPage = false;
        s.Frames(30);
        OneFrame(s);
        EXPECT_FALSE(s.Grid().Shown());
        EXPECT_TRUE(DrawsOf(s, "ads_crosspromo/defaultgrid").empty());
        s.Click(s.Menu(), {430, 92.5f});
        EXPECT_FALSE(s.Carousel().Visible()) << "a hidden button took the click";

        s.Libs.CollectionPage = true;
        OneFrame(s);
        EXPECT_TRUE(s.Grid().Shown());
        EXPECT_EQ(DrawsOf(s, "ads_crosspromo/defaultgrid").size(), 1u);
        s.Click(s.Menu(), {430, 92.5f});
        EXPECT_TRUE(s.Carousel().Visible());
    }
    // Without a collection page the first ready promotion brings it, at the next 1 s check.
    OfferSession s;
    s.Libs.CollectionPage = false;
    s.Frames(30);
    ThreePromos(s);
    ASSERT_TRUE(s.RunUntil([&] { return s.Grid().Shown(); }, {}, 40));
    s.Click(s.Menu(), {430, 92.5f});
    EXPECT_TRUE(s.Carousel().Visible());
}

TEST(GridButton, ARealeaseOnAHostButtonIsNoClickAndBadGridImagesAreRetried)
{
    OfferSession s;
    ThreePromos(s);
    s.Libs.Top->gridImageBytes = {1, 2, 3};
    ASSERT_TRUE(s.RunUntil([&] { return !s.Libs.Invalidated.empty(); }, {}, 40));
    EXPECT_EQ(s.Libs.Invalidated.front(), "a");
    EXPECT_FALSE(s.Grid().GridTexture());
    // A second later the library is asked again, and the bad image fails again.
    const int calls = s.Libs.TopCalls;
    s.Frames(30);
    EXPECT_GT(s.Libs.TopCalls, calls);
    ASSERT_TRUE(s.RunUntil([&] { return s.Libs.Invalidated.size() >= 2; }, {}, 40));

    // The default texture's corner, exactly on the edge, counts.
    s.Click(s.Menu(), {390, 132});
    EXPECT_TRUE(s.Carousel().Visible());
    s.Carousel().ChildPopOut();
    s.Frame();
    // A release over the host's own button is the button's, not the grid's.
    s.Menu().DrawMode->Buttons[0]->Center = {430, 92.5f};
    s.Click(s.Menu(), {430, 92.5f});
    EXPECT_FALSE(s.Carousel().Visible());
}

// Only a tap on the button opens the carousel: not the end of a slow drag
// onto it, nor a stroke that went down beside it.
TEST(GridButton, OnlyATapOnItOpensTheCarousel)
{
    struct Case {
        const char* Name;
        std::vector<Vector2> Path; // the menu's design points
        int HoldFrames;
    };
    const Case cases[] = {
        {"a slow drag onto it", {{130, 92.5f}, {230, 92.5f}, {330, 92.5f}, {430, 92.5f}}, 8},
        {"down beside it, up on it", {{380, 92.5f}, {395, 92.5f}}, 0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.Name);
        OfferSession s;
        ThreePromos(s);
        s.Stroke(s.Menu(), tc.Path, tc.HoldFrames);
        EXPECT_FALSE(s.Carousel().Visible());
        s.Click(s.Menu(), {430, 92.5f});
        EXPECT_TRUE(s.Carousel().Visible()) << "a tap does";
    }
}

TEST(GridButton, GlowPulsesFirstWithoutATransitionThenOnlyAfterOne)
{
    platform::WallClock::TimePoint now = std::chrono::system_clock::time_point(std::chrono::hours(1000));
    platform::WallClock::SetForTesting([&] { return now; });
    {
        OfferSession s;
        auto& glow = s.Grid().Glow();
        // Run in 100 ms steps, advancing the wall clock along.
        std::vector<float> alpha;
        for (int i = 0; i < 60; ++i) {
            s.Frame({}, 100);
            now += std::chrono::milliseconds(100);
            alpha.push_back(glow.Alpha);
        }
        // The widget is drawn from the first frames on the menu; find the first lit frame.
        const auto first = std::find_if(alpha.begin(), alpha.end(), [](float a) { return a > 0; });
        ASSERT_NE(first, alpha.end());
        const auto lit = first - alpha.begin();
        // Dark for 2.6 s, then a 2 s pulse peaking 1 s in.
        const auto peak = std::max_element(alpha.begin(), alpha.end()) - alpha.begin();
        EXPECT_NEAR(double(peak - lit), 10, 1.5);
        EXPECT_GT(alpha[size_t(peak)], 0.97f);
        EXPECT_LT(alpha.back(), 0.05f) << "after the pulse the glow stays dark";
        // No transition: no new pulse.
        const float before = glow.Alpha;
        s.Frames(50, 100);
        EXPECT_EQ(glow.Alpha, before);
        // Leaving the menu 10 s after the last restart restarts the pulse,
        // which shows once the player is back.
        now += std::chrono::seconds(20);
        s.Click(s.Menu(), {240, 400});
        ASSERT_TRUE(s.RunUntil([&] { return !s.Game().IsTransitioning; }, {}, 100));
        s.Game().StartTransition("menu");
        ASSERT_TRUE(s.RunUntil([&] { return !s.Game().IsTransitioning; }, {}, 100));
        bool relit = false;
        for (int i = 0; i < 40 && !relit; ++i) {
            s.Frame({}, 100);
            relit = glow.Alpha > 0.5f;
        }
        EXPECT_TRUE(relit);
    }
    platform::WallClock::SetForTesting(nullptr);
}

// A later pulse needs more than 10 s of wall clock since the last restart:
// a transition at exactly 10 s leaves the glow dark, one a millisecond later relights it.
TEST(GridButton, GlowRestartsOnlyMoreThanTenSecondsAfterTheLastRestart)
{
    using namespace std::chrono_literals;
    using Glow = promo::ads::GridButtonWidget::GlowAnimator;
    const platform::WallClock::TimePoint start =
        std::chrono::system_clock::time_point(std::chrono::hours(1000));
    platform::WallClock::TimePoint now = start;
    platform::WallClock::SetForTesting([&] { return now; });
    {
        OfferSession s;
        auto& game = s.Game();
        const auto update = [&](Glow& glow, double seconds, bool transition) {
            game.IsTransitioning = transition;
            platform::GameTime t;
            t.ElapsedGameTime = platform::TimeSpan::FromMilliseconds(seconds * 1000);
            glow.Update(game, t);
        };
        // The brightest value within the next 5 s of updates without a transition.
        const auto brightest = [&](Glow& glow) {
            float most = 0;
            for (int i = 0; i < 50; ++i) {
                update(glow, 0.1, false);
                most = std::max(most, glow.Alpha);
            }
            return most;
        };
        struct Case {
            std::chrono::milliseconds After;
            bool Relights;
        };
        for (const Case& c : {Case{10'000ms, false}, Case{10'001ms, true}}) {
            now = start;
            Glow glow;
            brightest(glow); // the first pulse, no transition needed
            now = start + 5s;
            update(glow, 0, true); // restarts: the next one is due after start + 15 s
            ASSERT_GT(brightest(glow), 0.9f);
            ASSERT_LT(glow.Alpha, 0.05f);
            update(glow, 5, false); // the restart check's countdown has run out
            now = start + 5s + c.After;
            update(glow, 0, true);
            EXPECT_EQ(brightest(glow) > 0.9f, c.Relights) << c.After.count() << " ms after the restart";
        }
        game.IsTransitioning = false;
    }
    platform::WallClock::SetForTesting(nullptr);
}

} // namespace
