// The game against the fake service: the service's own image banner on the
// board, placed by the advertising module and shown by the banner control,
// with the kit (the null kit) failing first.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "BuildConfig.h"
#include "DrovelConfig.h"
#include "ads/AdManager.h"
#include "ads/BackendMediationProviderSelector.h"
#include "ads/BannerAdController.h"
#include "ads/DrovelBannerAdProvider.h"
#include "game/model/ModelTestHelpers.h"
#include "game/ui/ScreenConstants.h"
#include "game/ui/VelmoraSession.h"
#include "platform/kits/KorvaneKit.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelLib.h"
#include "promo/DrovelTasks.h"
#include "harness/FakeImageHost.h"
#include "harness/FakePromoService.h"
#include "promo/Mediation.h"
#include "promo/ads/DrovelAdControl.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using game::model::Tile;
using game::ui::VelmoraGame;
using promo::DrovelLib;
using testsupport::FakeImageHost;
using testsupport::FakePromoService;
using velmoratest::VelmoraSession;
using S = game::model::VelmoraGameState;

testsupport::FakeAnswer ImageAnswer(const std::string& imageUrl)
{
    testsupport::FakeAnswer a;
    a.Lines = {"result:ok", "type:3", "url:https://velmora.example/click?id=5", "image:" + imageUrl};
    return a;
}

// Runs the game against two fakes, one for the service's answers and one for image downloads. Much
// of the state involved is static and outlives a test, so TearDown has to put back what SetUp
// changed.
class BannerGoldenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Background tasks left by an earlier test must end first, or they could still touch the
        // static state that is reset below.
        ASSERT_TRUE(promo::DrovelTasks::WaitForIdle(20s));
        promo::DrovelHttp::SetTimeoutsForTesting(2000ms, 40000ms);
        VelmoraGame::ResetPromotionStateForTesting();
        promo::ads::DrovelAdControl::ResetForTesting();
        platform::Korvane::SetInstance(nullptr); // the null kit
        VelmoraGame::DROVEL_APP_KEY = "ABCDEFGHIJ0123456789abcdefghij01";
        game::ui::ScreenConstants::dpi = 1.0f;

        // One banner group: the kit first, then the service's own banners.
        using namespace promo::Mediation;
        auto group = std::make_shared<AdMediationGroup>(
            ProviderList{std::make_shared<AdMediationProvider>("Korvane", false),
                         std::make_shared<AdMediationProvider>("Drovel", true)},
            1.0f);
        group->enabled = true;
        auto session = FakePromoService::DefaultSession();
        // Replaces the fourth line of the default session answer by index, so the order of lines
        // in DefaultSession matters here.
        session.Lines[3] = FakePromoService::MediationLine(AdMediationConfig(GroupList{group}));
        fake.SetDefault(FakePromoService::SESSION, session);

        const std::string wide = FakeImageHost::TwoFrameBannerPng(300, 250);
        ASSERT_FALSE(wide.empty());
        images.Serve("/banner_300.png", {200, wide});
        images.Serve("/banner_728.png", {200, FakeImageHost::TwoFrameBannerPng(728, 90)});
        fake.SetDefault(FakePromoService::ADREQUEST, ImageAnswer(images.Url("/banner_300.png")));

        // The library is pointed at the fake service last, when the session, the images and the
        // banner answer are all in place.
        DrovelLib::Options o;
        o.ProductionBase = fake.BaseUrl();
        DrovelLib::ResetForTesting(o);
    }
    void TearDown() override
    {
        ads::AdManager::ResetForTesting();
        platform::UiDispatcher::Main().Clear();
        fake.Stop();
        images.Stop();
        // EXPECT and not ASSERT: a timeout here must not skip the restoring that follows.
        EXPECT_TRUE(promo::DrovelTasks::WaitForIdle(20s));
        promo::DrovelHttp::SetTimeoutsForTesting(0ms, 0ms);
        VelmoraGame::DROVEL_APP_KEY = config::DROVEL_APP_KEY;
        VelmoraGame::ResetPromotionStateForTesting();
        promo::ads::DrovelAdControl::ResetForTesting();
        DrovelLib::ResetForTesting(DrovelLib::DefaultOptions());
    }

    // A fixed table: the human to move, so nothing changes while time passes.
    static void FixTheBoard(VelmoraSession& s)
    {
        // Sets the model's fields directly instead of playing to this point, so the stored
        // pictures don't depend on the deal. The chain and the hands are in place before the two
        // calls at the end.
        auto& m = s.Board();
        m.roundNumber = 1;
        m.players[0].hand = {Tile(1, 2), Tile(3, 3), Tile(0, 5), Tile(4, 6), Tile(2, 6)};
        m.players[1].hand = {Tile(0, 0), Tile(1, 1), Tile(5, 5), Tile(2, 4)};
        m.gameBoard = std::make_unique<game::model::GameBoard>(m.gameType == game::model::VelmoraGameType::Muggins);
        modeltest::LayAll(*m.gameBoard, {{5, 6, game::model::TileChainEnd::Left}});
        m.deck.clear();
        m.activePlayerIndex = 0;
        m.gameState = S::AskForPlayerMove;
        m.stateTimer = platform::TimeSpan::Zero();
        m.PrepareAvailableTilesIndexList();
        m.InitPlayerHandSize();
    }

    // Frames of frameMs game time (none by default, so no storyboard moves)
    // until the condition holds or the deadline passes.
    static bool WaitFor(VelmoraSession& s, const std::function<bool()>& done, double frameMs = 0)
    {
        // Each poll runs a frame, so the game can take up what has arrived, and then sleeps 5 ms
        // to leave the background work some time.
        return testsupport::WaitFor(done, [&s, frameMs] {
            s.Frame({}, frameMs);
            std::this_thread::sleep_for(5ms);
        });
    }

    // Null when there is no provider yet, when the first one is of another type or when it holds
    // no control, so it can be polled from the start. The returned pointer shares ownership and
    // keeps a control alive even after the provider has dropped it.
    static std::shared_ptr<promo::ads::DrovelAdControl> Control()
    {
        const auto& providers = ads::BannerAdController::Instance().GetBannerAdProviders();
        if (providers.empty())
            return nullptr;
        auto* provider = dynamic_cast<ads::DrovelBannerAdProvider*>(providers.front().get());
        return provider ? std::dynamic_pointer_cast<promo::ads::DrovelAdControl>(provider->AdControl()) : nullptr;
    }
    // The served image has two frames and the control two layers, so both need a texture before
    // the picture is complete.
    static bool ImageShown()
    {
        auto c = Control();
        return c && c->TopLayer() && c->TopLayer()->Texture && c->BottomLayer() && c->BottomLayer()->Texture;
    }

    FakePromoService fake;
    FakeImageHost images;
};

TEST_F(BannerGoldenTest, TheServicesImageBannerShowsOnTheBoardAndCrossFades)
{
    VelmoraSession s(false, 1366, 768, true);
    // Reaching the menu takes game time, hence FRAME_MS here and the default of zero in the later
    // waits.
    ASSERT_TRUE(
        WaitFor(s, [&] { return s.On("mainMenu") && VelmoraGame::IsAdvertisingInitialized(); }, VelmoraSession::FRAME_MS));
    ASSERT_TRUE(ads::AdManager::Instance().IsInitialized());
    EXPECT_EQ(VelmoraGame::_enqueuedMediationConfig, nullptr) << "handed to the ad manager";
    const auto* selector = dynamic_cast<const ads::BackendMediationProviderSelector*>(
        ads::BannerAdController::Instance().GetProviderSelector().get());
    ASSERT_NE(selector, nullptr);
    EXPECT_NE(selector->Group(), nullptr) << "the banner group of the configuration";
    s.Board().NewGame(false);
    s.Game().StartTransition("gameModel");
    ASSERT_TRUE(s.RunTo("gameModel"));
    // Done only after the transition, so that the frames run on the way can't play on from the
    // fixed position.
    FixTheBoard(s);

    ASSERT_TRUE(WaitFor(s, ImageShown));
    auto control = Control();
    EXPECT_EQ(control->Left, 0);
    // The left strip starts at 100 and is 550 high, so a banner 250 high and centred in it starts
    // at 100 + (550 - 250) / 2 = 250.
    EXPECT_EQ(control->Top, 250);
    EXPECT_EQ(control->DrovelAdType, promo::DrovelAdType::Web300x250);
    EXPECT_EQ(control->KorvaneAdUnitId, "unit300") << "the A/B test's unit";
    // Draws the loaded image without letting game time pass, so the cross-fade stays where it is.
    s.Frame({}, 0);
    ASSERT_NE(s.Host().Sdl(), nullptr);
    testsupport::ExpectMatchesGolden(*s.Host().Sdl(), "banner_board_upper_frame");

    // Five seconds of game time later the lower frame has faded in.
    for (int i = 0; i < 50; ++i)
        s.Frame({}, 100);
    // 50 frames of 100 ms make the 5000 ms. Exact values are compared because the fade must have
    // ended, not just come close.
    EXPECT_EQ(control->TopLayer()->Opacity, 0.0f);
    EXPECT_EQ(control->BottomLayer()->Opacity, 1.0f);
    testsupport::ExpectMatchesGolden(*s.Host().Sdl(), "banner_board_lower_frame");

    // The banner request and the image request: headers only to the service.
    const auto ads = fake.Journal(FakePromoService::ADREQUEST);
    ASSERT_FALSE(ads.empty());
    // The added & lets "type" match as a whole parameter name even when it comes first in the
    // query.
    EXPECT_NE(("&" + ads[0].RawQuery).find("&type=10&cap=drovel,pubcenter,soma,velis"), std::string::npos)
        << ads[0].RawQuery;
    EXPECT_EQ(ads[0].Header("X-ZVQ-AppKey"), VelmoraGame::DROVEL_APP_KEY);
    EXPECT_EQ(ads[0].Header("X-ZVQ-LibVer"), "8");
    const auto fetched = images.Journal();
    // Without this the loop below would pass on an empty journal.
    ASSERT_FALSE(fetched.empty());
    for (const auto& r : fetched) {
        EXPECT_FALSE(r.HasHeader("X-ZVQ-AppKey")) << r.Path;
        EXPECT_FALSE(r.HasHeader("X-ZVQ-LibVer")) << r.Path;
    }
    // The null kit was asked first and failed: it is why the image shows.
    EXPECT_EQ(control->CurrentMediationProvider()->BackendAdProviderInfo.ProviderId, "Drovel");

    // A letterboxed window: the banner goes with the resize and returns as
    // the 728x90 one in the bottom strip.
    fake.SetDefault(FakePromoService::ADREQUEST, ImageAnswer(images.Url("/banner_728.png")));
    // The answer was switched before the resize, so a request made after it gets the wide image.
    s.Host().Resize(1024, 768);
    // The local control still owns the old banner, so its address can't be reused and c != control
    // really means a new object. ImageShown then waits for the new textures too.
    ASSERT_TRUE(WaitFor(s, [&] {
        auto c = Control();
        return c && c != control && c->DrovelAdType == promo::DrovelAdType::Web728x90 && ImageShown();
    }));
    control = Control();
    // The board is scaled by 1024 / 1366, about 0.75, and centred. Across, (1024 - 728) / 2 = 148.
    // Down, the bottom strip starts at pixel 666 and is 109 high, so the middle is 666 + 9.5 =
    // 675.5, rounded to the even 676.
    EXPECT_EQ(control->Left, 148);
    EXPECT_EQ(control->Top, 676);
    s.Frame({}, 0);
    testsupport::ExpectMatchesGolden(*s.Host().Sdl(), "banner_board_1024x768");
    s.Close();
}

} // namespace
