// The tutorial on the board screen: NEXT and PREVIOUS through their buttons, each page
// drawn over its prepared position, the header pinned to the window's top, and the look of
// one page per variant.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "BoardSession.h"
#include "GamePlacements.h"
#include "TutorialChecks.h"
#include "ads/AdManager.h"
#include "ads/BannerAdController.h"
#include "game/ui/ScreenConstants.h"
#include "game/ui/TutorialPages.h"

using namespace game::model;
using boardtest::BoardSession;
using platform::Vector2;
using TS = TutorialState;

namespace {

using tutorialtest::Drawn;

Drawn DrawFrame(BoardSession& s)
{
    s.Host().Recorder()->Reset();
    s.Frame();
    return tutorialtest::Recorded(*s.Host().Recorder());
}

Vector2 NextAt(BoardSession& s)
{
    return {935, 110 + s.Board().TopEdge()};
}

Vector2 PreviousAt(BoardSession& s)
{
    return {431, 110 + s.Board().TopEdge()};
}

// The tutorial game as the new game screen's YES starts it.
void StartTutorial(BoardSession& s)
{
    s.Board().NewGame(true);
    s.Game().StartTransition("gameModel");
    s.Board().TutorialDoNext(false);
    for (int i = 0; i < 100 && (s.Game().IsTransitioning || !s.Board().Enabled()); ++i)
        s.Frame();
}

} // namespace

TEST(TutorialBoard, NextAndPreviousWalkEveryPageOverItsPreparedPosition)
{
    struct Case {
        VelmoraGameType Type;
        int Players;
    };
    for (const Case c : {Case{VelmoraGameType::Muggins, 2}, Case{VelmoraGameType::Block, 3},
                         Case{VelmoraGameType::Draw, 4}}) {
        SCOPED_TRACE(int(c.Type));
        GameSettings settings;
        settings.GameType = c.Type;
        settings.PlayerCount = c.Players;
        BoardSession s(settings);
        StartTutorial(s);
        game::ui::GameModelUI& board = s.Board();
        const auto path = tutorialtest::Path(c.Type);
        const auto hand = TutorialScript::TutorialHand(c.Players == 2 ? 7 : 5);
        const auto lookup = [&](const std::string& key) { return s.Helper.GetResourceString(key); };

        auto check = [&](size_t index) {
            tutorialtest::ExpectPage(board, c.Type, index, DrawFrame(s), lookup, hand);
        };

        check(0);
        // PREVIOUS is grey on the first page and does nothing.
        s.Tap(PreviousAt(s));
        check(0);
        s.Frames(10);
        EXPECT_GE(board.tutorialNextTimer.TotalMilliseconds(), 10 * BoardSession::FRAME_MS);
        for (size_t i = 1; i < path.size(); ++i) {
            s.Tap(NextAt(s));
            check(i);
        }
        for (size_t i = path.size() - 1; i > 0; --i) {
            s.Tap(PreviousAt(s));
            check(i - 1);
        }
        // The pulse starts over when the first page is entered again (a tap and one frame ago).
        EXPECT_LE(board.tutorialNextTimer.TotalMilliseconds(), 3 * BoardSession::FRAME_MS);

        // Nothing is played and the view stays put, whatever the player drags.
        s.Tap(NextAt(s));
        const Vector2 centre = board.screenCenter;
        const float zoom = board.screenScale;
        s.Drag(board.HandStartPosition(), {683, 324});
        s.Drag({300, 300}, {600, 400});
        check(1);
        EXPECT_EQ(board.screenCenter, centre);
        EXPECT_EQ(board.screenScale, zoom);

        for (size_t i = 2; i < path.size(); ++i)
            s.Tap(NextAt(s));
        check(path.size() - 1);
        s.Tap(NextAt(s));
        EXPECT_NE(board.gameState, VelmoraGameState::ShowTutorial);
        EXPECT_EQ(board.gameType, c.Type);
        EXPECT_EQ(s.Settings.GamesPlayed, 1);
        EXPECT_EQ(s.Settings.HasAskedForMugginsTutorial, c.Type == VelmoraGameType::Muggins);
        EXPECT_EQ(s.Settings.HasAskedForBlockTutorial, c.Type == VelmoraGameType::Block);
        EXPECT_EQ(s.Settings.HasAskedForDrawTutorial, c.Type == VelmoraGameType::Draw);
        const Drawn after = DrawFrame(s);
        EXPECT_EQ(after.Glyphs, 0);
        EXPECT_EQ(after.BarWidth, -1);
        EXPECT_EQ(after.NextButtons, 0);
        EXPECT_EQ(after.PreviousButtons, 0);
    }
}

TEST(TutorialBoard, HeaderFollowsTheWindowsTopEdge)
{
    // Taller than the design's shape: letterbox bands above and below the board.
    BoardSession s(GameSettings{}, 7, 1366, 1100);
    StartTutorial(s);
    const float top = s.Board().TopEdge();
    ASSERT_LT(top, -50);
    const Drawn drawn = DrawFrame(s);
    EXPECT_NEAR((drawn.Back[0].Y + drawn.Back[2].Y) / 2, 110 * s.Board().DrawMode->Scale.Y, 1.0f);
    s.Tap(NextAt(s));
    EXPECT_EQ(s.Board().tutorialState, TS::GenericStartInfo);
    s.Tap(PreviousAt(s));
    EXPECT_EQ(s.Board().tutorialState, TS::Welcome);

    // The full bar lies inside its trough, both centred on the screen.
    while (s.Board().tutorialState != TS::TutorialOver)
        s.Tap(NextAt(s));
    const Drawn full = DrawFrame(s);
    const float middle = s.Board().DrawMode->Translate.X + 683 * s.Board().DrawMode->Scale.X;
    EXPECT_NEAR((full.Back[0].X + full.Back[2].X) / 2, middle, 1.0f);
    EXPECT_NEAR((full.Bar[0].X + full.Bar[2].X) / 2, middle, 1.0f);
    EXPECT_GT(full.Bar[0].X, full.Back[0].X);
    EXPECT_GT(full.Bar[0].Y, full.Back[0].Y);
    EXPECT_LT(full.Bar[2].X, full.Back[2].X);
    EXPECT_LT(full.Bar[2].Y, full.Back[2].Y);
}

namespace {

// Moves the clock to a fixed total time, so that the swaying arrows hold still for the shot.
void SettleAt(BoardSession& s, double totalMs)
{
    const double now = s.Host().Time().TotalGameTime.TotalMilliseconds();
    ASSERT_LT(now, totalMs);
    s.Frame({}, totalMs - now);
}

} // namespace

TEST(TutorialBoard, OnePagePerVariantLooksRight)
{
    struct Shot {
        VelmoraGameType Type;
        TS Page;
        const char* Golden;
    };
    for (const Shot shot :
         {Shot{VelmoraGameType::Muggins, TS::MugginsSpinnerInfo, "tutorial_muggins_spinner"},
          Shot{VelmoraGameType::Block, TS::Welcome, "tutorial_block_welcome"},
          Shot{VelmoraGameType::Draw, TS::DrawInfo, "tutorial_draw_boneyard"}}) {
        GameSettings settings;
        settings.GameType = shot.Type;
        BoardSession s(settings, 11, 1366, 768, false);
        StartTutorial(s);
        while (s.Board().tutorialState != shot.Page)
            s.Board().TutorialDoNext(false);
        s.Frames(2);
        SettleAt(s, 60000);
        if (shot.Page == TS::Welcome) {
            // The pulse counts from when the page opened, which depends on how many
            // frames loading took: open it again so the pulse starts from zero.
            s.Board().TutorialDoNext(false);
            s.Frame({}, 0);
            s.Board().TutorialDoNext(true);
        }
        s.Frame({}, 250); // half a pulse up on the first page
        testsupport::ExpectMatchesGolden(*s.Host().Sdl(), shot.Golden);
    }
}

namespace {

struct Box {
    float X, Y, Width, Height;
};

struct BannerAt {
    size_t Placement;
    Box Window; // window pixels
};

// Where a banner of each of the game's placements would stand now, as the board places
// it for the provider; a placement whose banner does not fit is left out.
std::vector<BannerAt> Banners(BoardSession& s, const ads::DrovelBannerAdProvider& provider)
{
    const float dpi = game::ui::ScreenConstants::dpi;
    std::vector<BannerAt> banners;
    const auto placements = provider.GetLandscapePlacements();
    for (size_t i = 0; i < placements.size(); ++i) {
        const auto& p = placements[i];
        const auto at =
            s.Board().GetAdLocation(p.drovelType, p.displayRect, p.useAlternativeAdLocationMethod);
        if (at)
            banners.push_back({i,
                               {ads::RoundHalfToEven(at->X) * dpi, ads::RoundHalfToEven(at->Y) * dpi,
                                p.controlWidth * dpi, p.controlHeight * dpi}});
    }
    return banners;
}

// The window-pixel boxes of the tutorial's visible glyphs in the last recorded frame.
std::vector<Box> Glyphs(const platform::RecordingGraphicsDevice& recorder)
{
    std::vector<Box> glyphs;
    for (const auto& draw : recorder.Draws()) {
        const auto source = platform::QuadSource(draw.Quad);
        if (draw.TextureName != game::ui::TutorialPages::FONT || draw.Quad.Tint.A == 0 ||
            source.Width * source.Height == 0)
            continue;
        float left = draw.Corners[0].X, right = left, top = draw.Corners[0].Y, bottom = top;
        for (const Vector2& c : draw.Corners) {
            left = std::min(left, c.X);
            right = std::max(right, c.X);
            top = std::min(top, c.Y);
            bottom = std::max(bottom, c.Y);
        }
        glyphs.push_back({left, top, right - left, bottom - top});
    }
    return glyphs;
}

bool Overlap(const Box& a, const Box& b)
{
    return a.X < b.X + b.Width && b.X < a.X + a.Width && a.Y < b.Y + b.Height && b.Y < a.Y + a.Height;
}

} // namespace

TEST(TutorialBoard, NoTextUnderABannerOfAnyPlacementAtAnyWindowSize)
{
    struct Window {
        int Width, Height;
        float Dpi;
    };
    const Window windows[] = {
        {1366, 749, 1},  {1366, 768, 1}, {1920, 1080, 1}, {2560, 1440, 1}, {2049, 1152, 1.5f},
        {2560, 1080, 1}, {1900, 640, 1}, {1280, 1024, 1}, {1024, 768, 1},  {1366, 1300, 1},
    };
    std::vector<bool> placed(boardtest::GamePlacements().size());
    for (VelmoraGameType type : {VelmoraGameType::Muggins, VelmoraGameType::Block, VelmoraGameType::Draw}) {
        SCOPED_TRACE(int(type));
        ads::AdManager::ResetForTesting();
        GameSettings settings;
        settings.GameType = type;
        BoardSession s(settings);
        s.Board().IsAdvertisingInitialized = [] { return true; };
        auto provider =
            std::make_shared<ads::DrovelBannerAdProvider>("key", typeid(game::ui::GameModelUI), nullptr);
        for (const auto& p : boardtest::GamePlacements())
            provider->RegisterLandscapeAdPlacement(p);
        ads::BannerAdController::Instance().RegisterProvider(provider);
        StartTutorial(s);
        const size_t pages = tutorialtest::Path(type).size();
        for (const Window w : windows) {
            SCOPED_TRACE(std::to_string(w.Width) + "x" + std::to_string(w.Height));
            game::ui::ScreenConstants::dpi = w.Dpi;
            s.Host().Resize(w.Width, w.Height);
            s.Frame();
            // The strips for this size, as a frame of play hands them over: the board's
            // update leaves them alone while the tutorial shows.
            s.Board().UpdateDisplayLocationsForBanners();
            const auto banners = Banners(s, *provider);
            EXPECT_FALSE(banners.empty()) << "no banner stands at this size";
            for (const BannerAt& b : banners)
                placed[b.Placement] = true;
            while (s.Board().CurrentTutorialStep() > 1)
                s.Board().TutorialDoNext(true);
            for (size_t page = 1; page <= pages; ++page) {
                ASSERT_EQ(s.Board().CurrentTutorialStep(), int(page));
                s.Host().Recorder()->Reset();
                s.Frame();
                const auto glyphs = Glyphs(*s.Host().Recorder());
                ASSERT_FALSE(glyphs.empty());
                for (const BannerAt& b : banners) {
                    const auto under = std::count_if(glyphs.begin(), glyphs.end(),
                                                     [&](const auto& g) { return Overlap(g, b.Window); });
                    EXPECT_EQ(under, 0)
                        << "page " << page << " of " << pages << ", placement " << b.Placement;
                }
                if (page < pages)
                    s.Board().TutorialDoNext(false);
            }
        }
        ads::AdManager::ResetForTesting();
    }
    game::ui::ScreenConstants::dpi = 1.0f;
    for (size_t i = 0; i < placed.size(); ++i)
        EXPECT_TRUE(placed[i]) << "placement " << i << " never stood at these sizes";
}
