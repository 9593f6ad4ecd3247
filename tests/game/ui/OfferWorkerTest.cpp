// A worker replaces the promotions and the pop-up over and over while the
// main menu runs: the grid button draws, the carousel opens, turns and closes,
// the pop-up is checked, shown and closed. Under ThreadSanitizer (VELMORA_TSAN)
// this shows that the dialogs share the libraries' records soundly; in every
// build the menu ends up on the offers served.
#include "game/ui/OfferMenuFixture.h"

#include <atomic>

#include "promo/DrovelLinks.h"

namespace {

using promo::DrovelPopupLib;
using promo::DrovelPromoLib;
using namespace std::chrono_literals;

class OfferWorker : public offermenu::OfferMenuTest {
protected:
    void TearDown() override
    {
        promo::DrovelLinks::SetOpenerForTesting(nullptr);
        OfferMenuTest::TearDown();
    }
    std::atomic<int> opened{0};
};

TEST_F(OfferWorker, ReplacesPromotionsAndPopupWhileTheMenuOpensItsDialogs)
{
    promos = FakePromoService::SamplePromos(images.Url(""), 5);
    ServeImages();
    fake.SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer(promos));
    fake.SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(popup));
    // A pop-up that shows again just as the grid button is clicked takes the
    // release as a yes: its link is only recorded.
    promo::DrovelLinks::SetOpenerForTesting([this](const std::string&) { ++opened; });
    VelmoraSession s;
    RestartAsSecondSession(s);
    ToSettledMenu(s);
    ASSERT_EQ(DrovelPromoLib::GetReadyPromoResults().size(), 5u);
    ASSERT_TRUE(DrovelPopupLib::GetReadyPopupIfAny());

    // Rounds go on until the menu has opened its carousel a few times.
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread worker([&] {
        while (!stop) {
            DrovelPromoLib::RequestPromos(); // new records replace the ready ones
            DrovelPromoLib::LoadPromoCacheAsync();
            DrovelPopupLib::LoadPopupCacheAsync(); // a new pop-up record is published
            ++rounds;
        }
    });

    // The game thread: the menu's frames. The pop-up shows first; then the
    // player opens the carousel from the grid button, turns it and closes it,
    // over and over, closing any pop-up that shows again.
    auto& menu = s.Menu();
    auto& carousel = menu.CrossPromoDialog();
    auto& popupDialog = menu.PopupDialog();
    const bool popupShown = FramesUntil(s, [&] { return popupDialog.Visible(); });
    s.Frame(sample::KeysDown({platform::Keys::Escape}));
    int carouselOpens = 0, carouselTurns = 0;
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    while ((carouselOpens < 4 || rounds < 4) && std::chrono::steady_clock::now() < deadline) {
        if (popupDialog.Visible()) {
            s.Frame(sample::KeysDown({platform::Keys::Escape}));
        } else if (carousel.Visible()) {
            if (carousel.IsSetUp())
                s.Frame(sample::KeysDown({carouselTurns++ % 4 != 3 ? platform::Keys::Right : platform::Keys::Escape}));
        } else if (s.On("mainMenu") && !menu.ActiveChild) {
            s.Click(menu, menu.GridButtonPosition());
            carouselOpens += carousel.Visible();
        }
        s.Frame();
        std::this_thread::sleep_for(1ms);
    }
    stop = true;
    worker.join();
    EXPECT_GE(carouselOpens, 4);
    EXPECT_GE(rounds.load(), 4);
    EXPECT_GT(carouselTurns, 0);
    EXPECT_TRUE(popupShown) << "the pop-up never showed while the worker ran";

    // Settled, the menu's carousel is built from the offers served.
    ASSERT_TRUE(promo::DrovelTasks::WaitForIdle(60s));
    if (popupDialog.Visible())
        s.Frame(sample::KeysDown({platform::Keys::Escape}));
    if (carousel.Visible())
        s.Frame(sample::KeysDown({platform::Keys::Escape}));
    ASSERT_TRUE(s.RunUntil([&] { return s.On("mainMenu") && !menu.ActiveChild; }));
    s.Click(menu, menu.GridButtonPosition());
    ASSERT_TRUE(carousel.Visible());
    ASSERT_TRUE(FramesUntil(s, [&] { return carousel.IsSetUp(); }));
    EXPECT_EQ(carousel.ActiveLoadedPromos().size(), 5u);
    EXPECT_EQ(DrovelPopupLib::GetReadyPopupIfAny()->id, popup.Id);
}

} // namespace
