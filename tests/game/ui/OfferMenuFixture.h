#pragma once
// The real game against the fake service, its offers' images on a second
// loopback host, with a fixed wall clock: the fixture of the menu's offer tests.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "BuildConfig.h"
#include "game/ui/VelmoraSession.h"
#include "platform/system/WallClock.h"
#include "promo/DrovelCommonCache.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelLib.h"
#include "promo/DrovelPopupLib.h"
#include "promo/DrovelPromoLib.h"
#include "promo/DrovelTasks.h"
#include "harness/FakeImageHost.h"
#include "harness/FakePromoService.h"
#include "promo/ads/AdCrossPromoDialogUI.h"
#include "promo/ads/AdPopupDialogUI.h"
#include "promo/ads/GridButtonWidget.h"

namespace offermenu {

using namespace std::chrono_literals;

class OfferMenuTest : public ::testing::Test {
protected:
    using FakeImageHost = testsupport::FakeImageHost;
    using FakePromoService = testsupport::FakePromoService;
    using VelmoraSession = velmoratest::VelmoraSession;

    void SetUp() override
    {
        ASSERT_TRUE(promo::DrovelTasks::WaitForIdle(20s));
        promo::DrovelHttp::SetTimeoutsForTesting(2000ms, 40000ms);
        game::ui::VelmoraGame::ResetPromotionStateForTesting();
        game::ui::VelmoraGame::DROVEL_APP_KEY = "ABCDEFGHIJ0123456789abcdefghij01";
        promo::DrovelLib::Options o;
        o.ProductionBase = fake.BaseUrl();
        promo::DrovelLib::ResetForTesting(o);
        // The first offer always wins the draw, so the grid shows the same one.
        promo::DrovelPromoLib::SetDrawForTesting([](int lo, int) { return lo; });
        platform::WallClock::SetForTesting([this] { return now; });
        promos = FakePromoService::SamplePromos(images.Url(""), 3);
        popup = FakePromoService::SamplePopup(images.Url(""));
        ServeImages();
    }
    void TearDown() override
    {
        fake.Stop();
        images.Stop();
        EXPECT_TRUE(promo::DrovelTasks::WaitForIdle(20s));
        promo::DrovelHttp::SetTimeoutsForTesting(0ms, 0ms);
        game::ui::VelmoraGame::DROVEL_APP_KEY = config::DROVEL_APP_KEY;
        game::ui::VelmoraGame::ResetPromotionStateForTesting();
        promo::DrovelLib::ResetForTesting(promo::DrovelLib::DefaultOptions());
        promo::DrovelPromoLib::SetDrawForTesting(nullptr);
        promo::DrovelPromoLib::ResetForTesting();
        promo::DrovelPopupLib::ResetForTesting();
        platform::WallClock::SetForTesting(nullptr);
    }

    // Serves every image of `promos` and `popup`.
    void ServeImages()
    {
        for (const auto& [path, body] : FakePromoService::SampleImages(promos, popup)) {
            FakeImageHost::Resource r;
            r.Body = body;
            images.Serve(path, r);
        }
    }
    // Pop-ups wait for the player's second session: puts an earlier one on
    // record and starts the game again.
    static void RestartAsSecondSession(VelmoraSession& s)
    {
        s.Close();
        promo::DrovelCommonCache::Snapshot earlier;
        earlier.SessionCount = 1;
        promo::DrovelCommonCache::SaveCachAsync(promo::DrovelCommonCache::CACHE_DATAFILE, earlier);
        s.Start();
    }
    // The menu showing, the client's workers done with the offers.
    void ToSettledMenu(VelmoraSession& s)
    {
        ASSERT_TRUE(s.RunTo("mainMenu"));
        ASSERT_TRUE(fake.WaitForRequests(FakePromoService::POPUP, 1, 30s));
        ASSERT_TRUE(promo::DrovelTasks::WaitForIdle(30s));
    }
    // Frames (40 ms each) until done, waiting for the decoding workers in
    // real time with a generous deadline.
    static bool FramesUntil(VelmoraSession& s, const std::function<bool()>& done)
    {
        return testsupport::WaitFor(done, [&s] {
            s.Frame();
            std::this_thread::sleep_for(1ms);
        });
    }

    platform::WallClock::TimePoint now = std::chrono::system_clock::time_point(std::chrono::hours(24 * 20600));
    FakePromoService fake;
    FakeImageHost images;
    std::vector<testsupport::FakePromo> promos;
    testsupport::FakePopup popup;
};

} // namespace offermenu
