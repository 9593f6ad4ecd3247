// Golden screenshots of the board screen on the SDL software renderer.
#include <gtest/gtest.h>

#include "BoardSession.h"
#include "harness/LateBoard.h"
#include "platform/graphics/SdlGraphicsDevice.h"

using namespace game::model;
using boardtest::BoardSession;
using game::ui::GameModelUI;
using platform::TimeSpan;
using platform::Vector2;
using S = VelmoraGameState;

namespace {

GameSettings Settings(VelmoraGameType type, int players)
{
    GameSettings s;
    s.GameType = type;
    s.PlayerCount = players;
    return s;
}

// The late Muggins board of the benchmark, a few points on each side.
void SetLateBoard(GameModelUI& m, unsigned seed)
{
    // The 21 goes to the builder, and the test that relies on it checks for at least 20 laid
    // tiles.
    lateboard::ApplyTo(m, lateboard::Build(seed, true, 21));
    m.players[0].points = 45;
    m.players[1].points = 60;
    // Same 45 and 60 as the points just set, so the two agree from the first frame; the two unused
    // seats stay 0.
    m.ScoreEMA = {45, 60, 0, 0};
}

} // namespace

TEST(BoardGolden, MugginsRoundStartsWithTheSpinner)
{
    BoardSession session(Settings(VelmoraGameType::Muggins, 2), 11, 1366, 768, false);
    session.StartGame();
    GameModelUI& m = session.Board();
    // Stops at the first laid tile. Only the human's moves are made here; the frames carry
    // everything else forward. The limit of 500 frames is 10 seconds of game time at 20 ms each,
    // and if nothing is laid by then the spinner check below fails.
    for (int i = 0; i < 500 && m.gameBoard->HorizonatalChain().empty(); ++i) {
        if (m.gameState == S::AskForPlayerMove && m.IsHumanPlayer()) {
            ASSERT_TRUE(boardtest::MoveByRules(m));
        }
        session.Frame();
    }
    ASSERT_TRUE(m.gameBoard->Spinner().has_value());
    // Until the next player has moved.
    session.Frames(5);
    testsupport::ExpectMatchesGolden(*session.Host().Sdl(), "board_muggins_start");
}

TEST(BoardGolden, LateRoundWithBothChainsTurnedAtTheEdges)
{
    BoardSession session(Settings(VelmoraGameType::Muggins, 2), 5, 1366, 768, false);
    session.StartGame();
    GameModelUI& m = session.Board();
    SetLateBoard(m, 4);
    // These two checks pin down the scene, so a change in the built board shows up here and not
    // only as a differing picture.
    EXPECT_GE(lateboard::LaidTiles(*m.gameBoard), 20);
    EXPECT_TRUE(m.gameBoard->SpinnerBuried());
    session.Frames(2);
    testsupport::ExpectMatchesGolden(*session.Host().Sdl(), "board_late_round");
}

TEST(BoardGolden, DraggedTileWithItsDestinationsHighlighted)
{
    BoardSession session(Settings(VelmoraGameType::Muggins, 2), 5, 1366, 768, false);
    session.StartGame();
    GameModelUI& m = session.Board();
    SetLateBoard(m, 4);
    session.Frame();
    const int best = boardtest::MostTargetedTile(m);
    // The index is -1 when no tile is playable, which must not reach the hand lookup below.
    ASSERT_GE(best, 0);
    // Hand tiles lie 55 design units apart, so index 2 is grabbed 110 to the right of the start.
    const Vector2 from(m.HandStartPosition().X + 55 * best, 708);
    const Vector2 target =
        m.BoardToScreen(m.GetTileAvailablePositions(m.players[0].hand[best]).front().Position);
    session.Frame(session.Mouse(from, true));
    // Each step covers a quarter of the way, and the last stops at the target plus (50, 70). The
    // button stays down, so the tile is still held in the picture.
    for (int i = 1; i <= 4; ++i)
        session.Frame(session.Mouse(from + (target + Vector2(50, 70) - from) * (i / 4.0f), true));
    ASSERT_TRUE(m.hightlightPosition.has_value());
    EXPECT_GE(m.tileAvailablePositions.size(), 2u);
    testsupport::ExpectMatchesGolden(*session.Host().Sdl(), "board_dragging");
}

TEST(BoardGolden, FourPlayerHeaderWithAPassBanner)
{
    GameSettings settings = Settings(VelmoraGameType::Block, 4);
    BoardSession session(settings, 9, 1366, 768, false);
    session.StartGame();
    GameModelUI& m = session.Board();
    // A round of Block under way, until seat 2 cannot follow and passes.
    for (int i = 0; i < 3000 && !(m.gameState == S::ShowPlayerPass && m.activePlayerIndex == 2); ++i) {
        if (m.gameState == S::AskForPlayerMove && m.IsHumanPlayer()) {
            ASSERT_TRUE(boardtest::MoveByRules(m));
        }
        // A round can end without seat 2 passing; the search then goes on in a new one.
        if (m.gameState == S::RoundComplete)
            m.NewRound();
        session.Frame({}, 50);
    }
    ASSERT_EQ(m.gameState, S::ShowPlayerPass);
    // Overwriting the timer makes the picture independent of how long the banner had been up when
    // the loop stopped.
    m.stateTimer = TimeSpan::FromMilliseconds(880);
    session.Frame({}, 20); // 900 ms: the banner at full strength
    testsupport::ExpectMatchesGolden(*session.Host().Sdl(), "board_four_player_pass");
}
