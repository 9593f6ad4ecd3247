/*
 * Plays the computer strategies on small hand-built boards and compares the chosen tile and end
 * with answers worked out by hand. A table covers the normal choices, with a scripted random
 * source that keeps the random branch out. Separate tests then pin which strategy each game type
 * gets, when the random branch opens, and what comes back when nothing fits. The last test drops
 * the hand-made answers and checks general rules over 400 shuffled boards. Each test gets its
 * strategy from PrepereAi or builds it directly, then asks it for one move.
 */
#include "ModelTestHelpers.h"
#include "game/model/BasicAi.h"
#include "game/model/BlockAi.h"
#include "game/model/DrawAi.h"
#include "game/model/GameBoard.h"
#include "game/model/ModelHelper.h"
#include "game/model/MugginsAi.h"
#include <gtest/gtest.h>
#include <memory>
#include <random>

using namespace game::model;
using modeltest::Lay;
using modeltest::ScriptedRandom;
constexpr auto L = TileChainEnd::Left;
constexpr auto R = TileChainEnd::Right;

namespace {

// A no-spinner board whose left end shows 6 and right end 1.
GameBoard SixOne()
{
    GameBoard board(false);
    board.AddTile(Tile(1, 6), L);
    return board;
}

std::shared_ptr<ScriptedRandom> NoRandomMove()
{
    auto r = std::make_shared<ScriptedRandom>();
    r->DoubleFallback = 0.5; // above the random-move threshold
    return r;
}

// One table row: the position, the hand in list order, and the move it must give. List order
// matters, because ties and the Draw and Block choices go by it.
struct AiCase {
    const char* Name;
    VelmoraGameType Type;
    std::vector<Lay> Board;
    // Handed to the GameBoard constructor; false gives a board without a spinner, so doubles get
    // no extra ends.
    bool Muggins;
    std::vector<Tile> List;
    // The end where the last tile went. Only the Draw and Block rows depend on it; Basic rows give
    // R and still expect L.
    TileChainEnd Last;
    Tile Expected;
    TileChainEnd ExpectedEnd;
};

} // namespace

class AiChoice : public ::testing::TestWithParam<AiCase> {};

TEST_P(AiChoice, PlaysTheMoveWorkedOutByHand)
{
    const AiCase& c = GetParam();
    GameBoard board(c.Muggins);
    modeltest::LayAll(board, c.Board);
    auto random = NoRandomMove();
    auto ai = ModelHelper::PrepereAi(c.Type, random);
    auto move = ai->PlayAi(c.List, board, c.Last);
    // Stops the test on an empty answer, since the lines below dereference the move.
    ASSERT_TRUE(move.has_value());
    EXPECT_EQ(move->Tile, c.Expected) << move->Tile.ToString();
    EXPECT_EQ(move->Destination, c.ExpectedEnd);
}

// The row name becomes part of the test name, so it must be unique and hold only letters and
// digits. Weight is the sum of both halves: [6|5] is 11 against 3 and 5, while [2|4] and [3|3] tie
// at 6. In the fallback row [6|3], [1|2] and [6|5] would leave 4, 8 and 6, none a multiple of
// five, so weight decides. In the last Draw row the right end shows 1, which neither tile has, so
// 11 beats 6.
INSTANTIATE_TEST_SUITE_P(
    Table, AiChoice,
    ::testing::Values(
        // Basic: the heaviest fitting tile, at its first fitting end; ties keep list order.
        AiCase{"BasicHeaviest",
               static_cast<VelmoraGameType>(9),
               {{1, 6, L}},
               false,
               {Tile(1, 2), Tile(6, 5), Tile(4, 1)},
               R,
               Tile(6, 5),
               L},
        AiCase{"BasicBothEndsLeftFirst",
               static_cast<VelmoraGameType>(9),
               {{1, 6, L}},
               false,
               {Tile(1, 6), Tile(1, 2)},
               R,
               Tile(1, 6),
               L},
        AiCase{"BasicTieKeepsOrder",
               static_cast<VelmoraGameType>(9),
               {{3, 4, L}},
               false,
               {Tile(2, 4), Tile(3, 3)},
               L,
               Tile(2, 4),
               L},
        // Muggins: the greatest multiple of five left open.
        AiCase{"MugginsLoneSpinner",
               VelmoraGameType::Muggins,
               {{5, 5, L}},
               true,
               {Tile(5, 0)},
               L,
               Tile(5, 0),
               L},
        // Ends 6 (left) and 1 (right): [6|4] leaves 4+1=5, [1|4] leaves 6+4=10, [6|3] 3+1=4.
        AiCase{"MugginsGreatestMultiple",
               VelmoraGameType::Muggins,
               {{1, 6, L}},
               true,
               {Tile(6, 4), Tile(1, 4), Tile(6, 3)},
               L,
               Tile(1, 4),
               R},
        // Ends 4 (left) and 1 (right): [1|1] becomes the spinner and leaves 4+1+1=6, not 5, so
        // nothing reaches a multiple of five and the heaviest tile is played.
        AiCase{"MugginsCountsADoubleAsTheBoardDoes",
               VelmoraGameType::Muggins,
               {{1, 4, L}},
               true,
               {Tile(1, 1), Tile(4, 6)},
               L,
               Tile(4, 6),
               L},
        // No multiple of five reachable: the heaviest fitting tile.
        AiCase{"MugginsFallsBackToHeaviest",
               VelmoraGameType::Muggins,
               {{1, 6, L}},
               true,
               {Tile(6, 3), Tile(1, 2), Tile(6, 5)},
               L,
               Tile(6, 5),
               L},
        // Draw and Block: the first listed tile fitting where the last tile went.
        AiCase{"DrawEmptyBoardFirstTile",
               VelmoraGameType::Draw,
               {},
               false,
               {Tile(0, 1), Tile(6, 6)},
               R,
               Tile(0, 1),
               L},
        AiCase{"DrawFollowsLastEnd",
               VelmoraGameType::Draw,
               {{1, 6, L}},
               false,
               {Tile(6, 5), Tile(1, 0)},
               R,
               Tile(1, 0),
               R},
        AiCase{"BlockFollowsLastEnd",
               VelmoraGameType::Block,
               {{1, 6, L}},
               false,
               {Tile(6, 5), Tile(1, 0)},
               R,
               Tile(1, 0),
               R},
        AiCase{"DrawNothingAtLastEndPlaysHeaviest",
               VelmoraGameType::Draw,
               {{1, 6, L}},
               false,
               {Tile(6, 0), Tile(6, 5)},
               R,
               Tile(6, 5),
               L}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Ai, PrepereAiByVariant)
{
    auto random = NoRandomMove();
    // The strategy is a temporary that dies with this statement, so the cast pointer may only be
    // compared with null here.
    EXPECT_NE(dynamic_cast<MugginsAi*>(ModelHelper::PrepereAi(VelmoraGameType::Muggins, random).get()),
              nullptr);
    auto block = ModelHelper::PrepereAi(VelmoraGameType::Block, random);
    EXPECT_NE(dynamic_cast<BlockAi*>(block.get()), nullptr);
    // Block plays as Draw does, but is its own strategy on the basic one.
    EXPECT_EQ(dynamic_cast<DrawAi*>(block.get()), nullptr);
    EXPECT_NE(dynamic_cast<BasicAi*>(block.get()), nullptr);
    auto draw = ModelHelper::PrepereAi(VelmoraGameType::Draw, random);
    EXPECT_NE(dynamic_cast<DrawAi*>(draw.get()), nullptr);
    EXPECT_EQ(dynamic_cast<BlockAi*>(draw.get()), nullptr);
    // A type value without a strategy of its own must still give a usable one, the basic strategy,
    // and not null.
    auto other = ModelHelper::PrepereAi(static_cast<VelmoraGameType>(3), random);
    EXPECT_EQ(dynamic_cast<DrawAi*>(other.get()), nullptr);
    EXPECT_EQ(dynamic_cast<MugginsAi*>(other.get()), nullptr);
    EXPECT_NE(dynamic_cast<BasicAi*>(other.get()), nullptr);
}

// The first double drawn decides whether the move is random; each listed tile then draws one
// sorting key, smallest first.
TEST(Ai, RandomMoveBranchBelowTheThreshold)
{
    GameBoard board = SixOne();
    std::vector<Tile> list{Tile(6, 5), Tile(1, 0), Tile(6, 2)};
    // 0.1 < 0.15: random order by the keys 0.9, 0.8, 0.2 puts [6|2] first.
    for (auto type : {VelmoraGameType::Muggins, VelmoraGameType::Draw, VelmoraGameType::Block}) {
        auto random = std::make_shared<ScriptedRandom>();
        random->Doubles = {0.1, 0.9, 0.8, 0.2};
        auto move = ModelHelper::PrepereAi(type, random)->PlayAi(list, board, R);
        ASSERT_TRUE(move.has_value());
        EXPECT_EQ(move->Tile, Tile(6, 2));
        // [6|2] fits only the 6 on the left, so the random branch does not follow the last end,
        // which was R.
        EXPECT_EQ(move->Destination, L);
        // One draw for the decision and three for the keys of the three tiles.
        EXPECT_EQ(random->DoubleDraws, 4);
    }
    // At the threshold the strategy plays normally.
    auto random = std::make_shared<ScriptedRandom>();
    // Exactly 0.15 must not open the random branch: the comparison is strict. The normal Draw
    // choice is then [1|0], which fits the 1 on the right, where the last tile went.
    random->Doubles = {0.15};
    auto move = ModelHelper::PrepereAi(VelmoraGameType::Draw, random)->PlayAi(list, board, R);
    EXPECT_EQ(move->Tile, Tile(1, 0));
    // The Draw strategy on an empty board draws nothing.
    auto quiet = std::make_shared<ScriptedRandom>();
    ModelHelper::PrepereAi(VelmoraGameType::Draw, quiet)->PlayAi(list, GameBoard(false), R);
    EXPECT_EQ(quiet->DoubleDraws, 0);
}

// The ends show 6 and 1, so [2|3] fits neither and [6|0] fits the left. A hand with no fitting
// tile gives an empty answer, from the normal choice and from the random one alike.
TEST(Ai, TilesThatFitNowhereAreSkippedNotThrown)
{
    GameBoard board = SixOne();
    auto random = NoRandomMove();
    std::vector<Tile> list{Tile(2, 3), Tile(6, 0)};
    auto move = MugginsAi(random).PlayAi(list, board, L);
    ASSERT_TRUE(move.has_value());
    EXPECT_EQ(move->Tile, Tile(6, 0));
    EXPECT_FALSE(BasicAi(random).PlayAi({Tile(2, 3)}, board, L).has_value());
    EXPECT_FALSE(BasicAi(random).GetRandomAvailableMove({Tile(2, 3)}, board, L).has_value());
}

// Over random boards and hands, every strategy answers with a listed tile that fits its end,
// and never above or below an unburied spinner.
TEST(Ai, StrategiesKeepTheirContract)
{
    // Both generators have fixed seeds, so a failing round comes back on the next run of the same
    // build.
    std::mt19937 rng(11);
    auto random = std::make_shared<DefaultRandomSource>(5);
    for (int round = 0; round < 400; ++round) {
        const bool muggins = round % 2 == 0;
        GameBoard board(muggins);
        std::vector<Tile> pool;
        for (int i = 0; i <= 6; ++i)
            for (int j = i; j <= 6; ++j)
                pool.emplace_back(i, j);
        std::shuffle(pool.begin(), pool.end(), rng);
        // Lays 0 to 9 tiles, so empty boards are tried as well.
        int laid = static_cast<int>(rng() % 10);
        for (int n = 0; n < laid; ++n) {
            // Lays the first pool tile that fits. If none fits, the board stays as it is and the
            // remaining passes add nothing either.
            for (size_t i = 0; i < pool.size(); ++i)
                if (auto end = BasicAi::FirstFittingEnd(pool[i], board)) {
                    board.AddTile(pool[i], *end);
                    // Erasing shifts the later tiles, so the scan must stop here and start afresh
                    // on the next pass.
                    pool.erase(pool.begin() + i);
                    break;
                }
        }
        // At least 28 - 9 = 19 tiles are left in the pool, so five can always be taken.
        std::vector<Tile> list(pool.begin(), pool.begin() + 5);
        for (auto type : {VelmoraGameType::Muggins, VelmoraGameType::Block, VelmoraGameType::Draw}) {
            auto move = ModelHelper::PrepereAi(type, random)
                            ->PlayAi(list, board, static_cast<TileChainEnd>(rng() % 2));
            bool anyFits = false;
            for (const Tile& t : list)
                anyFits = anyFits || BasicAi::FirstFittingEnd(t, board).has_value();
            // A move must come back exactly when some listed tile fits: no missed move, and no
            // invented one.
            ASSERT_EQ(move.has_value(), anyFits);
            if (!move)
                continue;
            EXPECT_NE(std::find(list.begin(), list.end(), move->Tile), list.end());
            EXPECT_TRUE(board.CanPlace(move->Tile, move->Destination));
            if (move->Destination == TileChainEnd::Top || move->Destination == TileChainEnd::Bottom) {
                EXPECT_TRUE(board.SpinnerBuried());
            }
        }
    }
}
