// Where the board screen lets the banner stand, and when it takes it away.
#include <gtest/gtest.h>

#include "BoardSession.h"
#include "GamePlacements.h"
#include "ads/AdManager.h"
#include "ads/BannerAdController.h"
#include "ads/DrovelBannerAdProvider.h"
#include "game/ui/ScreenConstants.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/host/UiDispatcher.h"
#include "platform/system/WallClock.h"

namespace {

using boardtest::BoardSession;
using game::ui::GameModelUI;
using game::ui::ScreenConstants;
using platform::Rectangle;
using platform::Vector2;
using promo::DrovelAdType;
using S = game::model::VelmoraGameState;
using Placement = ads::DrovelBannerAdProvider::AdPlacement;

// Left and Bottom are the expected strips in the board's design units, while At is the banner's
// corner in pixels divided by Dpi. At a scale of 1.5 the pixel corner (0, 375) is therefore
// written as (0, 250).
struct PlacementCase {
    const char* Name;
    int Width, Height;
    float Dpi; // display scale
    Rectangle Left, Bottom;
    int Chosen; // placement index, -1 for none
    Vector2 At;
};

// Builds a provider that needs no service and logs each placement in made. The report adds the
// index with an empty position and CreateControl then fills in that last entry, so the report has
// to come first: back() on an empty vector is undefined. The callbacks hold made by reference, so
// it must live as long as they may be called.
std::shared_ptr<ads::DrovelBannerAdProvider> MakeProvider(std::vector<std::pair<int, Vector2>>& made)
{
    auto provider = std::make_shared<ads::DrovelBannerAdProvider>("key", typeid(GameModelUI), nullptr);
    for (const Placement& p : boardtest::GamePlacements())
        provider->RegisterLandscapeAdPlacement(p);
    provider->IsSessionReady = [] { return true; };
    provider->ReportBackPlacementFunction = [&made](int index) { made.push_back({index, {}}); };
    provider->CreateControl = [&made](ads::DrovelBannerAdProvider&, const Placement&, int left, int top) {
        made.back().second = Vector2(float(left), float(top));
        return std::make_shared<platform::OverlayRectangle>();
    };
    return provider;
}

class BannerPlacements : public ::testing::TestWithParam<PlacementCase> {
protected:
    // The display scale is static, so a case run at 1.5 would otherwise carry over into later
    // tests.
    void TearDown() override
    {
        ScreenConstants::dpi = 1.0f;
        ads::AdManager::ResetForTesting();
    }
};

TEST_P(BannerPlacements, TheFirstFittingPlacementAndItsPosition)
{
    const PlacementCase& c = GetParam();
    ads::AdManager::ResetForTesting();
    BoardSession b(game::model::GameSettings{}, 7, c.Width, c.Height);
    b.StartGame();
    GameModelUI& board = b.Board();
    board.IsAdvertisingInitialized = [] { return true; };
    std::vector<std::pair<int, Vector2>> made;
    auto provider = MakeProvider(made);
    ads::BannerAdController::Instance().RegisterProvider(provider);
    // This frame hands the current strips to the registered provider; without it the displayRect
    // checks below would have nothing to compare.
    b.Frame();
    ScreenConstants::dpi = c.Dpi;

    // The strips are in design units and don't depend on the display scale: the 1.5 case expects
    // the same rectangles as the 1366x768 one.
    EXPECT_EQ(board.GetLeftBannerRectangle(), c.Left);
    EXPECT_EQ(board.GetBottomBannerRectangle(), c.Bottom);
    const auto placements = provider->GetLandscapePlacements();
    EXPECT_EQ(placements[1].displayRect, c.Left);
    EXPECT_EQ(placements[3].displayRect, c.Bottom);

    provider->SetupAdvertising_UiThread(board);
    // Leaves before placements is indexed with -1.
    if (c.Chosen < 0) {
        EXPECT_TRUE(made.empty());
        return;
    }
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].first, c.Chosen);
    EXPECT_EQ(made[0].second, c.At);

    // Wherever it stands, the banner is whole on screen; in the left strip it
    // stays left of the board's design x 300, however wide the window.
    const Vector2 size = GameModelUI::GetAdSize(placements[c.Chosen].drovelType) * c.Dpi;
    // Size and corner are both brought to pixels here, as the window's width and height are given
    // in pixels.
    const Vector2 at = made[0].second * c.Dpi;
    EXPECT_GE(at.X, 0);
    EXPECT_GE(at.Y, 0);
    EXPECT_LE(at.X + size.X, float(c.Width));
    EXPECT_LE(at.Y + size.Y, float(c.Height));
    if (c.Chosen <= 1) {
        const auto& mode = *board.DrawMode;
        // Undoes the board's shift and scale to get the banner's right edge in design units. In
        // the 1366x768 window that is 0 + 300, exactly the limit.
        EXPECT_LE((at.X + size.X - mode.Translate.X) / mode.Scale.X, 300.0f) << "reaches into the board";
    }
}

// The banner is centred in its strip after scaling to pixels. For Wide2560x1080 the scale is 1080
// / 768 = 1.40625, so the 527 wide strip covers 741 pixels and (741 - 300) / 2 = 220.5 goes to the
// even 220. At 1024x750 the bottom strip starts at pixel 657 and centring gives 662, but 662 + 90
// passes the window's end, so 750 - 90 = 660 is used. At 1024x740 only 740 - 652 = 88 pixels are
// left, too few for 90.
INSTANTIATE_TEST_SUITE_P(
    Windows, BannerPlacements,
    ::testing::Values(
        PlacementCase{"Design1366x768", 1366, 768, 1.0f, {0, 100, 300, 550}, {0, 760, 1366, 18}, 0, {0, 250}},
        PlacementCase{"Scaled2049x1152At144Dpi", 2049, 1152, 1.5f, {0, 100, 300, 550}, {0, 760, 1366, 18}, 0,
                      {0, 250}},
        // 400.5 rounds to the even 400.
        PlacementCase{"FullHd", 1920, 1080, 1.0f, {0, 99, 300, 550}, {0, 760, 1366, 18}, 0, {61, 400}},
        PlacementCase{"Letterboxed1024x768", 1024, 768, 1.0f, {0, -28, 300, 678}, {0, 760, 1366, 146}, 2,
                      {148, 676}},
        // The bottom strip ends below the window: the banner moves up into the
        // strip's part on screen, and stands nowhere when that part is too low.
        PlacementCase{"Letterboxed1024x750", 1024, 750, 1.0f, {0, -16, 300, 666}, {0, 760, 1366, 134}, 2,
                      {148, 660}},
        PlacementCase{"Letterboxed1024x740", 1024, 740, 1.0f, {0, -9, 300, 659}, {0, 760, 1366, 127}, -1, {}},
        PlacementCase{"NothingFits1280x720", 1280, 720, 1.0f, {0, 99, 300, 550}, {0, 760, 1366, 18}, -1, {}},
        // Wider than the design: the left strip starts at the window's edge, as the bottom one does.
        PlacementCase{"Wide2560x1080", 2560, 1080, 1.0f, {-227, 100, 527, 550}, {-227, 760, 1593, 18}, 0,
                      {220, 402}},
        PlacementCase{"Wide1900x640", 1900, 640, 1.0f, {-457, 100, 757, 550}, {-457, 760, 1823, 18}, 0,
                      {166, 187}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(BannerLocation, SizesCornersAndAnUnknownDisplayScale)
{
    BoardSession b;
    b.StartGame();
    GameModelUI& board = b.Board();
    EXPECT_EQ(GameModelUI::GetAdSize(DrovelAdType::Web160x600), Vector2(160, 600));
    EXPECT_EQ(GameModelUI::GetAdSize(DrovelAdType::Unknown), Vector2(728, 90)) << "any other type";
    EXPECT_EQ(GameModelUI::GetAdSize(DrovelAdType::Web300x600), Vector2(728, 90));
    const Rectangle left = board.GetLeftBannerRectangle();
    // With true the banner stands on the strip's lower edge, 100 + 550 - 250 = 400, and not in the
    // middle at 250.
    EXPECT_EQ(board.GetAdLocation(DrovelAdType::Web300x250, left, true), Vector2(0, 400));
    EXPECT_EQ(board.GetAdLocation(DrovelAdType::Web160x600, left, false), std::nullopt) << "550 < 600";
    // Locations are divided by the display scale, so zero or a negative value must give no
    // location at all.
    ScreenConstants::dpi = 0.0f;
    EXPECT_EQ(board.GetAdLocation(DrovelAdType::Web300x250, left, false), std::nullopt);
    ScreenConstants::dpi = -1.0f;
    EXPECT_EQ(board.GetAdLocation(DrovelAdType::Web300x250, left, false), std::nullopt);
    // Put back by hand, since this test has no fixture to do it.
    ScreenConstants::dpi = 1.0f;
}

// The banner goes at round end (after the 800 ms pause), when the board is
// disabled and when the window is resized; it returns with the next round.
class BannerLifetime : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock reads now through this, so a test moves time by changing the field. TearDown
        // has to remove the function before the fixture is gone.
        platform::WallClock::SetForTesting([this] { return now; });
        ads::AdManager::ResetForTesting();
        b.StartGame();
        provider = MakeProvider(made);
        controller().RegisterProvider(provider);
        controller().Component = &b.Board();
        // Reads the field at each call, so a test can switch advertising off while a banner is
        // standing.
        b.Board().IsAdvertisingInitialized = [this] { return advertising; };
    }
    void TearDown() override
    {
        ads::AdManager::ResetForTesting();
        platform::WallClock::SetForTesting(nullptr);
    }
    static ads::BannerAdController& controller() { return ads::BannerAdController::Instance(); }
    // A second of wall clock, the controller's tick, and the frame that runs the UI queue.
    void Tick()
    {
        // Only the wall clock jumps by two seconds; the board gets 100 ms of game time. Update
        // comes before the frame because the work it queues for the UI runs there.
        now += std::chrono::seconds(2);
        controller().Update();
        b.Frame({}, 100);
    }
    bool HasBanner() const { return provider->AdControl() != nullptr; }

    platform::WallClock::TimePoint now = platform::WallClock::TimePoint(std::chrono::hours(400000));
    bool advertising = true;
    BoardSession b;
    std::vector<std::pair<int, Vector2>> made;
    std::shared_ptr<ads::DrovelBannerAdProvider> provider;
};

TEST_F(BannerLifetime, GoesAtRoundEndAfterThePauseAndReturnsNextRound)
{
    b.Frame();
    Tick();
    ASSERT_TRUE(HasBanner());
    GameModelUI& m = b.Board();
    m.gameState = S::ShowRoundComplete;
    m.stateTimer = platform::TimeSpan::Zero();
    bool dialogOpened = false;
    // Replaces the real dialog with a flag, so the test sees the moment of opening and the board
    // can go on.
    m.OpenRoundEndDialog = [&] { dialogOpened = true; };
    // Eight frames add up to exactly 800 ms, at which the banner must still stand. The ninth,
    // after the loop, passes the pause.
    for (int i = 0; i < 8; ++i) {
        b.Frame({}, 100);
        ASSERT_TRUE(HasBanner()) << "still there after " << (i + 1) * 100 << " ms";
    }
    b.Frame({}, 100);
    EXPECT_TRUE(dialogOpened);
    EXPECT_FALSE(m.CanShowBanners);
    b.Frame({}, 100); // the removal runs in the UI queue
    EXPECT_FALSE(HasBanner());

    // The next round only allows banners again; the new one is placed by the controller's next
    // tick. Two entries in made show one placement for each round.
    m.gameState = S::DealNewRound;
    b.Frame({}, 100);
    EXPECT_TRUE(m.CanShowBanners);
    Tick();
    EXPECT_TRUE(HasBanner());
    EXPECT_EQ(made.size(), 2u);
}

TEST_F(BannerLifetime, GoesWhenDisabledAndOnResize)
{
    b.Frame();
    Tick();
    ASSERT_TRUE(HasBanner());
    b.Board().SetEnabled(false);
    // The removal is queued as well, so it takes a frame to be seen.
    b.Frame({}, 100);
    EXPECT_FALSE(HasBanner());
    b.Board().SetEnabled(true);
    Tick();
    ASSERT_TRUE(HasBanner());
    EXPECT_EQ(made.back().first, 0);

    // The left strip shrinks to about 225 pixels, too narrow for the 300 wide banner, so the
    // choice moves from placement 0 to 2.
    b.Host().Resize(1024, 768);
    b.Frame({}, 100);
    EXPECT_FALSE(HasBanner());
    Tick();
    ASSERT_TRUE(HasBanner());
    EXPECT_EQ(made.back().first, 2) << "the 728x90 banner in the letterboxed window";
    EXPECT_EQ(made.back().second, Vector2(148, 676));
}

TEST_F(BannerLifetime, WithoutAdvertisingTheBoardNeitherPlacesNorRemoves)
{
    b.Frame();
    Tick();
    ASSERT_TRUE(HasBanner());
    advertising = false;
    // Emptied as a probe: if the frame still refreshed the strips, the rectangle would be filled
    // again.
    provider->SetLandscapeDisplayRect(0, {});
    b.Frame({}, 100);
    EXPECT_TRUE(provider->GetLandscapePlacements()[0].displayRect.IsEmpty()) << "strips not refreshed";
    // From here the three causes of removal follow one another: disabling, resizing and the end of
    // the round. None may take the banner away while advertising is off.
    b.Board().SetEnabled(false);
    b.Frame({}, 100);
    b.Board().SetEnabled(true);
    b.Host().Resize(1024, 768);
    GameModelUI& m = b.Board();
    m.gameState = S::ShowRoundComplete;
    m.stateTimer = platform::TimeSpan::Zero();
    b.Frames(10, 100);
    // Ten frames of 100 ms pass the 800 ms pause. The changed state proves that the round end was
    // really handled, so the banner didn't stay merely because nothing had happened.
    EXPECT_NE(m.gameState, S::ShowRoundComplete);
    EXPECT_TRUE(HasBanner()) << "the check sits inside RemoveAdvertising";
}

} // namespace
