// Whole rounds played on the real board screen with the mouse, frame by frame, against the
// same round played by the rules alone with the same random draws.
#include <gtest/gtest.h>

#include "BoardSession.h"

using namespace game::model;
using boardtest::BoardSession;
using game::ui::GameModelUI;
using platform::Vector2;
using S = VelmoraGameState;

namespace {

// The same round by the rules alone, with the human's choices as above.
void PlayByRules(GameModel& m)
{
    // Each step makes one move or advances one state, without frames or waiting times. The limit
    // of 5000 keeps a round that never ends from hanging the test; the comparison of the final
    // states would then show it.
    for (int step = 0; step < 5000 && m.gameState != S::RoundComplete && m.gameState != S::GameComplete;
         ++step) {
        if (m.gameState == S::AskForPlayerMove && m.IsHumanPlayer()) {
            ASSERT_TRUE(boardtest::MoveByRules(m));
        } else if (m.gameState == S::AskForPlayerMove) {
            ASSERT_TRUE(m.PlayAi());
        } else {
            ASSERT_TRUE(m.DoNext(-1, TileChainEnd::Bottom, false, false));
        }
    }
}

// HumanPlays counts only dropped tiles, while Draws and Passes count those of all seats. A
// computer's draw therefore adds to both Draws and ComputerMoves.
struct Counts {
    int HumanPlays = 0, Draws = 0, Passes = 0, ComputerMoves = 0;
};

// Plays the board's round with the mouse. Checks on the way that every computer waits its
// thinking time and that each drop lands on a highlighted end.
Counts PlayOnScreen(BoardSession& session)
{
    // Failures in here are EXPECTs, since the ASSERT macros need a function that returns void and
    // this one returns its counts.
    GameModelUI& board = session.Board();
    Counts counts;
    double waitedMs = 0;
    int lastSeat = -1;
    S lastState = board.gameState;
    // One pass can take several frames: a human's drop uses eight, namely the press, five moves,
    // the release and one idle frame. Running out of passes is not reported here; the caller
    // asserts that the round has ended.
    for (int frame = 0; frame < 20000; ++frame) {
        if (board.gameState == S::RoundComplete || board.gameState == S::GameComplete)
            break;
        if (board.gameState == S::AskForPlayerMove && board.IsHumanPlayer()) {
            // ChooseFor reads the list of playable tiles, so it has to be refreshed for this turn
            // first.
            board.PrepareAvailableTilesIndexList();
            const boardtest::Choice c = boardtest::ChooseFor(board);
            if (c.Index >= 0) {
                const Vector2 from(board.HandStartPosition().X + 55 * c.Index, 708);
                const Vector2 to = board.BoardToScreen(c.Destination.Position);
                session.Frame(session.Mouse(from, true));
                // The fifth step puts the pointer exactly on the destination with the button still
                // down, because the gesture and the highlight can only be checked before the
                // release.
                for (int i = 1; i <= 5; ++i)
                    session.Frame(session.Mouse(from + (to - from) * (i / 5.0f), true));
                EXPECT_EQ(board.gState, game::ui::GestureState::DraggingPiece);
                EXPECT_TRUE(board.hightlightPosition.has_value()) << "drop on no highlighted end";
                // Taken before the release, so a drop that is refused shows as an unchanged hand
                // size.
                const size_t before = board.players[0].hand.size();
                session.Frame(session.Mouse(to, false));
                EXPECT_EQ(board.players[0].hand.size(), before - 1) << "the drop played nothing";
                ++counts.HumanPlays;
            } else {
                const int button = c.Draw ? GameModelUI::DRAW_BUTTON : GameModelUI::PASS_BUTTON;
                EXPECT_EQ(board.GetButtonState(button), framework::GameButtonState::ClickableNormal);
                session.Tap(board.Buttons[button]->Center);
                ++(c.Draw ? counts.Draws : counts.Passes);
            }
            session.Frame();
            continue;
        }
        // Sampled before the frame, since the frame itself may make the move and change the state.
        const bool computerThinking = board.gameState == S::AskForPlayerMove;
        // A new wait begins on entering the state, or when the turn goes straight from one
        // computer to another and only the seat differs.
        if (computerThinking && (lastState != S::AskForPlayerMove || lastSeat != board.activePlayerIndex))
            waitedMs = 0;
        lastState = board.gameState;
        lastSeat = board.activePlayerIndex;
        session.Frame();
        if (computerThinking) {
            // The frame in which the move happens counts too. With 20 ms frames, a move on the
            // 40th gives exactly 800 and fails; the 41st gives 820 and passes.
            waitedMs += BoardSession::FRAME_MS;
            if (board.gameState != S::AskForPlayerMove) {
                EXPECT_GT(waitedMs, 800) << "a computer moved before its thinking time";
                ++counts.ComputerMoves;
                // The state that follows the move tells what it was: these two mean a draw or a
                // pass, and any other is counted as a move only.
                if (board.gameState == S::ShowPlayerDrawTile)
                    ++counts.Draws;
                if (board.gameState == S::ShowPlayerPass)
                    ++counts.Passes;
                waitedMs = 0;
            }
        }
    }
    return counts;
}

void ExpectSameRound(const GameModel& screen, const GameModel& rules)
{
    EXPECT_EQ(screen.gameState, rules.gameState);
    EXPECT_EQ(screen.winnerIndex, rules.winnerIndex);
    EXPECT_EQ(screen.endRoundStatistic.RoundVictoryPoints, rules.endRoundStatistic.RoundVictoryPoints);
    EXPECT_EQ(screen.deck, rules.deck);
    // Must hold before the loop, which indexes both lists by the same seat.
    ASSERT_EQ(screen.players.size(), rules.players.size());
    for (size_t i = 0; i < rules.players.size(); ++i) {
        EXPECT_EQ(screen.players[i].hand, rules.players[i].hand) << "seat " << i;
        EXPECT_EQ(screen.players[i].points, rules.players[i].points) << "seat " << i;
        EXPECT_EQ(screen.players[i].roundPoints, rules.players[i].roundPoints) << "seat " << i;
    }
    auto sameChain = [](const std::deque<Tile>& a, const std::deque<Tile>& b) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i], b[i]);
            // Positions are compared as well as tiles, so a chain with the right tiles laid out
            // differently also fails.
            EXPECT_EQ(a[i].TilePosition, b[i].TilePosition) << a[i].ToString();
        }
    };
    sameChain(screen.gameBoard->horizontalChain, rules.gameBoard->horizontalChain);
    sameChain(screen.gameBoard->verticalChain, rules.gameBoard->verticalChain);
}

// Name becomes the last part of the test's name, so it must be unique and use only letters, digits
// and underscores.
struct RoundCase {
    const char* Name;
    VelmoraGameType Type;
    int Players;
    std::vector<uint64_t> Seeds;
};

} // namespace

class BoardRound : public ::testing::TestWithParam<RoundCase> {};

TEST_P(BoardRound, PlayedWithTheMouseEqualsTheRulesAlone)
{
    const RoundCase& c = GetParam();
    Counts total;
    for (uint64_t seed : c.Seeds) {
        // Adds the seed to any failure message inside this pass, including those from the helpers.
        SCOPED_TRACE("seed " + std::to_string(seed));
        GameSettings settings;
        settings.GameType = c.Type;
        settings.PlayerCount = c.Players;
        BoardSession session(settings, seed);
        session.StartGame();
        const Counts counts = PlayOnScreen(session);
        // Comparing makes sense only for a finished round; this stops the test if the screen ran
        // out of passes.
        ASSERT_TRUE(session.Board().gameState == S::RoundComplete ||
                    session.Board().gameState == S::GameComplete);

        GameSettings rulesSettings = settings;
        // The seeds have to match the session's, here 1 and 2 for seed 1. Other draws would give a
        // different round, and the comparison would fail without any fault in the screen.
        GameModel rules(rulesSettings, {}, std::make_unique<DefaultRandomSource>(seed),
                        std::make_shared<DefaultRandomSource>(seed + 1));
        rules.NewGame(false);
        PlayByRules(rules);
        ExpectSameRound(session.Board(), rules);
        // Guards against a round that agrees only because one side never acted.
        EXPECT_GT(counts.HumanPlays, 0);
        EXPECT_GT(counts.ComputerMoves, 0);
        // Summed over the seeds because a single round may pass without a draw or a pass.
        total.Draws += counts.Draws;
        total.Passes += counts.Passes;
    }
    // Over the seeds, someone had to draw and someone had to pass.
    EXPECT_GT(total.Draws, 0);
    EXPECT_GT(total.Passes, 0);
}

INSTANTIATE_TEST_SUITE_P(Rounds, BoardRound,
                         ::testing::Values(RoundCase{"TwoPlayerDraw", VelmoraGameType::Draw, 2, {1, 2, 3}},
                                           RoundCase{
                                               "FourPlayerMuggins", VelmoraGameType::Muggins, 4, {1, 2, 3}}),
                         [](const auto& info) { return std::string(info.param.Name); });
