// Screenshots of the menu's offers on the software renderer at 1366x768, the
// offers served by the fake service and their images by a second loopback
// host; frames of 40 ms and a fixed wall clock make every shot repeatable.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "BuildConfig.h"
#include "game/ui/VelmoraSession.h"
#include "platform/WallClock.h"
#include "promo/DrovelCommonCache.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelLib.h"
#include "promo/DrovelPopupLib.h"
#include "promo/DrovelPromoLib.h"
#include "promo/DrovelTasks.h"
#include "promo/FakeImageHost.h"
#include "promo/FakePromoService.h"
#include "promo/ads/AdCrossPromoDialogUI.h"
#include "promo/ads/AdPopupDialogUI.h"
#include "promo/ads/GridButtonWidget.h"

namespace {

using game::ui::VelmoraGame;
using promo::DrovelLib;
using testsupport::FakeImageHost;
using testsupport::FakePromoService;
using velmoratest::VelmoraSession;
using namespace std::chrono_literals;

class OfferGolden : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(promo::DrovelTasks::WaitForIdle(20s));
        promo::DrovelHttp::SetTimeoutsForTesting(2000ms, 40000ms);
        VelmoraGame::ResetPromotionStateForTesting();
        VelmoraGame::DROVEL_APP_KEY = "ABCDEFGHIJ0123456789abcdefghij01";
        DrovelLib::Options o;
        o.ProductionBase = fake.BaseUrl();
        DrovelLib::ResetForTesting(o);
        // The first offer always wins the draw, so the grid shows the same one.
        promo::DrovelPromoLib::SetDrawForTesting([](int lo, int) { return lo; });
        platform::WallClock::SetForTesting([this] { return now; });
        promos = FakePromoService::SamplePromos(images.Url(""), 3);
        popup = FakePromoService::SamplePopup(images.Url(""));
        for (const auto& [path, body] : FakePromoService::SampleImages(promos, popup)) {
            FakeImageHost::Resource r;
            r.Body = body;
            images.Serve(path, r);
        }
    }
    void TearDown() override
    {
        fake.Stop();
        images.Stop();
        EXPECT_TRUE(promo::DrovelTasks::WaitForIdle(20s));
        promo::DrovelHttp::SetTimeoutsForTesting(0ms, 0ms);
        VelmoraGame::DROVEL_APP_KEY = config::DROVEL_APP_KEY;
        VelmoraGame::ResetPromotionStateForTesting();
        DrovelLib::ResetForTesting(DrovelLib::DefaultOptions());
        promo::DrovelPromoLib::SetDrawForTesting(nullptr);
        promo::DrovelPromoLib::ResetForTesting();
        promo::DrovelPopupLib::ResetForTesting();
        platform::WallClock::SetForTesting(nullptr);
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
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            s.Frame();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    static void Expect(VelmoraSession& s, const std::string& name)
    {
        testsupport::ExpectMatchesGolden(*s.Host().Sdl(), name, 6);
    }

    platform::WallClock::TimePoint now = std::chrono::system_clock::time_point(std::chrono::hours(24 * 20600));
    FakePromoService fake;
    FakeImageHost images;
    std::vector<testsupport::FakePromo> promos;
    testsupport::FakePopup popup;
};

TEST_F(OfferGolden, GridButtonWithTheTopGridImageAndGlowThenTheCarouselOnTheSecondOffer)
{
    fake.SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer(promos));
    VelmoraSession s(false);
    ToSettledMenu(s);
    auto& grid = s.Menu().GridButton();
    ASSERT_TRUE(FramesUntil(s, [&] { return grid.GridTexture() != nullptr; }));
    ASSERT_EQ(*grid.TopPromo()->id, promos[0].Id);
    // Leaving the menu (a minute after the last pulse) restarts the glow,
    // which shows once the menu is back; shot at the pulse's height.
    now += std::chrono::minutes(1);
    s.ClickButton(s.Menu(), game::ui::MainMenu::OPTIONS_BUTTON);
    ASSERT_TRUE(s.RunTo("optionsMenu"));
    s.Game().StartTransition("mainMenu");
    ASSERT_TRUE(s.RunTo("mainMenu"));
    ASSERT_TRUE(FramesUntil(s, [&] { return grid.Glow().Alpha > 0.97f; }));
    Expect(s, "offers_grid_button");

    // The grid button opens the carousel on its offer; one step right.
    auto& carousel = s.Menu().CrossPromoDialog();
    const auto at = s.Menu().GridButtonPosition();
    s.Click(s.Menu(), at);
    ASSERT_TRUE(carousel.Visible());
    ASSERT_TRUE(FramesUntil(s, [&] { return carousel.IsSetUp(); }));
    ASSERT_EQ(carousel.ActiveLoadedPromos().size(), 3u);
    s.Frame(sample::KeysDown({platform::Keys::Right}));
    s.Frame();
    ASSERT_EQ(carousel.GetSelectionState().currentSelectedIndex, 1);
    ASSERT_TRUE(FramesUntil(s, [&] {
        return carousel.Tracker().CurrentAnimationXPosition == carousel.Tracker().TargetXPosition() &&
               carousel.GetTransitionMode() == framework::TransitionMode::FadedIn;
    }));
    s.Frames(3);
    Expect(s, "offers_carousel_second_of_three");
}

TEST_F(OfferGolden, CarouselWithoutOffersShowsTheHomepageButton)
{
    VelmoraSession s(false);
    ToSettledMenu(s);
    auto& carousel = s.Menu().CrossPromoDialog();
    s.Click(s.Menu(), s.Menu().GridButtonPosition());
    ASSERT_TRUE(carousel.Visible());
    ASSERT_TRUE(carousel.IsSetUp());
    EXPECT_TRUE(carousel.ActiveLoadedPromos().empty());
    ASSERT_TRUE(FramesUntil(s, [&] { return carousel.GetTransitionMode() == framework::TransitionMode::FadedIn; }));
    s.Frames(3);
    Expect(s, "offers_carousel_homepage");
}

TEST_F(OfferGolden, PopupWithImageTitleSubtitleAndBothButtons)
{
    fake.SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(popup));
    VelmoraSession s(false);
    // Pop-ups wait for the player's second session: an earlier one is on record.
    s.Close();
    promo::DrovelCommonCache::Snapshot earlier;
    earlier.SessionCount = 1;
    promo::DrovelCommonCache::SaveCachAsync(promo::DrovelCommonCache::CACHE_DATAFILE, earlier);
    s.Start();
    ToSettledMenu(s);
    ASSERT_EQ(DrovelLib::GetSessionCount(), 2);
    auto& dialog = s.Menu().PopupDialog();
    auto held = promo::DrovelPopupLib::GetReadyPopupIfAny();
    ASSERT_TRUE(held) << "no pop-up held";
    ASSERT_FALSE(held->imageBytes.empty()) << "pop-up image not loaded";
    ASSERT_TRUE(FramesUntil(s, [&] { return dialog.Visible(); }))
        << "ads " << DrovelLib::LoadPopupAds() << " valid " << held->IsStillValidToShowToUser() << " decoding "
        << dialog.IsDecoding();
    ASSERT_TRUE(FramesUntil(s, [&] { return dialog.GetTransitionMode() == framework::TransitionMode::FadedIn; }));
    s.Frames(3);
    EXPECT_EQ(dialog.TextTitle, "Tile Saga is here!");
    Expect(s, "offers_popup");
    ASSERT_TRUE(fake.WaitForRequests(FakePromoService::POPUP_LOG, 1, 30s)) << "the view was logged";
}

} // namespace
