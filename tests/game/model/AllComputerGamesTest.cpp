/*
 * Plays complete games with every seat moved by the computer and checks the model after each step
 * against rules worked out again here. Before a step the state is copied; after it the copy and
 * the live model are compared, with the checks chosen by the state the step started from. The
 * small helpers recompute fitting tiles, hand values and the round winner without asking the
 * model, so an error in the model cannot hide itself. The test at the end runs this over game
 * types, player counts, limits and seeds.
 */
#include "game/model/GameModel.h"
#include "ModelTestHelpers.h"
#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace game::model;
using S = VelmoraGameState;

namespace {

// An end that is not open holds no value and takes no tile.
bool Fits(const Tile& t, const std::optional<TileEnd>& end)
{
    return end && (t.Top() == *end || t.Bottom() == *end);
}

bool CanLay(const std::vector<Tile>& hand, const GameBoard& board)
{
    // Without a left end the board is still empty, and then any tile may be laid.
    if (!board.openLeft)
        return true;
    for (const Tile& t : hand)
        if (Fits(t, board.openLeft) || Fits(t, board.openRight) || Fits(t, board.openTop) ||
            Fits(t, board.openBottom))
            return true;
    return false;
}

int HandValue(const std::vector<Tile>& hand)
{
    int sum = 0;
    for (const Tile& t : hand)
        sum += t.Top().Value() + t.Bottom().Value();
    return sum;
}

// The round's winner, worked out independently of the model.
int RoundWinner(const std::vector<Player>& players)
{
    for (size_t i = 0; i < players.size(); ++i)
        if (players[i].hand.empty())
            return static_cast<int>(i);
    // Nobody went out, so the hands are compared by total, then by lightest tile, then by smallest
    // half. [2|3] gives (5, 5, 2) and [1|4] gives (5, 5, 1), so [1|4] wins.
    auto key = [](const Player& p) {
        int lightest = INT_MAX, smallest = INT_MAX;
        for (const Tile& t : p.hand) {
            lightest = std::min(lightest, t.Top().Value() + t.Bottom().Value());
            smallest = std::min({smallest, t.Top().Value(), t.Bottom().Value()});
        }
        return std::make_tuple(HandValue(p.hand), lightest, smallest);
    };
    // Only a strictly smaller key replaces the best, so a full tie stays with the lower seat.
    int best = 0;
    for (size_t i = 1; i < players.size(); ++i)
        if (key(players[i]) < key(players[best]))
            best = static_cast<int>(i);
    return best;
}

// Tiles only move between deck, hands and board, so at every step the three together must hold
// each tile of the double-six set once.
void CheckTileSet(const GameModel& m)
{
    std::multiset<std::pair<int, int>> seen;
    auto add = [&](const Tile& t) {
        // Stored low half first, so a tile counts the same whichever way round it lies.
        seen.insert(
            {std::min(t.Top().Value(), t.Bottom().Value()), std::max(t.Top().Value(), t.Bottom().Value())});
    };
    for (const Tile& t : m.deck)
        add(t);
    for (const Player& p : m.players)
        for (const Tile& t : p.hand)
            add(t);
    for (const Tile& t : m.gameBoard->horizontalChain)
        add(t);
    // The spinner was already counted with the horizontal chain; counting it here too would give
    // 29 tiles.
    for (const Tile& t : m.gameBoard->verticalChain)
        if (!(m.gameBoard->spinner && t == *m.gameBoard->spinner))
            add(t);
    ASSERT_EQ(seen.size(), 28u);
    for (int i = 0; i <= 6; ++i)
        for (int j = i; j <= 6; ++j)
            ASSERT_EQ(seen.count({i, j}), 1u) << "[" << i << "|" << j << "]";
}

// Held by value, so the step that follows cannot change it. It is filled by position, so the order
// of the fields must match the initialiser in PlayGame.
struct Snapshot {
    S State;
    int Active;
    std::vector<Player> Players;
    GameBoard Board{false};
    size_t Deck;
    int Round;
};

// Plays one whole game and checks every step against the rules.
void PlayGame(VelmoraGameType type, int count, VelmoraVictoryLimit limitSetting, std::uint64_t seed)
{
    GameSettings settings;
    settings.GameType = type;
    settings.PlayerCount = count;
    settings.VictoryLimit = limitSetting;
    // Both random sources come from the seed, so the same arguments replay the same game. The
    // model updates the caller's settings, which are read again at the end and must outlive it.
    GameModel m(settings, {}, std::make_unique<DefaultRandomSource>(seed),
                std::make_shared<DefaultRandomSource>(seed * 7919 + 1));
    m.NewGame(false);
    const int limit = VictoryLimitToPoints(limitSetting);
    int gameEnds = 0;
    for (int step = 0;; ++step) {
        // Turns a game that never ends into a failure instead of a hang.
        ASSERT_LT(step, 20000) << "step cap";
        CheckTileSet(m);
        if (m.gameState == S::GameComplete)
            break;
        // The model waits between rounds until it is told to deal again. It may only wait here
        // while every player is below the limit.
        if (m.gameState == S::RoundComplete) {
            for (const Player& p : m.players)
                ASSERT_LT(p.points, limit) << "a player reached the limit but the game goes on";
            m.NewRound();
            continue;
        }
        Snapshot before{m.gameState,  m.activePlayerIndex, m.players,
                        *m.gameBoard, m.deck.size(),       m.roundNumber};
        // Refers to the copy, so this is the hand and score before the step; the later reference
        // to the live player shows them after it.
        const Player& actor = before.Players[before.Active];
        // PlayAi also moves the seat marked as human. The other states only show something, and
        // DoNext carries them on.
        if (m.gameState == S::AskForPlayerMove)
            ASSERT_TRUE(m.PlayAi());
        else
            ASSERT_TRUE(m.DoNext(-1, TileChainEnd::Bottom, false, false));
        const Player& after = m.players[before.Active];

        switch (before.State) {
        case S::AskForPlayerMove:
            // An asked player can do three things: lay a tile, pass, or draw one.
            if (m.gameState == S::ShowPlayerPlayTile) {
                ASSERT_EQ(after.hand.size() + 1, actor.hand.size());
                const Tile& played = *m.lastMoveTile;
                ASSERT_NE(std::find(actor.hand.begin(), actor.hand.end(), played), actor.hand.end());
                const TileChainEnd end = m.lastMoveDestination;
                if (!before.Board.openLeft) {
                    ASSERT_TRUE(end == TileChainEnd::Left || end == TileChainEnd::Right);
                    // In the first round of Muggins the opening tile must be the highest double in
                    // the hand; a hand without doubles may open with anything.
                    if (type == VelmoraGameType::Muggins && before.Round == 0) {
                        int highest = -1;
                        for (const Tile& t : actor.hand)
                            if (t.IsDouble())
                                highest = std::max(highest, t.Top().Value());
                        if (highest >= 0) {
                            ASSERT_EQ(played, Tile(highest, highest));
                        }
                    }
                } else {
                    // Checked against the board before the move, since laying the tile has already
                    // changed the live end.
                    ASSERT_TRUE(Fits(played, before.Board.OpenEnd(end))) << played.ToString();
                    if (end == TileChainEnd::Top || end == TileChainEnd::Bottom) {
                        ASSERT_TRUE(before.Board.SpinnerBuried());
                    }
                }
            } else if (m.gameState == S::ShowPlayerPass) {
                ASSERT_FALSE(CanLay(actor.hand, before.Board));
                // With nothing to lay, a player may pass only once the deck is empty; in Block,
                // where nobody draws, at any time.
                ASSERT_TRUE(before.Deck == 0 || type == VelmoraGameType::Block);
            } else {
                // A draw: the human stays asked, a computer shows it.
                ASSERT_NE(type, VelmoraGameType::Block) << "Block never draws";
                ASSERT_FALSE(CanLay(actor.hand, before.Board));
                ASSERT_EQ(after.hand.size(), actor.hand.size() + 1);
                ASSERT_EQ(m.deck.size() + 1, before.Deck);
                ASSERT_EQ(m.gameState, actor.isHuman ? S::AskForPlayerMove : S::ShowPlayerDrawTile);
            }
            break;
        // Points for a laid tile arrive in the step after it. In Muggins open ends of 10 give 10
        // points, while 12 or 0 give none.
        case S::ShowPlayerPlayTile: {
            int gain = 0;
            if (type == VelmoraGameType::Muggins) {
                int open = modeltest::RecountOpenPoints(*m.gameBoard);
                if (open > 0 && open % 5 == 0)
                    gain = open;
            }
            ASSERT_EQ(after.points, actor.points + gain);
            ASSERT_EQ(after.roundPoints, actor.roundPoints + gain);
            // A score is shown first, even when the hand is empty; only without one does an empty
            // hand end the round at once.
            ASSERT_EQ(m.gameState, gain ? S::ShowPlayerScored
                                        : (actor.hand.empty() ? S::ShowRoundComplete : S::AskForPlayerMove));
            break;
        }
        case S::ShowRoundComplete: {
            const int w = RoundWinner(before.Players);
            // The winner gets the others' hands less what is left in their own: with 3 kept
            // against 10 and 8, that is 15.
            int total = -HandValue(before.Players[w].hand);
            bool reached = false;
            for (size_t i = 0; i < before.Players.size(); ++i) {
                if (static_cast<int>(i) != w)
                    total += HandValue(before.Players[i].hand);
                reached = reached || before.Players[i].points >= limit;
            }
            std::vector<int> expected;
            for (const Player& p : before.Players)
                expected.push_back(p.points);
            if (type == VelmoraGameType::Muggins) {
                // Rounds to the nearest five: 12 becomes 14 / 5 * 5 = 10, and 13 becomes 15 / 5 *
                // 5 = 15.
                int rounded = (total + 2) / 5 * 5;
                if (!reached)
                    expected[w] += std::max(rounded, 0);
                // If someone reached the limit during play, Muggins gives no round bonus. A bonus
                // that is given goes to the total score but not to the round points.
                ASSERT_EQ(m.endRoundStatistic.RoundVictoryPoints, reached ? 0 : rounded);
                ASSERT_EQ(m.players[w].roundPoints, before.Players[w].roundPoints);
            } else {
                // Block and Draw add the plain difference, unrounded, to both the total and the
                // round points.
                expected[w] += std::max(total, 0);
                ASSERT_EQ(m.players[w].roundPoints, before.Players[w].roundPoints + std::max(total, 0));
            }
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(m.players[i].points, expected[i]) << "seat " << i;
            ASSERT_EQ(m.endRoundStatistic.WinnerIndex, w);
            const int top = *std::max_element(expected.begin(), expected.end());
            if (top >= limit) {
                ASSERT_EQ(m.gameState, S::GameComplete);
                // The game goes to the highest score, which need not be the round winner's; on a
                // tie the lowest seat is found first.
                const int gameWinner =
                    static_cast<int>(std::find(expected.begin(), expected.end(), top) - expected.begin());
                ASSERT_EQ(m.winnerIndex, gameWinner);
                ASSERT_FALSE(m.GameInProgress);
                ++gameEnds;
            } else {
                ASSERT_EQ(m.gameState, S::RoundComplete);
                ASSERT_EQ(m.winnerIndex, w);
                ASSERT_TRUE(m.GameInProgress);
            }
            break;
        }
        default:
            // Other steps change no score.
            for (size_t i = 0; i < m.players.size(); ++i)
                ASSERT_EQ(m.players[i].points, before.Players[i].points);
            break;
        }
        // The step that closes a round is left out, as its own branch has already checked the
        // flag.
        if (m.gameState != S::GameComplete && before.State != S::ShowRoundComplete) {
            ASSERT_TRUE(m.GameInProgress);
        }
    }
    // Only the closing of a round counts an end, so a game finished from another state would leave
    // this at 0.
    ASSERT_EQ(gameEnds, 1);
    const int top =
        std::max_element(m.players.begin(), m.players.end(), [](const Player& a, const Player& b) {
            return a.points < b.points;
        })->points;
    ASSERT_GE(top, limit);
    ASSERT_EQ(m.players[m.winnerIndex].points, top);
    ASSERT_EQ(settings.GamesPlayed, 1);
    // Only a win by seat 0 counts as a won game.
    ASSERT_EQ(settings.GamesWins, m.winnerIndex == 0 ? 1 : 0);
}

} // namespace

// 3 types, 3 player counts, 3 limits and 12 seeds make 324 games.
TEST(AllComputerGames, EveryVariantCountAndLimitPlaysToGameOver)
{
    for (auto type : {VelmoraGameType::Muggins, VelmoraGameType::Block, VelmoraGameType::Draw})
        for (int count = 2; count <= 4; ++count)
            for (auto limit :
                 {VelmoraVictoryLimit::Fifty, VelmoraVictoryLimit::Hundred, VelmoraVictoryLimit::TwoHundred})
                for (std::uint64_t seed = 1; seed <= 12; ++seed) {
                    SCOPED_TRACE("type " + std::to_string(static_cast<int>(type)) + " players " +
                                 std::to_string(count) + " limit " + std::to_string(static_cast<int>(limit)) +
                                 " seed " + std::to_string(seed));
                    PlayGame(type, count, limit, seed);
                    // A failed ASSERT leaves only the function it stands in, so the loop has to
                    // look for it and stop.
                    if (::testing::Test::HasFatalFailure())
                        return;
                }
}
