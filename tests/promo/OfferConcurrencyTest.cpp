// A worker replaces the held pop-up and the ready promotions over and over
// while the game thread reads them, as the menu does each frame. Run under
// ThreadSanitizer (VELMORA_TSAN) this shows the sharing is sound; in every
// build it checks that readers only ever see records built whole.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "promo/DrovelFilePlatformHelpers.h"
#include "promo/DrovelImageCache.h"
#include "promo/OfferTestFixture.h"

namespace testsupport {
namespace {

using namespace promo;
using namespace std::chrono_literals;

TEST_F(OfferTest, WorkerReplacesOffersWhileTheGameThreadReadsThem)
{
    SeedSessionCount(4);
    auto promos = FakePromoService::SamplePromos(images.Url(""), 5);
    ServeImagesOf(promos);
    FakePopup popup = FakePromoService::SamplePopup(images.Url(""));
    ServeImage("/img/popup.png");
    fake->SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer(promos));
    fake->SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(popup));
    fake->SetDefault(FakePromoService::POPUP_LOG, FakeAnswer{});
    StartAndSettle();
    ASSERT_EQ(DrovelPromoLib::GetReadyPromoResults().size(), 5u);
    ASSERT_TRUE(DrovelPopupLib::CheckIfPopupShouldBeShown(false));

    constexpr int ROUNDS = 40;
    std::atomic<bool> done{false};
    std::atomic<int> rounds{0};
    std::thread worker([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            DrovelPromoLib::RequestPromos(); // new records replace the ready ones
            DrovelPromoLib::LoadPromoCacheAsync();
            DrovelPopupLib::LoadPopupCacheAsync(); // a new pop-up record is published
            rounds = i + 1;
        }
        done = true;
    });

    // The game thread: the grid button, the carousel and the pop-up check.
    int reads = 0, incomplete = 0, loggedRound = -1;
    auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        for (const auto& p : DrovelPromoLib::GetReadyPromoResults()) {
            incomplete += p->gridImageBytes.empty() || p->landscapeImageBytes.empty() || !p->id;
            DrovelPromoLib::LogPromoView(p);
        }
        if (auto top = DrovelPromoLib::GetTopPromoResult())
            incomplete += top->gridImageBytes.empty();
        if (auto shown = DrovelPopupLib::CheckIfPopupShouldBeShown(true)) {
            incomplete += shown->imageBytes.empty() || !shown->titleTextData;
            // Once per worker round: counters change and a save runs behind, without
            // queueing more log requests than a loaded machine clears in time.
            if (int r = rounds.load(); r != loggedRound) {
                loggedRound = r;
                DrovelPopupLib::LogPopupView(shown);
            }
        }
        ++reads;
    }
    worker.join();
    EXPECT_EQ(rounds.load(), ROUNDS);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(incomplete, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(DrovelPromoLib::GetReadyPromoResults().size(), 5u);
    EXPECT_EQ(DrovelPopupLib::GetReadyPopupIfAny()->id, popup.Id);
}

} // namespace
} // namespace testsupport
