// Screenshots of the menu's offers on the software renderer at 1366x768, the
// offers served by the fake service and their images by a second loopback
// host; frames of 40 ms and a fixed wall clock make every shot repeatable.
#include "game/ui/OfferMenuFixture.h"

namespace {

using game::ui::VelmoraGame;
using promo::DrovelLib;
using namespace std::chrono_literals;

class OfferGolden : public offermenu::OfferMenuTest {
protected:
    static void Expect(VelmoraSession& s, const std::string& name)
    {
        testsupport::ExpectMatchesGolden(*s.Host().Sdl(), name, 6);
    }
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
    velmoratest::CollectionPage page;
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
    RestartAsSecondSession(s);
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
