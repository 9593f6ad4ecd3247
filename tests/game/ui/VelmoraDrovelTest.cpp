#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "BuildConfig.h"
#include "ads/BackendMediationProviderSelector.h"
#include "ads/BannerAdController.h"
#include "game/ui/VelmoraSession.h"
#include "promo/ABTest.h"
#include "promo/DrovelCommonCache.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelLib.h"
#include "promo/DrovelTasks.h"
#include "harness/FakePromoService.h"
#include "promo/Mediation.h"

namespace {

using game::ui::VelmoraGame;
using promo::DrovelLib;
using testsupport::FakePromoService;
using velmoratest::VelmoraSession;
using namespace std::chrono_literals;

// The game started against a fake promotion service (or none).
class VelmoraDrovelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(promo::DrovelTasks::WaitForIdle(20s));
        promo::DrovelHttp::SetTimeoutsForTesting(1000ms, 40000ms);
        VelmoraGame::ResetPromotionStateForTesting();
        VelmoraGame::DROVEL_APP_KEY = "ABCDEFGHIJ0123456789abcdefghij01";
    }
    void TearDown() override
    {
        fake.Stop();
        EXPECT_TRUE(promo::DrovelTasks::WaitForIdle(20s));
        promo::DrovelHttp::SetTimeoutsForTesting(0ms, 0ms);
        VelmoraGame::DROVEL_APP_KEY = config::DROVEL_APP_KEY;
        VelmoraGame::ResetPromotionStateForTesting();
        DrovelLib::ResetForTesting(DrovelLib::DefaultOptions());
    }
    void UseService(bool present)
    {
        DrovelLib::Options o;
        if (present)
            o.ProductionBase = fake.BaseUrl();
        DrovelLib::ResetForTesting(o);
    }

    // Frames until the main menu shows (-1 when it did not by the wait
    // deadline); notes whether the client started while the loading screen was up.
    int FramesToMainMenu(VelmoraSession& s)
    {
        const auto deadline = std::chrono::steady_clock::now() + testsupport::WAIT_DEADLINE;
        for (int frame = 0; std::chrono::steady_clock::now() < deadline; ++frame) {
            // The load steps run in one frame: the slide to the menu may
            // already have begun, but the loading screen still shows.
            if (!sawStart && DrovelLib::WasInitialized()) {
                sawStart = true;
                startedDuringLoading = s.Game().TransitionSource == "loadingScreen";
            }
            if (s.On("mainMenu"))
                return frame;
            s.Frame();
        }
        return -1;
    }

    FakePromoService fake;
    bool sawStart = false;
    bool startedDuringLoading = false;
};

TEST_F(VelmoraDrovelTest, SessionGoesOutDuringLoadingAndAHeldAnswerDelaysNothing)
{
    {
        UseService(false);
        VelmoraSession s;
        ASSERT_GT(FramesToMainMenu(s), 0);
        EXPECT_TRUE(DrovelLib::WasInitialized());
        // Offline: the cache's (empty) configuration, handed to the ad manager
        // in the frame advertising was set up, and no test, from a worker.
        ASSERT_TRUE(s.RunUntil([] { return VelmoraGame::IsConfigSetUp && VelmoraGame::IsAdvertisingInitialized(); }));
        EXPECT_TRUE(VelmoraGame::IsConfigSetUp);
        EXPECT_TRUE(VelmoraGame::IsAdvertisingInitialized());
        EXPECT_EQ(VelmoraGame::_enqueuedMediationConfig, nullptr);
        EXPECT_EQ(VelmoraGame::ChosenAdvertising.KorvaneAppKey, VelmoraGame::KORVANE_APP_KEY);
        EXPECT_EQ(VelmoraGame::ChosenAdvertising.Unit728, "banner_728x90");
        s.Close();
    }
    VelmoraGame::ResetPromotionStateForTesting();
    auto held = FakePromoService::DefaultSession();
    held.Delay = 10min; // until released
    fake.Script(FakePromoService::SESSION, held);
    // No time-out ends the exchange before the menu's wait deadline.
    promo::DrovelHttp::SetTimeoutsForTesting(1000ms, 10min);
    UseService(true);
    sawStart = startedDuringLoading = false;
    VelmoraSession s;
    // Loading that waited for the held answer would never reach the menu.
    EXPECT_GT(FramesToMainMenu(s), 0) << "the menu showed while the session answer was held";
    EXPECT_TRUE(startedDuringLoading);
    ASSERT_TRUE(fake.WaitForRequests(FakePromoService::SESSION, 1, testsupport::WAIT_DEADLINE));
    EXPECT_EQ(fake.Journal(FakePromoService::SESSION)[0].Header("X-ZVQ-AppKey"), VelmoraGame::DROVEL_APP_KEY);
    EXPECT_EQ(VelmoraGame::_enqueuedMediationConfig, nullptr);
    fake.ReleaseHeld();
    ASSERT_TRUE(s.RunUntil([] { return VelmoraGame::IsConfigSetUp; }));
    s.Close();
}

TEST_F(VelmoraDrovelTest, WithoutAServiceKeyTheServiceIsOffAndTheMessageNamesTheBuildSetting)
{
    VelmoraGame::DROVEL_APP_KEY = "";
    UseService(true);
    ::testing::internal::CaptureStderr();
    {
        VelmoraSession s;
        EXPECT_GT(FramesToMainMenu(s), 0);
        s.Close();
    }
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("promotion service off: no service key is configured (build setting "
                           "VELMORA_DROVEL_APP_KEY)"),
              std::string::npos)
        << written;
    EXPECT_EQ(written.find("Windows"), std::string::npos) << written;
    EXPECT_FALSE(DrovelLib::WasInitialized());
    EXPECT_TRUE(fake.Journal(FakePromoService::SESSION).empty());
}

TEST_F(VelmoraDrovelTest, CallbacksChooseTheAdvertisingValuesFromTheTest)
{
    UseService(true);
    VelmoraSession s;
    ASSERT_TRUE(s.RunUntil([] { return VelmoraGame::IsConfigSetUp; }));
    // The configuration went to the ad manager: the banner selector follows
    // one of its two banner groups.
    EXPECT_EQ(VelmoraGame::_enqueuedMediationConfig, nullptr);
    const auto* selector = dynamic_cast<const ads::BackendMediationProviderSelector*>(
        ads::BannerAdController::Instance().GetProviderSelector().get());
    ASSERT_NE(selector, nullptr);
    ASSERT_NE(selector->Group(), nullptr);
    const int providers = selector->Group()->GetAdProviderCount();
    EXPECT_TRUE(providers == 1 || providers == 2) << providers;
    EXPECT_EQ(VelmoraGame::ChosenAdvertising.KorvaneAppKey, "kor123");
    EXPECT_EQ(VelmoraGame::ChosenAdvertising.Unit300, "unit300");
    EXPECT_EQ(VelmoraGame::ChosenAdvertising.Unit160, "banner_160x600");
    EXPECT_FALSE(VelmoraGame::ChosenAdvertising.ForceDisableMinimizeCheck);
    ASSERT_NE(promo::ABTestHelper::CurrentTest(), nullptr);
    EXPECT_EQ(promo::ABTestHelper::CurrentTest()->optkey, std::string("opt-7"));
    // The parse logged its event and started the upload.
    ASSERT_TRUE(fake.WaitForRequests(FakePromoService::ABTEST_LOG, 1, testsupport::WAIT_DEADLINE));
    EXPECT_NE(fake.Journal(FakePromoService::ABTEST_LOG)[0].Body.find("UsesMinimize_True@"),
              std::string::npos);

    // A later session's test changes nothing that was set up.
    auto second = FakePromoService::DefaultSession(8000);
    promo::TestOption other = FakePromoService::SampleTest();
    other.name = "KorKey_._other_/_UseMin_._0";
    second.Lines[4] = FakePromoService::AbTestLine(other);
    fake.Script(FakePromoService::SESSION, second);
    DrovelLib::SendSessionStartAsync();
    ASSERT_TRUE(s.RunUntil([&] {
        auto test = promo::ABTestHelper::CurrentTest();
        return test && test->name == other.name;
    }));
    EXPECT_EQ(VelmoraGame::ChosenAdvertising.KorvaneAppKey, "kor123");
    EXPECT_TRUE(VelmoraGame::ChosenAdvertising.ForceDisableMinimizeCheck);
    s.Close();
}

TEST_F(VelmoraDrovelTest, ADeeplyNestedTestAnswerLeavesTheGameRunningWithoutATest)
{
    // About 270 KB of Base64: the size a hostile service can send.
    auto answer = FakePromoService::DefaultSession();
    for (std::string& line : answer.Lines)
        if (line.starts_with("abtest:"))
            line = "abtest:" + FakePromoService::Base64(
                                   "{\"optkey\":\"k\",\"variables\":{\"v\":" + std::string(100000, '[') +
                                   std::string(100000, ']') + "}}");
    fake.Script(FakePromoService::SESSION, answer);
    UseService(true);
    VelmoraSession s;
    // The answer comes from a worker: frames run until it is in, by the clock.
    ASSERT_TRUE(s.RunUntil([] { return VelmoraGame::IsConfigSetUp; }));
    EXPECT_EQ(DrovelLib::GetSessionId(), 4711);
    EXPECT_EQ(promo::ABTestHelper::CurrentTest(), nullptr);
    EXPECT_EQ(VelmoraGame::ChosenAdvertising.KorvaneAppKey, VelmoraGame::KORVANE_APP_KEY);
    ASSERT_TRUE(promo::DrovelTasks::WaitForIdle(20s));
    auto cached = promo::DrovelCommonCache::LoadCacheAsync(promo::DrovelCommonCache::CACHE_DATAFILE);
    EXPECT_EQ(cached.SessionCount, 1);
    EXPECT_NE(cached.MediationConfig, nullptr);
    EXPECT_EQ(cached.AbTestData, nullptr);
    // The game goes on to its menu and keeps drawing frames.
    ASSERT_TRUE(s.RunTo("mainMenu"));
    s.Frames(10);
    EXPECT_TRUE(s.On("mainMenu"));
    s.Close();
}

} // namespace
