/*
 * Exercises a banner ad control from being placed to being unloaded: which source fills it, how it
 * moves on after errors, what its two in-house image layers show and open on a tap, when it asks
 * for a new ad, and what the debug overlay draws. A typical test places a control on the canvas,
 * answers its request by index, and pumps until the scripted kit, the selector or the queued
 * delays reach the expected state. Time runs on separate tracks: Advance moves the clock that
 * timestamps use, delays.Fire releases queued waits of one length, and canvas->Advance drives the
 * storyboards and the refresh timer. Focus, the environment, the banner controller and the overlay
 * margin are shared state outside a single control, so the order in which a test sets them and
 * places its control matters.
 */
#include "AdControlFixture.h"

#include <filesystem>
#include <fstream>

#include "BuildConfig.h"
#include "DrovelConfig.h"
#include "platform/files/Paths.h"
#include "promo/ABTest.h"
#include "platform/host/AppFocusUtils.h"
#include "platform/host/Cursor.h"
#include "promo/DrovelLib.h"
#include "harness/FakeImageHost.h"
#include "promo/ads/DrovelBannerDebugText.h"

using namespace std::chrono_literals;
using namespace adtest;
using promo::DrovelAdType;
using promo::ads::DrovelAdControl;

namespace {

// Compares addresses, so a second kit banner with the same settings does not pass for the first
// one.
bool HasChild(const DrovelAdControl& control, const platform::OverlayControl* child)
{
    for (const auto& c : control.MainCanvasChildren())
        if (c.get() == child)
            return true;
    return false;
}

// Builds a whole new snapshot on every call, so a tap takes two of them: one with the button down,
// then one at the same point with it up.
platform::InputSnapshot Mouse(int x, int y, bool down)
{
    platform::InputSnapshot in;
    in.Mouse.X = x;
    in.Mouse.Y = y;
    in.Mouse.LeftButton = down ? platform::ButtonState::Pressed : platform::ButtonState::Released;
    return in;
}

} // namespace

// ---- show cycle with the scripted kit -------------------------------------------

TEST_F(AdControlTest, KitErrorMovesToTheInHouseSourceAndDropsTheKitBanner)
{
    // The fractions are chosen to tell cutting off from rounding: 300.6 by 250.9 must reach the
    // kit as 300 by 250, where rounding would give 301 by 251.
    auto control = Place(DrovelAdType::Web300x250, 300.6, 250.9);
    Answer(0, InHouseAd(), true);
    // The banner list and its setups are checked in this order because the lines below read
    // element 0 of both.
    ASSERT_TRUE(PumpUntil([&] { return !kit->Banners.empty() && !kit->Banners[0]->Setups.empty(); }));
    auto banner = kit->Banners[0];
    EXPECT_EQ(banner->Setups[0].PlacementId, "unit-300");
    EXPECT_EQ(banner->Setups[0].Width, 300); // fractions dropped
    EXPECT_EQ(banner->Setups[0].Height, 250);
    EXPECT_FALSE(banner->Setups[0].AutoRefresh);
    EXPECT_TRUE(HasChild(*control, banner.get()));

    banner->RaiseError(204, "no fill");
    // The in-house layers and the removal of the kit banner are waited for separately, so the test
    // does not depend on both happening in the same pump.
    ASSERT_TRUE(PumpUntil([&] { return control->TopLayer() != nullptr; }));
    ASSERT_TRUE(PumpUntil([&] { return !HasChild(*control, banner.get()); }));
    EXPECT_EQ(DrovelAdControl::GetPerBannerAdProviderInstanceData(*control)->Kit(), nullptr);
    EXPECT_EQ(control->CurrentMediationProvider(), drovel);
    // The recorded error joins the code, the message, the placement id and the whole-pixel size
    // that was asked for.
    EXPECT_EQ(DrovelAdControl::GetPerBannerAdProviderInstanceData(*control)->DebugText->LastKorvaneBannerAdError(),
              "204 no fill unit-300 300x250");
}

TEST_F(AdControlTest, AnErrorBurstMovesTheCycleOnOnce)
{
    auto control = Place();
    Answer(0, InHouseAd(), true);
    ASSERT_TRUE(PumpUntil([&] { return !kit->Banners.empty() && !kit->Banners[0]->Setups.empty(); }));
    auto banner = kit->Banners[0];
    // All four errors, 500 to 503, are raised before anything is pumped. If each one moved the
    // cycle, the selector would be asked five times instead of twice.
    for (int i = 0; i < 4; ++i)
        banner->RaiseError(500 + i, "burst");
    ASSERT_TRUE(PumpUntil([&] { return control->TopLayer() != nullptr; }));
    // Gives the three surplus errors time to do their damage; without it the counts below could
    // look right merely because they were read too early.
    Settle();
    EXPECT_EQ(selector->Calls.load(), 2); // Korvane, then one move to the in-house banner
    EXPECT_EQ(delays.Count(), 0u);
    EXPECT_EQ(kit->Banners.size(), 1u);
}

TEST_F(AdControlTest, AKitImpressionRequestsNothing)
{
    auto control = Place();
    Answer(0, InHouseAd(), true);
    ASSERT_TRUE(PumpUntil([&] { return !kit->Banners.empty() && !kit->Banners[0]->Setups.empty(); }));
    Advance(20s); // past the 15 s retrigger span, which is recorded but never acted on
    kit->Banners[0]->RaiseImpression();
    Settle();
    // The impression moves the recorded time to the present clock, 20 s after the start, and that
    // is its whole effect: request count, selector calls and delays stay as they were.
    EXPECT_EQ(control->TimeOfLastKorvaneImpressionOrRequest(),
              std::chrono::system_clock::time_point(std::chrono::milliseconds(nowMs.load())));
    EXPECT_EQ(control->TimeToRetriggerMediationWhenKorvaneIsActive(), 15000ms);
    EXPECT_EQ(RequestCount(), 1u);
    EXPECT_EQ(selector->Calls.load(), 1);
    EXPECT_EQ(delays.Count(), 0u);
    EXPECT_TRUE(HasChild(*control, kit->Banners[0].get()));
}

// The detector remembers the first provider named and when its window opened. In the first
// sequence the pass at 6000 ms opens a new window, which is why 6500 ms is refused. In the second
// the window opens at 100 ms, so 5099 ms is 4999 ms in and refused, while 5100 ms is exactly 5 s
// and passes. The refusals at 300 and 5099 ms do not push the window further out.
TEST(MediationRefreshCycleDetector, ReturnsToTheFirstProviderAtMostOnceInFiveSeconds)
{
    using Detector = DrovelAdControl::MediationRefreshCycleDetector;
    // Times are handed to the detector as arguments, so five seconds pass here without any
    // waiting.
    const auto t0 = std::chrono::system_clock::time_point(std::chrono::seconds(1'000'000));
    std::shared_ptr<ads::AdProvider> a = std::make_shared<ads::KorvaneBannerAdProvider>();
    std::shared_ptr<ads::AdProvider> b = std::make_shared<ads::DrovelMediationBannerAdProvider>();
    // A different object of the same provider type: the detector has to match by id, since a
    // pointer comparison would let this one through.
    std::shared_ptr<ads::AdProvider> aAgain = std::make_shared<ads::KorvaneBannerAdProvider>(); // same id
    struct Step {
        std::shared_ptr<ads::AdProvider> provider;
        std::chrono::milliseconds at;
        bool expected;
    };
    struct Sequence {
        const char* name;
        std::vector<Step> steps;
    } sequences[] = {
        {"first call names a provider",
         {
             {a, 0ms, true},          // the very first call opens the window
             {b, 500ms, true},        // another id always passes
             {aAgain, 1000ms, false}, // back at the first id within 5 s
             {nullptr, 1500ms, true},
             {a, 6000ms, true}, // 5 s after the window opened
             {a, 6500ms, false},
         }},
        {"first call names none",
         {
             {nullptr, 0ms, true}, // the next provider becomes the first
             {a, 100ms, true},
             {b, 200ms, true},
             {a, 300ms, false},
             {a, 5099ms, false},
             {a, 5100ms, true},
         }},
    };
    for (const auto& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        // The window carries over from step to step, so the steps of a sequence share one detector
        // and the next sequence starts with a fresh one.
        Detector detector(t0);
        for (const auto& s : sequence.steps) {
            SCOPED_TRACE(s.at.count());
            EXPECT_EQ(detector.CanShowAd(s.provider, t0 + s.at), s.expected);
        }
    }
}

TEST_F(AdControlTest, FailingBackToTheFirstProviderWaitsFiveSeconds)
{
    // Both sources fail here, so the rotation comes round to its first provider within five
    // seconds. The return is then put off by a 5000 ms delay instead of being tried at once, which
    // would loop quickly through failing sources.
    auto control = Place();
    auto failed = std::make_shared<promo::AdData>(); // a fallback answer: no in-house banner
    failed->ResponseType = promo::ResponseType::Fallback;
    Answer(0, failed, false);
    ASSERT_TRUE(PumpUntil([&] { return !kit->Banners.empty() && !kit->Banners[0]->Setups.empty(); }));
    kit->Banners[0]->RaiseError(204, "no fill");
    // The in-house source cannot show a fallback answer: the next source after 50 ms.
    ASSERT_TRUE(PumpUntil([&] { return delays.Count(50ms) == 1; }));
    // 1200 ms is past the one-second gap kept between Korvane shows but still inside the
    // five-second window, so the 5000 ms delay that follows can only come from the window.
    Advance(1200ms);
    delays.Fire(50ms);
    ASSERT_TRUE(PumpUntil([&] { return delays.Count(5000ms) == 1; }));
    Settle();
    EXPECT_EQ(kit->Banners.size(), 1u); // the kit was not asked again
    // The choice is recorded before the window check holds it back, so the current provider
    // already reads Korvane although the kit got no second setup.
    EXPECT_EQ(control->CurrentMediationProvider(), korvane);

    // The retry asks again from the provider just chosen, then comes back.
    Advance(5000ms);
    delays.Fire(5000ms);
    ASSERT_TRUE(PumpUntil([&] { return delays.Count(50ms) == 1; })); // in-house fails again
    delays.Fire(50ms);
    // The clock now stands at 6200 ms, beyond the five-second window, so the kit may be asked
    // again. It gets a second banner, as the first was dropped after its error.
    ASSERT_TRUE(PumpUntil([&] { return kit->Banners.size() == 2 && !kit->Banners[1]->Setups.empty(); }));
}

TEST_F(AdControlTest, WithoutFocusTheCycleRetriesOnceASecond)
{
    // Focus is taken away before the answer arrives, so the cycle meets the focus check on its
    // very first pass. The refresh timer stops with the focus as well.
    auto control = Place();
    platform::AppFocusUtils::SetFocused(false);
    EXPECT_FALSE(control->HasRefreshTimer());
    Answer(0, InHouseAd(), true);
    // Each round fires the one queued retry and expects exactly one new delay in its place. The
    // total count guards against retries piling up, and the selector must stay unasked throughout.
    for (int second = 0; second < 3; ++second) {
        ASSERT_TRUE(PumpUntil([&] { return delays.Count(1000ms) == 1; }));
        EXPECT_EQ(delays.Count(), 1u);
        EXPECT_EQ(selector->Calls.load(), 0);
        delays.Fire(1000ms);
    }
    ASSERT_TRUE(PumpUntil([&] { return delays.Count(1000ms) == 1; }));
    // Focus returns while a retry is still queued. Firing that retry lets the cycle go on, and the
    // selector is then asked for the first time.
    platform::AppFocusUtils::SetFocused(true);
    EXPECT_TRUE(control->HasRefreshTimer());
    delays.Fire(1000ms);
    ASSERT_TRUE(PumpUntil([&] { return selector->Calls.load() == 1; }));
    // The selector is asked before the control takes its answer.
    ASSERT_TRUE(PumpUntil([&] { return control->CurrentMediationProvider() != nullptr; }));
    EXPECT_EQ(control->CurrentMediationProvider(), korvane); // the rotation starts from the top
}

TEST_F(AdControlTest, KitSwitchCountsAsFocus)
{
    auto control = Place();
    platform::AppFocusUtils::SetFocused(false);
    // The switch is a static member, so it acts on the whole program and not on one control. While
    // it is on, the cycle runs without focus: the selector is asked and no one-second retry is
    // queued.
    platform::KorvaneBannerControl::DEBUG_FORCE_DISABLE_MINIMIZE_CHECK = true;
    Answer(0, InHouseAd(), true);
    ASSERT_TRUE(PumpUntil([&] { return selector->Calls.load() == 1; }));
    EXPECT_EQ(delays.Count(1000ms), 0u);
    platform::KorvaneBannerControl::DEBUG_FORCE_DISABLE_MINIMIZE_CHECK = false;
}

TEST_F(AdControlTest, KorvaneShowsAreAtLeastOneSecondApart)
{
    auto control = Place();
    Answer(0, InHouseAd(), true);
    ASSERT_TRUE(PumpUntil([&] { return !kit->Banners.empty() && kit->Banners[0]->Setups.size() == 1; }));
    auto banner = kit->Banners[0];

    // Checks both sides of the limit. At 999 ms the show is put off by a 50 ms delay, and one more
    // millisecond makes exactly 1000 ms, which is enough.
    Advance(999ms);
    control->ShowNextAd(InHouseAd(), true); // the rotation starts again at Korvane
    ASSERT_TRUE(PumpUntil([&] { return delays.Count(50ms) == 1; }));
    Settle();
    EXPECT_EQ(banner->Setups.size(), 1u); // too soon: deferred

    Advance(1ms);
    delays.Fire(50ms);
    // The second setup arrives on the same banner object: with no error in between, the kit banner
    // is kept and set up again.
    ASSERT_TRUE(PumpUntil([&] { return banner->Setups.size() == 2; }));
    Settle();
    EXPECT_EQ(delays.Count(), 0u);
}

TEST_F(AdControlTest, TwoControlsHandOverInFiftyMillisecondStepsUntilOneIsUnloaded)
{
    // While two controls are loaded neither may show, so both keep waiting in 50 ms steps.
    // Requests are numbered in the order the controls were placed: 0 belongs to the old one and 1
    // to the newer, and the answers come in reverse on purpose.
    auto old = Place();
    auto newer = Place();
    Answer(1, InHouseAd(), true);
    Answer(0, InHouseAd(), true);
    for (int step = 0; step < 3; ++step) {
        // Two delays, one for each control. Waiting for both before firing keeps the controls in
        // step, and the selector must not be asked as long as they share the provider.
        ASSERT_TRUE(PumpUntil([&] { return delays.Count(50ms) == 2; }));
        Settle();
        EXPECT_EQ(selector->Calls.load(), 0);
        delays.Fire(50ms);
    }
    ASSERT_TRUE(PumpUntil([&] { return delays.Count(50ms) == 2; }));
    // The unload happens while both delays are queued. When they fire, the newer control finds
    // itself alone and goes on, and the old one's leftover delay must not bring the kit banner
    // back to it.
    canvas->Remove(old.get());
    delays.Fire(50ms);
    ASSERT_TRUE(PumpUntil([&] { return !kit->Banners.empty() && HasChild(*newer, kit->Banners.back().get()); }));
    EXPECT_FALSE(HasChild(*old, kit->Banners.back().get()));
}

TEST_F(AdControlTest, ANewControlTakesTheKitBannerFromTheOldOne)
{
    // The hand-over goes through the unload: the old control lets go of its kit banner as soon as
    // it leaves the canvas, and the next control gets a new banner, not the used one.
    auto old = Place();
    Answer(0, InHouseAd(), true);
    ASSERT_TRUE(PumpUntil([&] { return !kit->Banners.empty() && !kit->Banners[0]->Setups.empty(); }));
    auto banner = kit->Banners[0];
    canvas->Remove(old.get()); // the unload drops the provider's kit banner
    EXPECT_FALSE(HasChild(*old, banner.get()));
    auto newer = Place(DrovelAdType::Web728x90, 728, 90);
    Answer(1, InHouseAd(), true);
    ASSERT_TRUE(PumpUntil([&] { return kit->Banners.size() == 2 && !kit->Banners[1]->Setups.empty(); }));
    EXPECT_TRUE(HasChild(*newer, kit->Banners[1].get()));
    // Placement id and size follow the new control's type, 728x90, so nothing of the earlier
    // 300x250 setup is left.
    EXPECT_EQ(kit->Banners[1]->Setups[0].PlacementId, "unit-728");
    EXPECT_EQ(kit->Banners[1]->Setups[0].Width, 728);
}

TEST_F(AdControlTest, NoProviderShowsAndSchedulesNothing)
{
    // The reset leaves the controller without registered sources. The selector is set again so the
    // test can see that it was asked once and had nothing to offer.
    ads::BannerAdController::ResetForTesting();
    ads::BannerAdController::Instance().SetProviderSelector(selector);
    auto control = Place();
    Answer(0, InHouseAd(), false);
    ASSERT_TRUE(PumpUntil([&] { return selector->Calls.load() == 1; }));
    Settle();
    // An empty choice ends the cycle. A retry queued here would keep asking for a source that does
    // not exist.
    EXPECT_EQ(delays.Count(), 0u);
    EXPECT_TRUE(control->MainCanvasChildren().empty());
}

TEST_F(AdControlTest, FallbackListLosesItsFirstEntryUnlessTheAnswerIsAStandardBanner)
{
    // One entry is taken off for each pass with a fallback type, so 2 becomes 1 and 1 becomes 0. A
    // StandardWPBanner answer keeps both of its entries, and an already empty list stays empty
    // instead of being popped.
    struct Case {
        promo::ResponseType type;
        size_t entries;
        size_t expected;
    } cases[] = {
        {promo::ResponseType::Fallback, 2, 1},
        {promo::ResponseType::FallbackToStandardWPBanner, 1, 0},
        {promo::ResponseType::StandardWPBanner, 2, 2},
        {promo::ResponseType::Fallback, 0, 0},
    };
    auto control = Place();
    int passes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto data = InHouseAd();
        data->ResponseType = c.type;
        // The round brackets choose the constructor that makes the given number of copies of one
        // capability.
        data->Fallback = promo::CapabilityList(c.entries, promo::Capability::Pubcenter());
        control->ShowNextAd(data, true);
        ++passes;
        // Both conditions are needed: the selector is asked before the control takes over the
        // answer, and one control serves all four cases, so its call count keeps growing.
        ASSERT_TRUE(PumpUntil([&] { return selector->Calls.load() == passes && control->CurrentAdData() == data; }));
        EXPECT_EQ(data->Fallback->size(), c.expected);
        Settle();
        // Drops whatever this case left queued; a delay carried into the next case could ask the
        // selector again and upset the count.
        delays.Clear();
    }
}

// ---- in-house banners ------------------------------------------------------------

class InHouseTest : public AdControlTest {
protected:
    // The base set-up has to run first, because the reset then clears the controller it prepared.
    // With the in-house source as the sole registered one, these tests reach the image layers
    // without first having to fail the kit.
    void SetUp() override
    {
        AdControlTest::SetUp();
        ads::BannerAdController::ResetForTesting();
        ads::BannerAdController::Instance().RegisterMediationProvider(drovel);
        ads::BannerAdController::Instance().SetProviderSelector(selector);
        // One image holds two 300x250 frames, one above the other; the upper layer shows the first
        // and the lower layer the second.
        images["banner.png"] = TwoFramePng(300, 500, 0xFF0000FF, 0x0000FFFF);
    }

    // Places a control and shows one in-house answer with its image loaded.
    std::shared_ptr<DrovelAdControl> Shown(const std::shared_ptr<promo::AdData>& data, double width = 300)
    {
        // The height is worked out from the width to keep the 300 to 250 shape, so a width of 600
        // gives a height of 500.
        auto control = Place(DrovelAdType::Web300x250, width, width * 250 / 300);
        Answer(0, data, true);
        // A fatal assertion needs a function that returns void, so a timeout is recorded here as a
        // plain failure and the caller still gets its control.
        EXPECT_TRUE(PumpUntil([&] { return control->TopLayer() && control->TopLayer()->Texture; }));
        return control;
    }

    // Presses and releases at one point 20 pixels inside the control's top left corner. The
    // control must already be on the canvas, since the input goes through the canvas and not
    // straight to the control.
    void Tap(const DrovelAdControl& control)
    {
        const int x = static_cast<int>(control.Left) + 20;
        const int y = static_cast<int>(control.Top) + 20;
        auto down = Mouse(x, y, true);
        canvas->ProcessInput(down);
        auto up = Mouse(x, y, false);
        canvas->ProcessInput(up);
    }
};

TEST(GetAdBounds, FrameSizesByBannerType)
{
    // Types without a frame size of their own fall back to 250x250, even where the name carries
    // other numbers: Button250x80 and Incentivized480x80 both give 250x250. The rectangle starts
    // at 0,0 in all cases.
    struct Case {
        DrovelAdType type;
        int w, h;
    } cases[] = {
        {DrovelAdType::Regular480x80, 480, 80},   {DrovelAdType::Web728x90, 728, 90},
        {DrovelAdType::Web300x250, 300, 250},     {DrovelAdType::Web160x600, 160, 600},
        {DrovelAdType::Web250x250, 250, 250},     {DrovelAdType::Win8LargeFlag210x280, 210, 280},
        {DrovelAdType::Web300x600, 300, 600},     {DrovelAdType::Incentivized480x80, 250, 250},
        {DrovelAdType::TopLeftCorner200x200, 250, 250}, {DrovelAdType::Button250x80, 250, 250},
        {DrovelAdType::Unknown, 250, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(DrovelAdControl::GetAdBounds(c.type), (platform::Rectangle{0, 0, c.w, c.h}));
    }
}

TEST_F(InHouseTest, LayersShowTheUpperAndLowerFrameScaledByTheControlWidth)
{
    for (double width : {300.0, 600.0}) {
        SCOPED_TRACE(width);
        // Replacing the canvas unloads the control of the previous width, and the queued delays
        // are then cleared, so the second round has a single active control.
        canvas = std::make_unique<platform::OverlayCanvas>(device);
        Settle();
        delays.Clear();
        // Read before placing, because the control's own request takes the next index, and the
        // numbering runs on through both rounds.
        const size_t request = RequestCount();
        auto control = Place(DrovelAdType::Web300x250, width, 250);
        Answer(request, InHouseAd(), true);
        ASSERT_TRUE(PumpUntil([&] { return control->TopLayer() && control->TopLayer()->Texture; }));
        // The scale comes from the width alone: 600 / 300 gives 2, and the frame becomes 600 by
        // 500 although the control is only 250 high.
        const float s = static_cast<float>(width / 300);
        auto top = control->TopLayer();
        auto bottom = control->BottomLayer();
        EXPECT_EQ(top->SourceClip, (platform::Rectangle{0, 0, 300, 250}));
        EXPECT_EQ(bottom->SourceClip, (platform::Rectangle{0, 250, 300, 250}));
        EXPECT_EQ(top->RenderScale, (platform::Vector2{s, s}));
        // The lower frame sits one frame height down in the image, so its layer is moved up by
        // that height after scaling: 250 at scale 1, 500 at scale 2. Without the shift the two
        // layers would not overlap and could not cross-fade.
        EXPECT_EQ(bottom->RenderTranslate, (platform::Vector2{0, -250 * s}));
        EXPECT_EQ(top->Opacity, 1.0f);
        EXPECT_EQ(bottom->Opacity, 0.0f);
        // Both frames land on the control's own rectangle.
        const platform::Vector2 origin(100, 200);
        for (const auto& layer : {top, bottom}) {
            const auto r = layer->ScreenRect(origin, 1.0f);
            EXPECT_FLOAT_EQ(r.X, 100);
            EXPECT_FLOAT_EQ(r.Y, 200);
            EXPECT_FLOAT_EQ(r.Width, 300 * s);
            EXPECT_FLOAT_EQ(r.Height, 250 * s); // the frame follows the width, not the height
        }
        // The lower layer is drawn first, under the upper one.
        ASSERT_EQ(control->MainCanvasChildren().size(), 2u);
        EXPECT_EQ(control->MainCanvasChildren()[0], bottom);
    }
}

TEST_F(InHouseTest, FramesCrossFadeEveryFiveSeconds)
{
    auto control = Shown(InHouseAd());
    auto top = control->TopLayer();
    auto bottom = control->BottomLayer();
    // Moves the canvas time that the storyboards run on. A frame stands still for 4.5 s and fades
    // for 0.5 s, so 4.75 s is the middle of the first fade and 5 s its end.
    auto step = [&](double seconds) { canvas->Advance(platform::TimeSpan::FromSeconds(seconds)); };
    step(4.5);
    EXPECT_FLOAT_EQ(top->Opacity, 1.0f);
    EXPECT_FLOAT_EQ(bottom->Opacity, 0.0f);
    step(0.25);
    EXPECT_NEAR(top->Opacity, 0.5f, 1e-3);
    EXPECT_NEAR(bottom->Opacity, 0.5f, 1e-3);
    step(0.25);
    EXPECT_FLOAT_EQ(top->Opacity, 0.0f);
    EXPECT_FLOAT_EQ(bottom->Opacity, 1.0f);
    // The second storyboard has to be running as soon as the first fade is over; it brings the
    // upper frame back at 10 s.
    EXPECT_TRUE(control->Storyboard("bottomStory")->IsRunning());
    step(4.5);
    EXPECT_FLOAT_EQ(bottom->Opacity, 1.0f);
    step(0.5);
    EXPECT_FLOAT_EQ(top->Opacity, 1.0f); // a whole cycle: 10 s
    EXPECT_FLOAT_EQ(bottom->Opacity, 0.0f);
    EXPECT_TRUE(control->Storyboard("topStory")->IsRunning());
}

TEST_F(InHouseTest, ANewAnswerKeepsTheLayersAndStartsAgainFromTheUpperFrame)
{
    auto control = Shown(InHouseAd());
    auto top = control->TopLayer();
    // 5.2 s is past the first fade, so the second storyboard is running and the new answer has
    // something to stop and rewind.
    canvas->Advance(platform::TimeSpan::FromSeconds(5.2)); // lower frame in front
    control->ShowNextAd(InHouseAd(), true);
    // Shown accounts for the first selector call and this answer for the second. The opacity shows
    // that the new answer has really been applied and not just chosen.
    ASSERT_TRUE(PumpUntil([&] { return selector->Calls.load() == 2 && top->Opacity == 1.0f; }));
    // The layer objects are reused, which is why handlers could pile up: subscribing again for
    // each answer would open the address twice on one tap.
    EXPECT_EQ(control->TopLayer(), top);
    EXPECT_FALSE(control->Storyboard("bottomStory")->IsRunning());
    // Exactly one tap handler per layer after two answers.
    Tap(*control);
    EXPECT_EQ(Launched().size(), 1u);
}

// Held on the banner when the window loses the focus: the press ends with no
// click; the next tap clicks.
TEST_F(InHouseTest, AFocusLossWhileHeldOnTheBannerOpensNothing)
{
    auto control = Shown(InHouseAd());
    const int x = static_cast<int>(control->Left) + 20;
    const int y = static_cast<int>(control->Top) + 20;
    // Both rounds use the same control, so a press that was not fully forgotten in the mouse round
    // would show up in the finger round.
    for (const bool finger : {false, true}) {
        SCOPED_TRACE(finger ? "finger" : "mouse");
        platform::InputSnapshot down = Mouse(x, y, true);
        platform::InputSnapshot lost = Mouse(x, y, false);
        // The button comes up in the same place as an ordinary release would; the cancel flag is
        // the one thing that tells this from a tap.
        lost.Mouse.LeftCancelled = true;
        if (finger) {
            platform::TouchLocation t;
            t.Id = 7;
            t.State = platform::TouchLocationState::Pressed;
            t.Position = platform::Vector2(float(x), float(y));
            // Clears the mouse part, so the finger round cannot pass or fail because of a mouse
            // button. The touch keeps id 7 in both snapshots, which ties the release to its press.
            down = {};
            down.Touches = {t};
            t.State = platform::TouchLocationState::Released;
            t.Cancelled = true;
            lost = {};
            lost.Touches = {t};
        }
        canvas->ProcessInput(down);
        canvas->ProcessInput(lost);
        EXPECT_TRUE(Launched().empty());
    }
    Tap(*control);
    EXPECT_EQ(Launched().size(), 1u);
}

// One tap and its outcome. With a market id the click address is pinged and the store page opened;
// without one the click address itself is opened and not pinged. A case that pings must also set
// clickUrl, because the test reads it to build the expected list.
struct TapCase {
    const char* name;
    std::optional<std::string> marketId;
    std::optional<std::string> clickUrl;
    bool pings;
    std::optional<std::string> opens; // "store" for the mapped store page
};

class TapTest : public InHouseTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(TapTest, OpensOnlyCheckedAddresses)
{
    const TapCase& c = GetParam();
    auto data = InHouseAd();
    data->MarketId = c.marketId;
    data->ClickUrl = c.clickUrl;
    auto control = Shown(data);
    int engaged = 0;
    control->IsEngagedChanged.Subscribe([&] { ++engaged; });
    Tap(*control);
    // The engagement event comes once for each tap, including the taps that open nothing.
    EXPECT_EQ(engaged, 1);
    EXPECT_EQ(Pinged(), c.pings ? std::vector<std::string>{*c.clickUrl} : std::vector<std::string>{});
    std::vector<std::string> expected;
    if (c.opens && *c.opens == "store") {
        std::string page = config::STORE_PRODUCT_PAGE_PATTERN;
        // Puts the market id in place of the four characters "{id}". The pattern must contain
        // them, since replace throws when find has found nothing.
        page.replace(page.find("{id}"), 4, *c.marketId);
        expected.push_back(page);
    } else if (c.opens) {
        expected.push_back(*c.opens);
    }
    EXPECT_EQ(Launched(), expected);
}

// A market id that is refused, such as "x/../y", ".." or "._-", opens nothing at all: the click
// address is still pinged if there is one, but it is not opened in place of the store page. Among
// the plain click addresses tried here the https one opens, while file:, javascript: and "-x" do
// not.
INSTANTIATE_TEST_SUITE_P(
    Taps, TapTest,
    ::testing::Values(
        TapCase{"StoreId", "Velmora.Dominoes_8wekyb3d8bbwe", "https://click.example/c?id=1", true, "store"},
        TapCase{"StoreIdWithoutClick", "Velmora.Dominoes_8wekyb3d8bbwe", std::nullopt, false, "store"},
        TapCase{"StoreIdWithBadCharacters", "x/../y", "https://click.example/c", true, std::nullopt},
        TapCase{"StoreIdParent", "..", "https://click.example/c", true, std::nullopt},
        TapCase{"StoreIdOnlyPunctuation", "._-", std::nullopt, false, std::nullopt},
        TapCase{"Https", std::nullopt, "https://example.com/offer?a=1", false, "https://example.com/offer?a=1"},
        TapCase{"File", std::nullopt, "file:///etc/passwd", false, std::nullopt},
        TapCase{"Script", std::nullopt, "javascript:alert(1)", false, std::nullopt},
        TapCase{"Option", std::nullopt, "-x", false, std::nullopt},
        TapCase{"NoAddress", std::nullopt, std::nullopt, false, std::nullopt}),
    [](const ::testing::TestParamInfo<TapCase>& info) { return std::string(info.param.name); });

// Taps around the ends of the cross-fade: the pressed layer fades out, or the
// other one fades in over it, before the release.
struct FadeTapCase {
    const char* name;
    double beforePress; // seconds of the cross-fade loop
    double held;        // seconds from press to release
    bool onTop;         // the layer the press lands on
};

class FadeTapTest : public InHouseTest, public ::testing::WithParamInterface<FadeTapCase> {};

TEST_P(FadeTapTest, APressOnOneLayerTapsWhateverTheFadeDoesBeforeTheRelease)
{
    const FadeTapCase& c = GetParam();
    auto control = Shown(InHouseAd());
    auto top = control->TopLayer();
    auto pressed = c.onTop ? top : control->BottomLayer();
    auto other = c.onTop ? control->BottomLayer() : top;
    // Frames as the game runs them, so each storyboard starts the next one.
    auto run = [&](double seconds) {
        // Adding 0.5 rounds to the nearest frame. A product such as 0.7 * 60 can land just under
        // 42, and cutting it off would lose a frame.
        for (int frames = static_cast<int>(seconds * 60 + 0.5); frames > 0; --frames)
            canvas->Advance(platform::TimeSpan::FromSeconds(1.0 / 60));
    };
    run(c.beforePress);
    auto down = Mouse(150, 250, true);
    canvas->ProcessInput(down);
    ASSERT_GT(pressed->Opacity, 0.0f);
    // Confirms that the timing of the case really puts the press on the intended layer; otherwise
    // the case could pass without testing what its name says.
    ASSERT_EQ(top->Opacity > 0.0f, c.onTop); // the upper layer takes the press whenever it shows
    run(c.held);
    ASSERT_GT(other->Opacity, 0.0f); // the release lands where the other frame shows
    auto up = Mouse(150, 250, false);
    canvas->ProcessInput(up);
    // Exactly one address: the tap must neither get lost when the layers change places nor be
    // counted by both of them.
    EXPECT_EQ(Launched(), std::vector<std::string>{"https://click.example/c?id=1"});
}

// In the first case the press at 4.9 s meets the upper layer at about 0.2 opacity, and at 5.1 s it
// is gone. In the second the press at 9.4 s is just before the fade at 9.5 s, and at 9.65 s the
// upper layer is back at about 0.3. In the third the release at 10.1 s comes after the lower layer
// has faded out.
INSTANTIATE_TEST_SUITE_P(FadeEnds, FadeTapTest,
                         ::testing::Values(FadeTapCase{"UpperLayerFadedOut", 4.9, 0.2, true},
                                           FadeTapCase{"UpperLayerFadingInOverTheLower", 9.4, 0.25, false},
                                           FadeTapCase{"LowerLayerFadedOut", 9.4, 0.7, false}),
                         [](const ::testing::TestParamInfo<FadeTapCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(AdControlTest, ABannerHiddenBetweenPressAndReleaseTakesNoTap)
{
    // The image is added here because this test needs the kit as well, and so uses the base
    // fixture instead of the in-house one that brings the image along.
    images["banner.png"] = TwoFramePng(300, 500, 0xFF0000FF, 0x0000FFFF);
    auto control = Place();
    Answer(0, InHouseAd(), true);
    ASSERT_TRUE(PumpUntil([&] { return !kit->Banners.empty() && !kit->Banners[0]->Setups.empty(); }));
    kit->Banners[0]->RaiseError(204, "no fill");
    ASSERT_TRUE(PumpUntil([&] { return control->TopLayer() && control->TopLayer()->Texture; }));
    auto down = Mouse(150, 250, true);
    canvas->ProcessInput(down);
    // A new answer between press and release starts the rotation at the kit again, which takes the
    // in-house layers away. The release then falls on a place where the pressed layer no longer
    // is, and must not open its address.
    control->ShowNextAd(InHouseAd(), true); // the cycle goes back to the kit
    ASSERT_TRUE(PumpUntil([&] { return control->TopLayer() == nullptr; }));
    auto up = Mouse(150, 250, false);
    canvas->ProcessInput(up);
    EXPECT_TRUE(Launched().empty());
}

TEST_F(InHouseTest, TheClickPingGoesWithoutTheServiceHeaders)
{
    testsupport::FakeImageHost host;
    host.Serve("/click", {200, "", "text/plain"});
    // Changes a copy of the present environment and swaps in the default ping alone, so the click
    // really reaches the host object, while loading, opening and the rest stay scripted.
    auto e = DrovelAdControl::Environment();
    e.Ping = promo::ads::AdControlEnvironment::Default().Ping;
    DrovelAdControl::SetEnvironment(e);
    auto data = InHouseAd();
    data->MarketId = "Velmora.Dominoes_8wekyb3d8bbwe";
    data->ClickUrl = host.Url("/click");
    auto control = Shown(data);
    Tap(*control);
    // The ping is not finished when Tap returns, so the journal is read once the host has seen the
    // request.
    ASSERT_TRUE(host.WaitForRequests("/click", 1, 20s));
    for (const auto& r : host.Journal())
        for (const auto& [name, value] : r.Headers)
            EXPECT_NE(name.rfind("X-ZVQ-", 0), 0u) << name;
}

TEST_F(InHouseTest, HandCursorOverTheBannerAndArrowWhenItGoes)
{
    auto control = Shown(InHouseAd());
    auto over = Mouse(150, 250, false);
    canvas->ProcessInput(over);
    EXPECT_EQ(platform::CurrentSystemCursor(), platform::SystemCursor::Hand);
    auto away = Mouse(1000, 700, false);
    canvas->ProcessInput(away);
    EXPECT_EQ(platform::CurrentSystemCursor(), platform::SystemCursor::Arrow);
    canvas->ProcessInput(over);
    // The control goes while the pointer is still over it. No further pointer movement follows to
    // reset the cursor, so the removal has to do it.
    canvas->Remove(control.get());
    EXPECT_EQ(platform::CurrentSystemCursor(), platform::SystemCursor::Arrow);
}

TEST_F(InHouseTest, AnAnswerThatIsNoInHouseBannerIsAnErrorAndMovesOn)
{
    auto control = Place();
    auto data = InHouseAd();
    // The response type alone decides this: the answer still carries its in-house banner data, but
    // the source refuses it, builds no layers and leaves the next try to a 50 ms delay.
    data->ResponseType = promo::ResponseType::AdsHidden;
    Answer(0, data, true);
    ASSERT_TRUE(PumpUntil([&] { return delays.Count(50ms) == 1; }));
    Settle();
    EXPECT_EQ(control->TopLayer(), nullptr);
}

TEST_F(InHouseTest, GarbageImageLeavesTheLayersEmpty)
{
    images["bad.png"] = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    auto control = Place();
    Answer(0, InHouseAd("bad.png"), true);
    ASSERT_TRUE(PumpUntil([&] { return control->TopLayer() != nullptr; }));
    // A texture is also missing while the image is still loading, so the test lets that work
    // finish before it takes the empty layer for the result of a failed decode.
    Settle();
    EXPECT_EQ(control->TopLayer()->Texture, nullptr);
}

// ---- refresh and lifetime ----------------------------------------------------------

TEST_F(AdControlTest, TheRefreshTimerBelongsToTheControlAndEndsWithItsUnload)
{
    // The subscriber count is shared by the whole program, so the test compares with the value
    // from before the control was placed instead of expecting zero.
    const int baseline = platform::AppFocusUtils::ActivatedSubscriberCount();
    auto control = Place();
    EXPECT_TRUE(control->HasRefreshTimer());
    const auto period = platform::TimeSpan::FromSeconds(promo::DrovelLib::RefreshTime());
    canvas->Advance(period);
    ASSERT_TRUE(PumpUntil([&] { return RequestCount() == 2; }));
    canvas->Remove(control.get());
    EXPECT_FALSE(control->HasRefreshTimer());
    EXPECT_EQ(platform::AppFocusUtils::ActivatedSubscriberCount(), baseline);
    // Two more full periods pass without the control on the canvas. A timer that outlived the
    // unload would raise the request count above 2.
    canvas->Advance(period);
    canvas->Advance(period);
    Settle();
    EXPECT_EQ(RequestCount(), 2u);

    // Loaded again: one subscription, one running timer.
    canvas->Add(control);
    // Loading the control again sends a request straight away, without waiting for a period to
    // end. The subscriber count must then be one above the baseline, not two.
    ASSERT_TRUE(PumpUntil([&] { return RequestCount() == 3; }));
    EXPECT_EQ(platform::AppFocusUtils::ActivatedSubscriberCount(), baseline + 1);
    canvas->Advance(period);
    ASSERT_TRUE(PumpUntil([&] { return RequestCount() == 4; }));
}

TEST_F(AdControlTest, AStoppedRefreshTimerRequestsNothing)
{
    auto control = Place();
    control->StopAutorefreshTimer_UIThread();
    EXPECT_FALSE(control->HasRefreshTimer());
    // Covers two full periods. The single request counted below is the one sent when the control
    // was placed.
    canvas->Advance(platform::TimeSpan::FromSeconds(promo::DrovelLib::RefreshTime() * 2));
    Settle();
    EXPECT_EQ(RequestCount(), 1u);
    control->StopAutorefreshTimer_UIThread(); // stopping twice is harmless
}

TEST_F(AdControlTest, AControlWithoutAProviderIgnoresBeingPlaced)
{
    // Built without a provider, so loading it must start neither a request nor a timer. It takes
    // no hits, and its last Korvane time reads as the present clock.
    auto control = std::make_shared<DrovelAdControl>();
    control->Width = 300;
    control->Height = 250;
    canvas->Add(control);
    Settle();
    EXPECT_EQ(RequestCount(), 0u);
    EXPECT_FALSE(control->HasRefreshTimer());
    EXPECT_FALSE(control->HitTest({10, 10}));
    EXPECT_EQ(control->TimeOfLastKorvaneImpressionOrRequest(),
              std::chrono::system_clock::time_point(std::chrono::milliseconds(nowMs.load())));
    canvas->Remove(control.get());
}

TEST(DrovelBannerLifetimeHelper, OnlyActiveControlAndBannerActivity)
{
    // The helper is given the controls' addresses directly, so neither control has to be on a
    // canvas for this test.
    DrovelAdControl one, two;
    auto helper = std::make_shared<promo::ads::DrovelBannerLifetimeHelper>();
    promo::ads::BannerTransformInfo info(helper);
    EXPECT_FALSE(helper->IsThisTheOnlyActiveControl(&one));

    helper->Add(&one);
    EXPECT_TRUE(helper->IsThisTheOnlyActiveControl(&one));
    EXPECT_FALSE(helper->IsThisTheOnlyActiveControl(&two));
    EXPECT_FALSE(info.IsBannerActive()); // loaded, but nothing placed yet
    // A width of 0.1 is still treated as nothing placed, so a value just above zero does not make
    // the banner active.
    info.AdWidth = 0.1;
    EXPECT_FALSE(info.IsBannerActive());
    // Starts from a fresh record, because asking IsBannerActive about an inactive banner can
    // itself reset the fields.
    info = promo::ads::BannerTransformInfo(helper);
    info.PositionTopX = 5;
    info.PositionTopY = 6;
    info.AdWidth = 300;
    info.AdHeight = 250;
    info.AdScale = 2;
    EXPECT_TRUE(info.IsBannerActive());
    EXPECT_EQ(info.AdScale, 2); // an active banner keeps its record

    helper->Add(&two);
    EXPECT_FALSE(helper->IsThisTheOnlyActiveControl(&one)); // two during a hand-over
    helper->Remove(&one);
    EXPECT_TRUE(helper->IsThisTheOnlyActiveControl(&two));

    helper->Remove(&two);
    // The question has a side effect: with no control left it answers false and puts the record
    // back from 5, 6, 300, 250 and scale 2 to zeros and scale 1. The checks below rely on this
    // call having been made first.
    EXPECT_FALSE(info.IsBannerActive());
    EXPECT_EQ(info.PositionTopX, 0);
    EXPECT_EQ(info.PositionTopY, 0);
    EXPECT_EQ(info.AdWidth, 0);
    EXPECT_EQ(info.AdHeight, 0);
    EXPECT_EQ(info.AdScale, 1.0);

    // A record without a helper has nobody to ask about loaded controls, so it counts as inactive
    // even with a width of 300.
    promo::ads::BannerTransformInfo unbound;
    unbound.AdWidth = 300;
    EXPECT_FALSE(unbound.IsBannerActive());
}

TEST_F(AdControlTest, ActivationRestartsThePeriodWithoutARequest)
{
    auto control = Place();
    const auto period = platform::TimeSpan::FromSeconds(promo::DrovelLib::RefreshTime());
    // Stops one second short of the period, so a timer that merely paused during the focus loss
    // would fire within the next two seconds.
    canvas->Advance(platform::TimeSpan::FromSeconds(promo::DrovelLib::RefreshTime() - 1));
    platform::AppFocusUtils::SetFocused(false);
    EXPECT_FALSE(control->HasRefreshTimer());
    platform::AppFocusUtils::SetFocused(true);
    EXPECT_TRUE(control->HasRefreshTimer());
    canvas->Advance(platform::TimeSpan::FromSeconds(2)); // the old period would have ended here
    Settle();
    EXPECT_EQ(RequestCount(), 1u);
    // The restarted period has already run for 2 s, so this step passes its end once and stops 2 s
    // into the following one: one new request, not two.
    canvas->Advance(period);
    ASSERT_TRUE(PumpUntil([&] { return RequestCount() == 2; }));
}

TEST_F(AdControlTest, CanvasTeardownUnloadsTheControl)
{
    auto control = Place();
    // The record is fetched first so that it can be examined after the canvas is gone. The test
    // also holds the control itself, so the unload has to come from the canvas going away and not
    // from the control being destroyed.
    auto record = DrovelAdControl::GetPerBannerAdProviderInstanceData(*control);
    EXPECT_EQ(record->LifetimeHelper->GetNumActiveControls(), 1);
    canvas.reset();
    EXPECT_EQ(record->LifetimeHelper->GetNumActiveControls(), 0);
    EXPECT_FALSE(control->HasRefreshTimer());
    // The overlay must let go of its parent on unload, or it would keep pointing at a control that
    // is no longer shown.
    EXPECT_EQ(record->DebugText->ParentOfDrovelControl(), nullptr);
}

// ---- debug overlay -------------------------------------------------------------------

TEST(BannerDebugText, WrapsAtTheLastBlankWithinOneHundredCharacters)
{
    using promo::ads::DrovelBannerDebugText;
    // Two words of 60 and a blank make 121 characters, more than the 100 allowed, so the text
    // breaks at the blank, which the line end replaces. A run of 130 has no blank to break at and
    // stays whole, and an empty input gives no line end at all.
    const std::string word(60, 'a');
    const std::string longWord(130, 'b');
    struct Case {
        std::string in, out;
    } cases[] = {
        {"short text", "short text\r\n"},
        {word + " " + word, word + "\r\n" + word + "\r\n"},
        {longWord, longWord + "\r\n"}, // no blank: the run stays on one line
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DrovelBannerDebugText::SplitLineIntoMultipleLines(c.in), c.out);
}

// Glyph-free text: 10 pixels per character, lines 20 pixels apart, each line
// drawn as one quad of its width and kept in Drawn.
class BoxText : public platform::IOverlayText {
public:
    explicit BoxText(platform::GraphicsDevice& device)
        : pixel(device.CreateTexture(1, 1, {0xFFFFFFFF}, "boxtext"))
    {
    }
    platform::Vector2 Measure(const std::string&, std::string_view text) override
    {
        return {10.0f * static_cast<float>(text.size()), 20};
    }
    float LineHeight(const std::string&) override { return 20; }
    float Baseline(const std::string&) override { return 20; }
    // Ignores the font and the last argument and stretches the one-pixel texture over the text's
    // box. The texture name is what lets a test pick these quads out of the device's recorded
    // draws.
    void Draw(platform::SpriteBatch& batch, const std::string&, std::string_view text,
              platform::Vector2 position, platform::Color color, float) override
    {
        Drawn.emplace_back(text);
        batch.Draw(*pixel,
                   platform::Rectangle{static_cast<int>(position.X), static_cast<int>(position.Y),
                                       10 * static_cast<int>(text.size()), 20},
                   std::nullopt, color);
    }

    std::vector<std::string> Drawn;

private:
    std::shared_ptr<platform::Texture2D> pixel;
};

TEST_F(AdControlTest, DebugOverlayTextIsCutAtTheBlocksSize)
{
    // The back buffer is larger than the block, which ends at 2000 by 1550, so any cutting seen
    // below is due to the block and not to the edge of the screen.
    device.ResizeBackBuffer(2600, 2400);
    BoxText text(device);
    canvas->SetText(&text);
    std::filesystem::create_directories(platform::LocalFolder());
    // The marker has to exist before the control is placed, because an overlay looks for it once
    // and keeps the result. An empty file is enough.
    std::ofstream(platform::LocalFolder() / "zvq_ad_debug.txt") << "";
    auto control = Place();
    auto debug = DrovelAdControl::GetPerBannerAdProviderInstanceData(*control)->DebugText;
    // About a hundred wrapped lines, and one word far wider than the block.
    std::string error(250, 'w');
    // Three of these words with their blanks take 92 characters and a fourth would pass 100, so
    // 300 words fill about 100 lines. At 20 pixels each that is 2000 pixels of text for a block
    // 1500 high, and the word of 250 letters is 2500 pixels wide for a block of 2000.
    for (int i = 0; i < 300; ++i)
        error += " " + std::string(30, 'e');
    debug->SetLastKorvaneBannerAdError(error);
    debug->SetDebugProviderText("Drovel");
    // The block is 2000 x 1500 at the margin; lines are 20 high.
    const platform::Rectangle box{0, 50, 2000, 1500};
    std::vector<platform::RecordedDraw> lines;
    ASSERT_TRUE(PumpUntil([&] {
        // Forgets the previous frame's draws, so the lines of several polls are not added
        // together. The loop ends when more than 20 lines appear, which the short texts drawn
        // before the error arrives do not reach.
        device.Reset();
        canvas->Draw();
        lines.clear();
        for (const auto& d : device.Draws())
            if (d.TextureName == "boxtext")
                lines.push_back(d);
        return lines.size() > 20;
    }));
    // 1500 / 20 gives 75 lines. Lines beyond the block are not drawn at all, while the overlong
    // word is drawn and cut by the scissor rectangle.
    EXPECT_EQ(lines.size(), 75u)
        << "only the lines that start inside the block";
    for (const auto& d : lines) {
        ASSERT_TRUE(d.Quad.Scissor.has_value());
        EXPECT_EQ(*d.Quad.Scissor, box);
    }
    // The text object is local to this test, so the canvas has to drop its pointer before the
    // object goes away.
    canvas->SetText(nullptr);
}

// Each text looks for the marker on a worker, and two workers may post their
// texts in either order: the overlay keeps the newest.
TEST_F(AdControlTest, DebugOverlayKeepsTheNewestTextWhateverOrderTheWorkersPostIn)
{
    BoxText text(device);
    canvas->SetText(&text);
    std::filesystem::create_directories(platform::LocalFolder());
    std::ofstream(platform::LocalFolder() / "zvq_ad_debug.txt") << "";
    auto control = Place();
    Settle();
    auto debug = DrovelAdControl::GetPerBannerAdProviderInstanceData(*control)->DebugText;
    const auto environment = DrovelAdControl::Environment();
    std::mutex heldLock;
    std::vector<std::function<void()>> held;
    auto holding = environment;
    // Collects the jobs instead of running them, so the test can decide their order. The lock
    // covers a job being handed over from another thread.
    holding.RunOnWorker = [&](std::function<void()> job) {
        std::lock_guard guard(heldLock);
        held.push_back(std::move(job));
    };
    DrovelAdControl::SetEnvironment(holding);
    debug->SetDebugProviderText("older");
    debug->SetDebugProviderText("newer");
    // The usual environment is put back before the held jobs run, so work handed to a worker from
    // here on no longer ends up in the list.
    DrovelAdControl::SetEnvironment(environment);
    std::lock_guard guard(heldLock);
    ASSERT_EQ(held.size(), 2u);
    // Runs the newer text's job first and the older one's last. An overlay that simply took the
    // latest arrival would end up showing "older".
    held[1]();
    held[0]();
    Settle();
    device.Reset();
    // Empties the list so that its front is the first line of the draw that follows and not one
    // from an earlier frame.
    text.Drawn.clear();
    canvas->Draw();
    ASSERT_FALSE(text.Drawn.empty());
    EXPECT_EQ(text.Drawn.front().rfind("newer, ", 0), 0u) << text.Drawn.front();
    canvas->SetText(nullptr);
}

TEST_F(AdControlTest, DebugOverlayAppearsOnlyWithTheMarkerFile)
{
    promo::ABTestStringParser::ResetForTesting();
    auto control = Place();
    Settle();
    auto record = DrovelAdControl::GetPerBannerAdProviderInstanceData(*control);
    // A value of 0 means the marker was looked for and not found. The search runs in the
    // background, so the test waits for its result before creating the file further down.
    ASSERT_TRUE(PumpUntil([&] { return record->DebugText->DoesDebugDrawAdProviderFileExist() == 0; }));
    auto block = promo::ads::DrovelBannerDebugText::SharedTextBlock();
    // The text block is shared by the whole program and may already exist from another test, so
    // the check is that it is not attached to this canvas.
    EXPECT_TRUE(!block || block->AttachedCanvas() != canvas.get());
    EXPECT_EQ(canvas->Count(), 1u);

    // A provider whose overlay looks after the marker exists shows it.
    std::filesystem::create_directories(platform::LocalFolder());
    std::ofstream(platform::LocalFolder() / "zvq_ad_debug.txt") << "";
    // The first provider's overlay has already decided against drawing, so a second provider with
    // an overlay of its own is needed to see the marker take effect.
    TestBannerProvider second;
    auto other = std::make_shared<DrovelAdControl>(&second);
    other->DrovelAdType = DrovelAdType::Web728x90;
    other->Width = 728;
    other->Height = 90;
    canvas->Add(other);
    ASSERT_TRUE(PumpUntil([&] {
        auto b = promo::ads::DrovelBannerDebugText::SharedTextBlock();
        return b && b->AttachedCanvas() == canvas.get();
    }));
    const std::string text =
        DrovelAdControl::GetPerBannerAdProviderInstanceData(*other)->DebugText->BuildText();
    EXPECT_EQ(text.rfind("ADREQUEST, AAR: False | Stats: ", 0), 0u) << text;
    EXPECT_NE(text.find("AB Test Data: No | AB Test Korva App Key: "), std::string::npos) << text;
    EXPECT_NE(text.find("Drovel Banner Refresh Time: " + std::to_string(promo::DrovelLib::RefreshTime())),
              std::string::npos);
    EXPECT_EQ(DrovelAdControl::GetPerBannerAdProviderInstanceData(*control)->DebugText->DoesDebugDrawAdProviderFileExist(),
              0); // decided once per overlay
    // The control uses a provider that is local to this test, so it leaves the canvas before that
    // provider is destroyed.
    canvas->Remove(other.get());
}

TEST_F(AdControlTest, DebugTextSitsAtTheSharedMargin)
{
    using promo::ads::DrovelBannerDebugText;
    EXPECT_EQ(DrovelBannerDebugText::DebugProviderTextMargin(),
              (DrovelBannerDebugText::Thickness{0, 50, 0, 0}));
    // Set before the control is placed, so the overlay is laid out with the new margin from the
    // start.
    DrovelBannerDebugText::SetDebugProviderTextMargin({12, 80, 0, 0});
    // Shared by every test of this program: put back however this one ends.
    struct RestoresMargin {
        // A destructor also runs when a fatal assertion leaves the test early, which a plain call
        // on the last line would not.
        ~RestoresMargin() { DrovelBannerDebugText::SetDebugProviderTextMargin({0, 50, 0, 0}); }
    } restoresMargin;
    std::filesystem::create_directories(platform::LocalFolder());
    std::ofstream(platform::LocalFolder() / "zvq_ad_debug.txt") << "";
    auto control = Place();
    ASSERT_TRUE(PumpUntil([&] {
        auto b = DrovelBannerDebugText::SharedTextBlock();
        return b && b->AttachedCanvas() == canvas.get();
    }));
    std::shared_ptr<platform::OverlayRectangle> background;
    // Looks for the overlay's background by type among the canvas controls, as no name leads to
    // it. Its corner must match the margin's left 12 and top 80.
    for (const auto& c : canvas->Controls())
        if (auto r = std::dynamic_pointer_cast<platform::OverlayRectangle>(c))
            background = r;
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->Bounds.X, 12);
    EXPECT_EQ(background->Bounds.Y, 80);
}
