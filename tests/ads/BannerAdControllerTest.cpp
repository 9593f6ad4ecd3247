/*
 * Runs the banner controller against a real sample game brought to its board screen, with a
 * provider that counts the calls it gets. An update reaches a provider only if banners are
 * enabled, a component is set, a second of wall clock has passed since the throttle last started,
 * and the provider accepts the screen. Since any of these can keep the count still, the tests move
 * the clock far enough to rule out the throttle when they examine another condition.
 */
#include <gtest/gtest.h>

#include <typeindex>

#include "ads/BannerAdController.h"
#include "ads/BannerIdentityProviders.h"
#include "ads/RelativeBannerAdProvider.h"
#include "framework/GraphicsUtil.h"
#include "framework/QuarloSpriteBatch.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "framework/SampleGame.h"
#include "tests/ads/AdTestSupport.h"

namespace {

using namespace std::chrono_literals;
using ads::BannerAdController;
using ads::BannerAdProvider;

// Counts what the controller asks of it.
class CountingBannerProvider : public BannerAdProvider {
public:
    // Only the banner actions are replaced by counters. The decision whether a screen qualifies
    // stays with the base class, so the tests exercise the real rule.
    explicit CountingBannerProvider(std::type_index type) : BannerAdProvider(type) {}
    void SetWaitWithRefresh(bool wait) override { Waits.push_back(wait); }
    void RemoveBanner() override { ++Removes; }
    void UpdateBanner(framework::QuarloGameComponent&) override { ++Updates; }
    int Updates = 0, Removes = 0;
    std::vector<bool> Waits;
};

class BannerAdControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BannerAdController::ResetForTesting();
        session.RunToMenu();
        session.Game().StartTransition("board");
        // Providers do not run during a slide, so the board has to be fully in place first. The
        // bound of 200 frames turns a slide that never ends into a failed assertion instead of a
        // hang.
        for (int i = 0; i < 200 && session.Game().IsTransitioning; ++i)
            session.Frame();
        ASSERT_FALSE(session.Game().IsTransitioning);
        provider = std::make_shared<CountingBannerProvider>(typeid(sample::SampleBoardScreen));
        controller().RegisterProvider(provider);
        // A raw pointer into the session's game. TearDown resets the controller while the session
        // member is still alive, so the pointer is not left behind for the next test.
        controller().Component = &session.Game().Board;
    }
    void TearDown() override { BannerAdController::ResetForTesting(); }
    static BannerAdController& controller() { return BannerAdController::Instance(); }

    adstest::ManualClock clock;
    sample::SampleSession session;
    std::shared_ptr<CountingBannerProvider> provider;
};

// The limit is inclusive: a full second is enough. The refused call at 0.999 s does not restart
// the throttle, or the call 1 ms later would be refused too.
TEST_F(BannerAdControllerTest, ProvidersRunAtMostOnceASecondOfWallClock)
{
    controller().Update();
    EXPECT_EQ(provider->Updates, 1);
    clock.Advance(999ms);
    controller().Update();
    EXPECT_EQ(provider->Updates, 1) << "0.999 s after the last run";
    clock.Advance(1ms);
    controller().Update();
    EXPECT_EQ(provider->Updates, 2) << "1.0 s after the last run";
}

TEST_F(BannerAdControllerTest, AClockSetBackCountsAsDue)
{
    controller().Update();
    // Puts the last run an hour into the future. A plain comparison would then hold the providers
    // back for an hour and a second; instead the negative distance counts as due, and the run is
    // recorded at the new time.
    clock.Advance(-std::chrono::milliseconds(3600 * 1000));
    controller().Update();
    EXPECT_EQ(provider->Updates, 2);
    clock.Advance(500ms);
    controller().Update();
    EXPECT_EQ(provider->Updates, 2) << "the throttle holds from the new time on";
}

TEST_F(BannerAdControllerTest, NothingRunsWithoutAComponentOrWhileDisabled)
{
    controller().Component = nullptr;
    controller().Update();
    // The refused update must not start the throttle. The clock stands still in this test, so a
    // started one would hide whether the disabled flag below has any effect.
    EXPECT_FALSE(controller().LastUpdate().has_value());
    controller().Component = &session.Game().Board;
    controller().SetDisableBanners(true);
    controller().Update();
    EXPECT_EQ(provider->Updates, 0);
}

// Each show or remove call restarts the one-second throttle, so an update right after it does
// nothing even though the last real run is long past. Updates therefore stays at 1 to the end.
TEST_F(BannerAdControllerTest, ShowAndRemoveRestartTheThrottleAndSetTheWaitFlag)
{
    controller().Update();
    clock.Advance(5s);
    controller().RemoveBanners();
    EXPECT_EQ(provider->Removes, 1);
    EXPECT_TRUE(provider->Waits.empty()) << "removing all leaves the wait flags";
    controller().Update();
    EXPECT_EQ(provider->Updates, 1) << "held back for a second after the removal";

    clock.Advance(1s);
    // Unlike RemoveBanners, removing a single provider also sets its wait flag, which ShowBanner
    // clears again.
    controller().RemoveBanner(provider.get());
    EXPECT_EQ(provider->Removes, 2);
    EXPECT_EQ(provider->Waits, std::vector<bool>{true});
    clock.Advance(1s);
    controller().ShowBanner(provider.get());
    EXPECT_EQ(provider->Waits, (std::vector<bool>{true, false}));
    controller().Update();
    EXPECT_EQ(provider->Updates, 1);

    // An unregistered provider only restarts the throttle.
    CountingBannerProvider stranger(typeid(sample::SampleBoardScreen));
    // Makes the registered provider due. Only the restart caused by the stranger's removal can
    // keep the following update from running it.
    clock.Advance(1s);
    controller().RemoveBanner(&stranger);
    EXPECT_EQ(stranger.Removes, 0);
    controller().Update();
    EXPECT_EQ(provider->Updates, 1);
}

TEST_F(BannerAdControllerTest, ProvidersRunOnlyOnTheirShownEnabledScreenWithoutDialogOrSlide)
{
    auto& board = session.Game().Board;
    struct Case {
        const char* what;
        std::function<void()> change, undo;
    };
    // Each case breaks one condition and then restores it, so no two overlap. The run after the
    // loop shows that the undo steps left the board fit for its providers again.
    const Case cases[] = {
        {"hidden", [&] { board.SetVisible(false); }, [&] { board.SetVisible(true); }},
        {"disabled", [&] { board.SetEnabled(false); }, [&] { board.SetEnabled(true); }},
        {"dialog open", [&] { board.ActiveChild = &session.Game().Menu; }, [&] { board.ActiveChild = nullptr; }},
        {"transition", [&] { session.Game().IsTransitioning = true; },
         [&] { session.Game().IsTransitioning = false; }},
    };
    for (const Case& c : cases) {
        c.change();
        // Two seconds put the throttle out of the question, so the count stays at 0 because of the
        // changed condition alone.
        clock.Advance(2s);
        controller().Update();
        EXPECT_EQ(provider->Updates, 0) << c.what;
        c.undo();
    }
    clock.Advance(2s);
    controller().Update();
    EXPECT_EQ(provider->Updates, 1);

    // The menu is not of the provider's type.
    controller().Component = &session.Game().Menu;
    clock.Advance(2s);
    controller().Update();
    EXPECT_EQ(provider->Updates, 1);
}

// The provider's type is compared exactly, by type_index, which knows nothing of inheritance. A
// provider meant for several screens cannot be registered once for their common base.
TEST_F(BannerAdControllerTest, ASubclassOfTheComponentTypeDoesNotCount)
{
    CountingBannerProvider forBase(typeid(sample::RecordingComponent));
    EXPECT_FALSE(forBase.ShouldUpdate(session.Game().Board));
    EXPECT_TRUE(provider->ShouldUpdate(session.Game().Board));
}

TEST_F(BannerAdControllerTest, PortraitMeansATallerDrawMode)
{
    auto& board = session.Game().Board;
    // The square case fixes the edge: height must be greater than width, so 800x800 is not
    // portrait.
    const std::pair<std::pair<int, int>, bool> cases[] = {
        {{1366, 768}, false}, {{480, 800}, true}, {{800, 800}, false}};
    for (const auto& [size, portrait] : cases) {
        board.DrawMode = std::make_shared<framework::DrawMode>(size.first, size.second);
        EXPECT_EQ(BannerAdProvider::IsPortraitDrawMode(board), portrait) << size.first << "x" << size.second;
    }
    // The draw mode is still the square one from the last case, so the answer true can only come
    // from this function. It is static and would outlast the test, hence the reset to null
    // afterwards.
    BannerAdProvider::ExternalPortraitModeFunction = [] { return true; };
    EXPECT_TRUE(BannerAdProvider::IsPortraitDrawMode(board));
    BannerAdProvider::ExternalPortraitModeFunction = nullptr;
}

// The provider is passed by reference, as the one used last on the way in and the choice on the
// way out. The flag tells whether that last one succeeded: true starts again at the top of the
// group, false moves on to the next entry.
TEST_F(BannerAdControllerTest, NextMediationProviderFollowsTheSelector)
{
    auto korvane = std::make_shared<ads::KorvaneBannerAdProvider>();
    auto drovel = std::make_shared<ads::DrovelMediationBannerAdProvider>();
    ads::AdProviderPtr current = korvane;
    // No identities yet: the selector gets an empty list.
    controller().OnNewAdMediationConfigRecieved(adstest::Group({"Drovel", "Korvane"}));
    controller().GetNextMediationProvider(current, false);
    EXPECT_EQ(current, nullptr);

    controller().RegisterMediationProvider(korvane);
    controller().RegisterMediationProvider(drovel);
    // Set again because the call with the empty list left it null.
    current = korvane;
    controller().GetNextMediationProvider(current, true);
    EXPECT_EQ(current, drovel) << "after a success the choice starts from the top";
    controller().GetNextMediationProvider(current, false);
    EXPECT_EQ(current, korvane);

    // The group-less selector waits 30 s for a configuration.
    controller().OnNewAdMediationConfigRecieved(nullptr);
    // The clock has not moved since the selector was made, so its wait is still running and the
    // choice is null, even with two identities registered.
    controller().GetNextMediationProvider(current, false);
    EXPECT_EQ(current, nullptr);
}

// Only relative providers that would run on the component draw, each its
// container, area and banner at half opacity.
TEST_F(BannerAdControllerTest, DebugRectsComeFromTheRelativeProvidersOfTheComponent)
{
    using Layout = ads::RelativeAdLayout;
    const auto relative = [](std::type_index type, platform::Rectangle area) {
        auto p = std::make_shared<ads::RelativeBannerAdProvider>("k", type, nullptr);
        Layout::AdPlacement placement;
        placement.controlWidth = 300;
        placement.controlHeight = 250;
        placement.displayRect = area;
        p->RegisterPlacement(placement);
        return p;
    };
    // Two providers for the board with one for the menu between them. The menu's is skipped, which
    // leaves two times three rectangles, in order of registration.
    controller().RegisterProvider(relative(typeid(sample::SampleBoardScreen), {0, 400, 420, 368}));
    controller().RegisterProvider(relative(typeid(sample::SampleMenuScreen), {900, 0, 466, 120}));
    controller().RegisterProvider(relative(typeid(sample::SampleBoardScreen), {500, 0, 200, 100}));
    auto& board = session.Game().Board;
    auto& game = session.Game();
    auto* recorder = session.Host().Recorder();
    ASSERT_NE(recorder, nullptr);
    const auto draw = [&] {
        // Clears what earlier calls recorded. A deferred batch sends its quads at End, so the
        // draws can be read only after that.
        recorder->Reset();
        game.GameBatch().Begin(platform::SpriteSortMode::Deferred, platform::BlendState::AlphaBlend, {},
                               platform::Matrix::Identity());
        controller().DrawDebugRects(board, game.GameBatch(), *game.Util);
        game.GameBatch().End();
        return recorder->Draws();
    };
    const auto draws = draw();
    ASSERT_EQ(draws.size(), 6u) << "three rectangles from each board provider";
    // Not shown yet, so no banner matches its area: each is drawn red.
    const platform::Color black(0, 0, 0, 127), blue(0, 0, 127, 127), red(127, 0, 0, 127);
    const platform::Color tints[] = {black, blue, red, black, blue, red};
    for (size_t i = 0; i < draws.size(); ++i)
        EXPECT_EQ(draws[i].Quad.Tint, tints[i]) << "rectangle " << i;
    // Index 1 is the area rectangle of the first provider and index 4, three further on, that of
    // the second. Their first corners are the top left points of the registered display areas.
    EXPECT_EQ(draws[1].Corners[0], platform::Vector2(0, 400)) << "the first registered board provider first";
    EXPECT_EQ(draws[4].Corners[0], platform::Vector2(500, 0));

    board.SetVisible(false);
    EXPECT_TRUE(draw().empty()) << "nothing while the board would not run its providers";
    board.SetVisible(true);
}

} // namespace
