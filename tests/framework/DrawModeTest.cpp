/*
 * Tests how a design size is scaled and centred into a window, and how the game picks and refits
 * modes. The first tests call Fit on a lone mode and check its numbers. The later ones run a
 * sample session, whose window size comes from its constructor or from Resize, and read the
 * outcome from the components' modes and their Resizes counters.
 */
#include <gtest/gtest.h>

#include "SampleGame.h"
#include "framework/DrawMode.h"

namespace {

using framework::DrawMode;

struct FitCase {
    int baseW, baseH;
    float winW, winH;
    float scale, translateX, translateY, paddingW;
};

TEST(DrawModeTest, FitsUniformlyWithCentredLetterbox)
{
    // First case: the smaller of 1920 / 480 = 4 and 1080 / 800 = 1.35 wins. The design is then 648
    // wide, which leaves 1272 pixels, 636 on each side.
    const FitCase cases[] = {
        {480, 800, 1920, 1080, 1.35f, 636, 0, 471.111f},
        {1366, 768, 1920, 1080, 1.405564f, 0, 0.2635f, 0},
        {1366, 768, 1024, 768, 0.749634f, 0, 96.1406f, 0},
        {480, 800, 480, 800, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baseW << "x" << c.baseH << " in " << c.winW << "x" << c.winH);
        DrawMode mode(c.baseW, c.baseH);
        mode.Fit(c.winW, c.winH);
        EXPECT_NEAR(mode.Scale.X, c.scale, 1e-4);
        EXPECT_EQ(mode.Scale.X, mode.Scale.Y);
        EXPECT_NEAR(mode.Translate.X, c.translateX, 1e-2);
        EXPECT_NEAR(mode.Translate.Y, c.translateY, 1e-2);
        // Translate is in window pixels, padding in design units: 636 / 1.35 = 471.111.
        EXPECT_NEAR(mode.PaddingWidth(), c.paddingW, 1e-2);
        // A design point lands at p * Scale + Translate.
        platform::Vector2 p = platform::Transform({10, 20}, mode.Transform());
        EXPECT_NEAR(p.X, 10 * mode.Scale.X + mode.Translate.X, 1e-3);
        EXPECT_NEAR(p.Y, 20 * mode.Scale.Y + mode.Translate.Y, 1e-3);
    }
}

TEST(DrawModeTest, ScreenBottomRightIsTheVisibleSize)
{
    DrawMode mode(480, 800);
    mode.Fit(1920, 1080);
    // The window's corner taken back to design units: (0 - 636) / 1.35. The visible width is
    // therefore the 480 of the design plus the padding on both sides.
    EXPECT_NEAR(mode.ScreenTopLeft().X, -471.111f, 1e-2);
    EXPECT_NEAR(mode.ScreenBottomRight().X, 480 + 2 * 471.111f, 1e-2);
    EXPECT_NEAR(mode.ScreenBottomRight().Y, 800, 1e-3);
}

TEST(DrawModeTest, UnfittedModeHasZeroTransformAndZeroTransitionMatrix)
{
    DrawMode mode(480, 800);
    EXPECT_EQ(mode.Scale, platform::Vector2(0, 0));
    // An identity matrix would hold 1 in both places, so these checks tell a zero matrix from it.
    EXPECT_EQ(mode.TransitionTransform.M11, 0);
    EXPECT_EQ(mode.TransitionTransform.M44, 0);
    EXPECT_FALSE(mode.ButtonGroupMapping.has_value());
}

TEST(DrawModeTest, GameChoosesClosestRatioAndRefitsEveryMode)
{
    sample::SampleSession session(1920, 1080);
    auto& game = session.Game();
    auto& board = game.Board;
    game.SetupDrawMode(board);
    EXPECT_EQ(board.DrawMode, board.Wide);
    EXPECT_NEAR(board.Tall->Scale.X, 1.35f, 1e-4); // the other mode is fitted too
    int resizes = board.Resizes;

    // The count was taken before the window changed, so the resize and the setup together may add
    // only one OnResize.
    session.Host().Resize(540, 960);
    game.SetupDrawMode(board);
    EXPECT_EQ(board.DrawMode, board.Tall);
    EXPECT_EQ(board.Resizes, resizes + 1);
}

TEST(DrawModeTest, EqualDistanceKeepsTheEarlierMode)
{
    sample::SampleSession session(1000, 1000);
    sample::RecordingComponent component(session.Game());
    auto first = std::make_shared<DrawMode>(800, 480);  // 1.667 off
    auto second = std::make_shared<DrawMode>(480, 800); // 0.4 off
    auto third = std::make_shared<DrawMode>(960, 1600); // 0.4 off, later
    component.InitializeDrawMode(first);
    component.InitializeDrawMode(second);
    component.InitializeDrawMode(third);
    session.Game().SetupDrawMode(component);
    // 480 / 800 and 960 / 1600 are both 0.6, so the two tie. Replacing the choice on an equal
    // distance would pick the third mode.
    EXPECT_EQ(component.DrawMode, second);
    EXPECT_GT(third->Scale.X, 0);

    sample::RecordingComponent empty(session.Game());
    session.Game().SetupDrawMode(empty);
    EXPECT_EQ(empty.DrawMode, nullptr);
    EXPECT_EQ(empty.Resizes, 1); // OnResize runs also without modes
}

TEST(DrawModeTest, ResizeRefitsVisibleScreenAndDialogButNotHiddenOrMinimised)
{
    sample::SampleSession session(960, 540);
    session.RunToMenu();
    auto& game = session.Game();
    game.Menu.Dialog->ChildPopIn();
    float boardScale = game.Board.Wide->Scale.X;

    session.Host().Resize(1920, 1080);
    EXPECT_NEAR(game.Menu.DrawMode->Scale.X, 1.35f, 1e-4);
    EXPECT_NEAR(game.Menu.Dialog->DrawMode->Scale.X, 1.35f, 1e-4);
    EXPECT_EQ(game.Board.Wide->Scale.X, boardScale); // hidden: refitted when next shown

    int resizes = game.Menu.Resizes;
    // Fitting to 0 x 0 would give a scale of 0, so this size must leave the previous fit and the
    // counter alone.
    session.Host().Resize(0, 0);
    EXPECT_EQ(game.Menu.Resizes, resizes);
    EXPECT_NEAR(game.Menu.DrawMode->Scale.X, 1.35f, 1e-4);

    // Showing the board is what brings its stale fit up to date, here limited by the width, as
    // 1920 / 1366 is just below 1080 / 768.
    game.StartTransition("board");
    EXPECT_NEAR(game.Board.Wide->Scale.X, 1920.0f / 1366, 1e-4);
}

} // namespace
