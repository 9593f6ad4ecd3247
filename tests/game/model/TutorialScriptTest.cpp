/*
 * Walks a tutorial game page by page and compares the table, the human's hand and the rest of the
 * deal with positions worked out by hand. SteppedModel joins the model's own step to the script's
 * preparation, and Rig gives it settings and fixed seeds. One test follows the path forward, back
 * and out into a real round; the others set the hand or the page directly to reach cases the
 * normal path doesn't.
 */
#include "game/model/TutorialScript.h"
#include "TutorialPositions.h"
#include <gtest/gtest.h>
#include <numeric>

using namespace game::model;
using tutorialtest::ChainText;
using tutorialtest::ExpectedPosition;
using tutorialtest::Path;
using TS = TutorialState;

namespace {

// The model as the board screen runs it: the base step, then the page's preparation.
class SteppedModel : public GameModel {
public:
    using GameModel::GameModel;
    // The base call moves tutorialState first, because PrepareStep lays out the page that the
    // state then names.
    void TutorialDoNext(bool goBack) override
    {
        GameModel::TutorialDoNext(goBack);
        TutorialScript::PrepareStep(*this);
    }
};

// The model works on these settings, not on a copy: the first test reads GamesPlayed back from
// here. They are declared before the model so that they are destroyed after it.
struct Rig {
    GameSettings settings;
    std::unique_ptr<SteppedModel> model;
    Rig(VelmoraGameType type, int players, std::uint64_t seed = 7)
    {
        settings.GameType = type;
        settings.PlayerCount = players;
        model = std::make_unique<SteppedModel>(settings, GameModel::SoundSink{},
                                               std::make_unique<DefaultRandomSource>(seed),
                                               std::make_shared<DefaultRandomSource>(seed + 1));
    }
};

} // namespace

TEST(TutorialScript, EveryPageShowsItsPositionForwardAndBackAndKeepsTheDeal)
{
    for (VelmoraGameType type : {VelmoraGameType::Muggins, VelmoraGameType::Block, VelmoraGameType::Draw}) {
        for (int players : {2, 4}) {
            SCOPED_TRACE(std::to_string(int(type)) + "/" + std::to_string(players));
            Rig rig(type, players);
            SteppedModel& m = *rig.model;
            m.NewGame(true);
            // Settings changed since the deal steer nothing in this game.
            rig.settings.GameType =
                type == VelmoraGameType::Muggins ? VelmoraGameType::Block : VelmoraGameType::Muggins;
            rig.settings.PlayerCount = players == 2 ? 4 : 2;
            // Copied after the deal and before the first step, as the reference for what the pages
            // must leave alone. Index 0 is the human, so others[i] belongs to players[i + 1].
            const auto others = std::vector<Player>(m.players.begin() + 1, m.players.end());
            const TileStack deck = m.deck;
            const std::vector<Tile> hand = TutorialScript::TutorialHand(players == 2 ? 7 : 5);

            // A failed ASSERT only leaves the lambda, so a wrong page is reported and the walk
            // goes on.
            auto check = [&](TS page) {
                SCOPED_TRACE(int(page));
                ASSERT_EQ(m.tutorialState, page);
                EXPECT_EQ(m.gameState, VelmoraGameState::ShowTutorial);
                const auto expected = ExpectedPosition(page);
                EXPECT_EQ(ChainText(m.gameBoard->horizontalChain), expected.Horizontal);
                EXPECT_EQ(ChainText(m.gameBoard->verticalChain), expected.Vertical);
                EXPECT_EQ(m.gameBoard->OpenPoints(), expected.OpenPoints);
                EXPECT_EQ(m.gameBoard->checkForSpinner, type == VelmoraGameType::Muggins);
                EXPECT_EQ(m.Human().hand, hand);
                std::vector<int> all(hand.size());
                std::iota(all.begin(), all.end(), 0);
                EXPECT_EQ(m.availableHumanPlayerTiles, all);
                // Repeats of prepared tiles in other hands or the boneyard stay where the deal put them.
                for (size_t i = 0; i < others.size(); ++i)
                    EXPECT_EQ(m.players[i + 1].hand, others[i].hand);
                EXPECT_EQ(m.deck, deck);
            };
            const auto path = Path(type);
            for (TS page : path) {
                m.TutorialDoNext(false);
                check(page);
            }
            // Starts on the last page, so each step back must land on path[i - 1]. For Block's
            // seven pages i runs from 6 down to 1 and the final check is Welcome.
            for (size_t i = path.size() - 1; i > 0; --i) {
                m.TutorialDoNext(true);
                check(path[i - 1]);
            }
            // PREVIOUS on the first page is refused by the screen; the model steps forward.
            for (size_t i = 1; i < path.size(); ++i)
                m.TutorialDoNext(false);
            check(TS::TutorialOver);

            // One step beyond the last page ends the tutorial and asks for a real round. The
            // variant must be the one the game began with, although the settings were changed
            // above.
            m.TutorialDoNext(false);
            EXPECT_EQ(m.gameState, VelmoraGameState::DealNewRound);
            EXPECT_EQ(m.gameType, type);
            EXPECT_EQ(rig.settings.GamesPlayed, 1);
            EXPECT_TRUE(m.gameBoard->horizontalChain.empty());
            EXPECT_EQ(m.gameBoard->checkForSpinner, type == VelmoraGameType::Muggins);
            // The seats, unlike the variant, come from the settings as for any new game.
            EXPECT_EQ(m.players.size(), static_cast<size_t>(rig.settings.PlayerCount));
        }
    }
}

TEST(TutorialScript, HandFollowsTheDealtHandAndNeverGrowsIt)
{
    struct Case {
        size_t Dealt;
        size_t Written;
    };
    // Written is how many leading tiles must match the script. With six dealt, five are compared
    // and the sixth may hold anything.
    for (const Case c : {Case{7, 7}, Case{5, 5}, Case{6, 5}, Case{3, 3}, Case{0, 0}}) {
        SCOPED_TRACE(c.Dealt);
        Rig rig(VelmoraGameType::Draw, 2);
        SteppedModel& m = *rig.model;
        m.NewGame(true);
        // 6-6 occurs in neither scripted hand, so a slot that was not rewritten can't pass for a
        // scripted one.
        m.Human().hand.assign(c.Dealt, Tile(6, 6));
        m.TutorialDoNext(false);
        ASSERT_EQ(m.Human().hand.size(), c.Dealt);
        const auto full = TutorialScript::TutorialHand(c.Dealt);
        for (size_t i = 0; i < c.Written; ++i)
            EXPECT_EQ(m.Human().hand[i], full[i]) << i;
        EXPECT_EQ(m.availableHumanPlayerTiles.size(), c.Dealt);
    }
    EXPECT_EQ(TutorialScript::TutorialHand(7),
              (std::vector<Tile>{Tile(3, 3), Tile(2, 2), Tile(2, 0), Tile(1, 1), Tile(6, 5), Tile(6, 1),
                                 Tile(5, 0)}));
    EXPECT_EQ(TutorialScript::TutorialHand(5),
              (std::vector<Tile>{Tile(3, 3), Tile(2, 2), Tile(2, 0), Tile(1, 1), Tile(5, 0)}));
}

TEST(TutorialScript, MugginsPagesInAGameWithoutSpinnerLeaveAnEmptyTable)
{
    // Only a damaged or hand-made save puts a Block game on a Muggins page.
    Rig rig(VelmoraGameType::Block, 2);
    SteppedModel& m = *rig.model;
    m.NewGame(true);
    for (TS page : {TS::MugginsSpinnerInfo, TS::MugginsScoring1, TS::MugginsScoring5}) {
        // Set directly, since a Block game's own path has none of these pages.
        m.tutorialState = page;
        TutorialScript::PrepareStep(m);
        EXPECT_TRUE(m.gameBoard->horizontalChain.empty()) << int(page);
        EXPECT_EQ(m.Human().hand, TutorialScript::TutorialHand(7));
    }
}
