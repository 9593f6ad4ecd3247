/*
 * Checks GameModel, which runs a match around the board: dealing, choosing the opener, the
 * tutorial, turns, scoring and the end of rounds and games. Rig builds a model with scripted
 * generators and a sound recorder; Set then puts it straight into a wanted position, so a test
 * needs no play to get there. Play advances through DoNext, and through PlayAi for computer seats:
 * a move leads to a state that shows it, and the next DoNext evaluates it and passes the turn or
 * ends the round. The state machine table tests one such call per row; later tests follow several
 * in order.
 */
#include "game/model/GameModel.h"
#include "ModelTestHelpers.h"
#include <functional>
#include <gtest/gtest.h>

using namespace game::model;
using modeltest::Lay;
using modeltest::ScriptedRandom;
using S = VelmoraGameState;
constexpr auto L = TileChainEnd::Left;
constexpr auto R = TileChainEnd::Right;
constexpr auto T = TileChainEnd::Top;
constexpr auto B = TileChainEnd::Bottom;

namespace {

// A model with scripted generators and a recorded sound sink.
struct Rig {
    // Shared with the model, which reads changes made after construction and writes its counters
    // back. Declared before the model, so it is destroyed after it.
    GameSettings settings;
    std::vector<std::string> sounds;
    // A non-owning view of the generator handed to the model; usable only while the model lives.
    ScriptedRandom* rules = nullptr;
    std::shared_ptr<ScriptedRandom> aiRandom = std::make_shared<ScriptedRandom>();
    std::unique_ptr<GameModel> model;

    explicit Rig(VelmoraGameType type = VelmoraGameType::Muggins, int players = 2)
    {
        settings.GameType = type;
        settings.PlayerCount = players;
        auto r = std::make_unique<ScriptedRandom>();
        r->IntFallback = -1; // the deck stays in set order: [6|6] on top
        rules = r.get();
        aiRandom->DoubleFallback = 0.5;
        // The sound callback holds this, so a Rig has to stay where it was built; a moved one
        // would leave the callback pointing at the old object.
        model = std::make_unique<GameModel>(
            settings, [this](const std::string& s) { sounds.push_back(s); }, std::move(r), aiRandom);
    }

    // A position set by hand: hands in seat order (seat 0 human), tiles on the board, boneyard
    // (last entry on top), the active seat and the state. Not the first round, so any tile opens.
    GameModel& Set(std::vector<std::vector<Tile>> hands, std::vector<Lay> board, std::vector<Tile> deck = {},
                   int active = 0, S state = S::AskForPlayerMove)
    {
        // Writes the model's fields directly and bypasses NewGame, so nothing is dealt and no game
        // is counted. The returned reference lives as long as the Rig.
        GameModel& m = *model;
        m.gameType = settings.GameType;
        m.limit = 100;
        m.roundNumber = 1;
        m.players.clear();
        // The number of seats follows from the hands given here, not from settings.PlayerCount. An
        // empty hand is a seat that has played its last tile.
        for (size_t i = 0; i < hands.size(); ++i) {
            m.players.emplace_back("P" + std::to_string(i), i == 0);
            m.players.back().hand = hands[i];
        }
        // A fresh board that looks for a spinner only in Muggins. The tiles are laid after that in
        // list order, so each must fit the board left by the ones before it.
        m.gameBoard = std::make_unique<GameBoard>(m.gameType == VelmoraGameType::Muggins);
        modeltest::LayAll(*m.gameBoard, board);
        m.deck = deck;
        m.activePlayerIndex = active;
        m.gameState = state;
        m.GameInProgress = true;
        m.PrepareAi();
        // Comes last because the list depends on the hands, the board and the active seat set
        // above.
        m.PrepareAvailableTilesIndexList();
        return m;
    }
};

} // namespace

// ---- Set-up ----------------------------------------------------------------------------------

TEST(GameModelSetUp, NewGameDealsOneTileAtATimeInSeatOrder)
{
    for (int count : {2, 3, 4}) {
        Rig rig(VelmoraGameType::Muggins, count);
        rig.model->NewGame(false);
        GameModel& m = *rig.model;
        ASSERT_EQ(m.players.size(), static_cast<size_t>(count));
        // Two players get 7 tiles each, three or four get 5, which leaves 14, 13 or 8 of the 28 in
        // the boneyard.
        const size_t each = count == 2 ? 7 : 5;
        for (const Player& p : m.players)
            EXPECT_EQ(p.hand.size(), each);
        EXPECT_EQ(m.deck.size(), 28 - each * count);
        // The unshuffled set is drawn [6|6], [5|6], [5|5], [4|6], ...: seat 1 gets the second.
        EXPECT_EQ(m.players[0].hand[0], Tile(6, 6));
        EXPECT_EQ(m.players[1].hand[0], Tile(5, 6));
        // The hand sizes are also kept in a list of their own, one entry per seat.
        EXPECT_EQ(m.playerHandSize, std::vector<int>(count, static_cast<int>(each)));
        EXPECT_TRUE(m.players[0].isHuman);
        EXPECT_FALSE(m.players[1].isHuman);
        EXPECT_EQ(m.players[1].name, "Robert");
        EXPECT_EQ(m.activePlayerIndex, 0); // holds [6|6]
        EXPECT_EQ(m.gameState, S::DealNewRound);
        EXPECT_EQ(m.limit, 100);
        EXPECT_TRUE(m.GameInProgress);
        EXPECT_EQ(rig.settings.GamesPlayed, 1);
        // First round of Muggins: only the highest double may open.
        EXPECT_EQ(m.availableHumanPlayerTiles, std::vector<int>{0});
        EXPECT_TRUE(m.gameBoard->checkForSpinner);
    }
}

TEST(GameModelSetUp, TutorialGameIsNotCountedAndWaitsOnItsFirstPage)
{
    Rig rig(VelmoraGameType::Block);
    rig.settings.VictoryLimit = VelmoraVictoryLimit::TwoHundred;
    // A leftover page from an earlier tutorial; starting a new one has to reset it to None.
    rig.model->tutorialState = TutorialState::BlockInfo;
    rig.model->NewGame(true);
    EXPECT_EQ(rig.settings.GamesPlayed, 0);
    EXPECT_EQ(rig.model->gameState, S::ShowTutorial);
    EXPECT_EQ(rig.model->tutorialState, TutorialState::None);
    EXPECT_EQ(rig.model->limit, 200);
    EXPECT_FALSE(rig.model->gameBoard->checkForSpinner);
    // While the tutorial is shown, DoNext refuses and keeps the state; the pages advance through
    // TutorialDoNext instead.
    EXPECT_FALSE(rig.model->DoNext(-1, B, false, false)); // play is halted
    EXPECT_EQ(rig.model->gameState, S::ShowTutorial);
}

TEST(GameModelSetUp, SettingsFromTheFileAreKeptInBounds)
{
    // Count is the wanted number of players and Seats what it becomes: 6 is cut to 4 and 0 is
    // raised to 2. Surplus names are ignored, and a missing one is filled with the default of that
    // seat.
    struct Case {
        int Count;
        std::vector<std::string> Names;
        size_t Seats;
        std::vector<std::string> Expected;
    };
    for (const Case& c :
         {Case{6, {"Ann", "Bo", "Cy", "Di", "Ed", "Fay"}, 4, {"Ann", "Bo", "Cy", "Di"}},
          Case{0, {"Ann"}, 2, {"Ann", "Robert"}}, Case{3, {"Ann"}, 3, {"Ann", "Robert", "Jeff"}},
          Case{4, {}, 4, {"Player", "Robert", "Jeff", "Katie"}}}) {
        Rig rig;
        rig.settings.PlayerCount = c.Count;
        rig.settings.PlayerNames = c.Names;
        // 17 is cast in as a value outside the expected limits; the model falls back to 50.
        rig.settings.VictoryLimit = static_cast<VelmoraVictoryLimit>(17);
        rig.model->NewGame(false);
        ASSERT_EQ(rig.model->players.size(), c.Seats);
        for (size_t i = 0; i < c.Seats; ++i)
            EXPECT_EQ(rig.model->players[i].name, c.Expected[i]);
        EXPECT_EQ(rig.model->limit, 50);
        size_t dealt = 0;
        for (const Player& p : rig.model->players)
            dealt += p.hand.size();
        // Tiles dealt and tiles left must make up the full set for every seat count: 14 + 14, 15 +
        // 13 or 20 + 8.
        EXPECT_EQ(dealt + rig.model->deck.size(), 28u);
    }
}

TEST(GameModelSetUp, Opener)
{
    Rig rig;
    // Each seat is judged by its highest double, 3, 5 and 6 here, so the third seat opens.
    GameModel& m = rig.Set({{Tile(1, 2), Tile(3, 3)}, {Tile(5, 5), Tile(0, 1)}, {Tile(6, 6)}}, {});
    EXPECT_EQ(m.ChooseOpener(), 2);
    // No doubles: the heaviest tile, the earlier seat on a tie.
    m.players[0].hand = {Tile(4, 5), Tile(1, 2)};
    // Both 4 + 5 and 3 + 6 make 9 pips, against 8 for the third seat, so the tie goes to the
    // first. With [4|6] the second seat then leads with 10.
    m.players[1].hand = {Tile(3, 6)};
    m.players[2].hand = {Tile(2, 6)};
    EXPECT_EQ(m.ChooseOpener(), 0);
    m.players[1].hand = {Tile(4, 6)};
    EXPECT_EQ(m.ChooseOpener(), 1);
    // [0|0] is a double too.
    m.players[2].hand = {Tile(0, 0)};
    // A double comes before weight: [0|0] with no pips beats the 10 of [4|6].
    EXPECT_EQ(m.ChooseOpener(), 2);
}

TEST(GameModelSetUp, AvailableTiles)
{
    Rig rig;
    GameModel& m = rig.Set({{Tile(1, 2), Tile(3, 3), Tile(0, 0), Tile(5, 5)}, {Tile(2, 4)}}, {});
    // Round 0 is the first round, in which Muggins lets a player who holds doubles open only with
    // the highest one. From round 1 on any tile may open.
    m.roundNumber = 0;
    EXPECT_EQ(m.GetAvailableTilesList(m.players[0]), std::vector<Tile>{Tile(5, 5)});
    m.players[0].hand = {Tile(1, 2), Tile(0, 0)};
    EXPECT_EQ(m.GetAvailableTilesList(m.players[0]), std::vector<Tile>{Tile(0, 0)});
    EXPECT_EQ(m.GetAvailableTilesList(m.players[1]), std::vector<Tile>{Tile(2, 4)}); // no double: any
    m.roundNumber = 1;
    EXPECT_EQ(m.GetAvailableTilesList(m.players[0]).size(), 2u);
    // On a started board, the tiles matching an open end, in hand order.
    m.gameBoard->AddTile(Tile(5, 5), L);
    // The left end now shows 1, and the right side is the spinner's own 5. So [5|6] and [1|4] fit,
    // while [2|3] and [6|6] do not.
    m.gameBoard->AddTile(Tile(5, 1), L);
    m.players[0].hand = {Tile(2, 3), Tile(5, 6), Tile(1, 4), Tile(6, 6)};
    EXPECT_EQ(m.GetAvailableTilesList(m.players[0]), (std::vector<Tile>{Tile(5, 6), Tile(1, 4)}));
    m.PrepareAvailableTilesIndexList();
    EXPECT_EQ(m.availableHumanPlayerTiles, (std::vector<int>{1, 2}));
    // With true the list holds the index of each tile in the hand, whether it fits or not.
    m.PrepareAvailableTilesIndexList(true);
    EXPECT_EQ(m.availableHumanPlayerTiles, (std::vector<int>{0, 1, 2, 3}));
    // The list serves the human seat only, so it is empty while a computer is to move.
    m.activePlayerIndex = 1;
    m.PrepareAvailableTilesIndexList();
    EXPECT_TRUE(m.availableHumanPlayerTiles.empty());

    Rig block(VelmoraGameType::Block);
    GameModel& b = block.Set({{Tile(1, 2), Tile(3, 3)}}, {});
    // Block has no rule about the first double: even in round 0 both tiles may open.
    b.roundNumber = 0;
    EXPECT_EQ(b.GetAvailableTilesList(b.players[0]).size(), 2u);
}

TEST(GameModelSetUp, NewRoundKeepsPointsAndTheWinnerOpens)
{
    Rig rig(VelmoraGameType::Draw, 3);
    rig.model->NewGame(false);
    GameModel& m = *rig.model;
    // Total and round points are set apart to show that a new round keeps the one and clears the
    // other.
    m.players[1].points = 30;
    m.players[1].roundPoints = 12;
    m.winnerIndex = 2;
    // A stray tile on the board, to show that the round starts with an empty one.
    m.gameBoard->AddTile(Tile(1, 1), L);
    m.NewRound();
    EXPECT_EQ(m.roundNumber, 1);
    EXPECT_EQ(m.activePlayerIndex, 2);
    EXPECT_EQ(m.players[1].points, 30);
    EXPECT_EQ(m.players[1].roundPoints, 0);
    EXPECT_TRUE(m.gameBoard->IsMainChainEmpty());
    EXPECT_EQ(m.players[0].hand.size(), 5u);
    EXPECT_EQ(m.deck.size(), 13u);
    EXPECT_EQ(m.gameState, S::DealNewRound);
    // A further round belongs to the same game and is not counted again.
    EXPECT_EQ(rig.settings.GamesPlayed, 1);
}

TEST(GameModelSetUp, NewRoundAfterARestoreWithoutWinnerWorksItOut)
{
    Rig rig(VelmoraGameType::Block, 3);
    GameModel& m = rig.Set({{Tile(6, 6)}, {Tile(0, 1)}, {Tile(2, 3)}}, {{4, 4, L}}, {}, 0, S::RoundComplete);
    // With -1 no winner is known, so NewRound has to find one from the hands still held: 12, 1 and
    // 5 pips. It must do so before it deals new ones.
    m.winnerIndex = -1;
    m.NewRound();
    EXPECT_EQ(m.activePlayerIndex, 1); // the lightest hand
    EXPECT_NO_THROW(m.DoNext(-1, B, false, false));
}

// ---- Tutorial --------------------------------------------------------------------------------

TEST(GameModelTutorial, PathsAndStepNumbers)
{
    using TS = TutorialState;
    // Forward is the order of pages after the start, and Steps is its length: 7 for Draw and
    // Block, 11 for Muggins.
    struct Case {
        VelmoraGameType Type;
        std::vector<TS> Forward;
        int Steps;
    };
    for (const Case& c :
         {Case{VelmoraGameType::Draw,
               {TS::Welcome, TS::GenericStartInfo, TS::NonMugginsStartInfo, TS::DrawInfo,
                TS::NonMugginsEndRound1, TS::NonMugginsEndRound2, TS::TutorialOver},
               7},
          Case{VelmoraGameType::Block,
               {TS::Welcome, TS::GenericStartInfo, TS::NonMugginsStartInfo, TS::BlockInfo,
                TS::NonMugginsEndRound1, TS::NonMugginsEndRound2, TS::TutorialOver},
               7},
          Case{VelmoraGameType::Muggins,
               {TS::Welcome, TS::GenericStartInfo, TS::MugginsStartInfo, TS::MugginsSpinnerInfo,
                TS::MugginsScoring1, TS::MugginsScoring2, TS::MugginsScoring3, TS::MugginsScoring4,
                TS::MugginsScoring5, TS::MugginsEndRound, TS::TutorialOver},
               11}}) {
        Rig rig(c.Type);
        rig.model->NewGame(true);
        // The settings may name another variant by now; the tutorial follows its own game.
        rig.settings.GameType =
            c.Type == VelmoraGameType::Muggins ? VelmoraGameType::Block : VelmoraGameType::Muggins;
        GameModel& m = *rig.model;
        EXPECT_EQ(m.NumTutorialSteps(), c.Steps);
        for (size_t i = 0; i < c.Forward.size(); ++i) {
            m.TutorialDoNext(false);
            ASSERT_EQ(m.tutorialState, c.Forward[i]) << i;
            // Step numbers count from 1, so the page at index i is step i + 1.
            EXPECT_EQ(m.CurrentTutorialStep(), static_cast<int>(i) + 1);
        }
        // Back retraces the path down to Welcome, which steps forward again.
        for (size_t i = c.Forward.size() - 1; i > 0; --i) {
            m.TutorialDoNext(true);
            ASSERT_EQ(m.tutorialState, c.Forward[i - 1]) << i;
        }
        m.TutorialDoNext(true);
        EXPECT_EQ(m.tutorialState, TS::GenericStartInfo);
        // Finishing: the flag and the real game are the tutorial's own variant.
        m.tutorialState = TS::TutorialOver;
        // Going on from the last page leaves the page as it is but starts a real game. That game
        // is counted, while the tutorial's own was not, so GamesPlayed ends at 1.
        m.TutorialDoNext(false);
        EXPECT_EQ(m.tutorialState, TS::TutorialOver);
        EXPECT_EQ(m.gameType, c.Type);
        EXPECT_EQ(m.gameState, S::DealNewRound);
        EXPECT_EQ(rig.settings.GamesPlayed, 1);
        EXPECT_EQ(rig.settings.HasAskedForMugginsTutorial, c.Type == VelmoraGameType::Muggins);
        EXPECT_EQ(rig.settings.HasAskedForBlockTutorial, c.Type == VelmoraGameType::Block);
        EXPECT_EQ(rig.settings.HasAskedForDrawTutorial, c.Type == VelmoraGameType::Draw);
    }
    Rig rig;
    // A value that is no known page: stepping leaves it alone, and the step number falls back to
    // 1.
    rig.model->tutorialState = static_cast<TutorialState>(40);
    rig.model->TutorialDoNext(false);
    EXPECT_EQ(rig.model->tutorialState, static_cast<TutorialState>(40));
    EXPECT_EQ(rig.model->CurrentTutorialStep(), 1);
}

// ---- State machine ---------------------------------------------------------------------------

namespace {

// One row of the transition table. Setup brings the model into position, the next four values are
// the arguments of DoNext, Returns and Next are the expected result and state, and Check looks at
// what else changed. An Index of -1 stands for no tile. The names become test names, so they must
// be unique and made of letters, digits or underscores.
struct Step {
    const char* Name;
    VelmoraGameType Type;
    std::function<void(Rig&)> Setup;
    int Index;
    TileChainEnd Destination;
    bool Pass, Draw;
    bool Returns;
    S Next;
    std::function<void(Rig&)> Check;
};

// Fills the Check column where state and result say enough; calling an empty std::function would
// throw.
void NoCheck(Rig&) {}

} // namespace

class StateMachine : public ::testing::TestWithParam<Step> {};

// Makes exactly one call of DoNext per row, so a row shows a single transition and not what
// follows from it.
TEST_P(StateMachine, Transition)
{
    const Step& c = GetParam();
    Rig rig(c.Type, 3);
    c.Setup(rig);
    EXPECT_EQ(rig.model->DoNext(c.Index, c.Destination, c.Pass, c.Draw), c.Returns);
    EXPECT_EQ(rig.model->gameState, c.Next);
    c.Check(rig);
}

constexpr auto MUG = VelmoraGameType::Muggins;
constexpr auto BLK = VelmoraGameType::Block;
constexpr auto DRW = VelmoraGameType::Draw;

// The rows are positional: name, variant, set-up, index, end, pass, draw, result, next state,
// check. In Set a board such as {5, 6, L} shows 6 on the left and 5 on the right. The last lambda
// names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, StateMachine,
    ::testing::Values(
        Step{"DealToAsk", MUG, [](Rig& r) { r.Set({{Tile(1, 2)}, {}, {}}, {}, {}, 0, S::DealNewRound); }, -1, B,
             false, false, true, S::AskForPlayerMove, NoCheck},
        Step{"DrawShownToAsk", DRW, [](Rig& r) { r.Set({{}, {Tile(1, 2)}, {}}, {}, {}, 1, S::ShowPlayerDrawTile); },
             -1, B, false, false, true, S::AskForPlayerMove, NoCheck},
        Step{"AskWithNothing", MUG, [](Rig& r) { r.Set({{Tile(1, 2)}, {}, {}}, {}); }, -1, B, false, false, false,
             S::AskForPlayerMove, NoCheck},
        // What the board would refuse changes nothing: a pass or a draw while a tile fits, a draw
        // from an empty boneyard, the spinner's top before both its sides are covered.
        Step{"PassRefusedWhileATileFits", DRW, [](Rig& r) { r.Set({{Tile(6, 1)}, {}, {}}, {{5, 6, L}}); }, -1, B,
             true, false, false, S::AskForPlayerMove, NoCheck},
        Step{"DrawRefusedWhileATileFits", DRW,
             [](Rig& r) { r.Set({{Tile(6, 1)}, {}, {}}, {{5, 6, L}}, {Tile(0, 0)}); }, -1, B, false, true, false,
             S::AskForPlayerMove, [](Rig& r) { EXPECT_EQ(r.model->deck.size(), 1u); }},
        Step{"DrawRefusedFromEmptyBoneyard", DRW, [](Rig& r) { r.Set({{Tile(1, 2)}, {}, {}}, {{5, 6, L}}); }, -1, B,
             false, true, false, S::AskForPlayerMove, NoCheck},
        Step{"TopRefusedBesideUnburiedSpinner", MUG, [](Rig& r) { r.Set({{Tile(5, 2)}, {}, {}}, {{5, 5, L}}); }, 0,
             T, false, false, false, S::AskForPlayerMove,
             [](Rig& r) { EXPECT_EQ(r.model->players[0].hand.size(), 1u); }},
        Step{"TopTakenOnceTheSpinnerIsBuried", MUG,
             [](Rig& r) { r.Set({{Tile(5, 2)}, {}, {}}, {{5, 5, L}, {5, 1, L}, {5, 3, R}}); }, 0, T, false, false,
             true, S::ShowPlayerPlayTile, [](Rig& r) { EXPECT_EQ(r.model->gameBoard->openTop->Value(), 2); }},
        Step{"AskPass", BLK, [](Rig& r) { r.Set({{Tile(1, 2)}, {}, {}}, {{5, 6, L}}); }, -1, B, true, false, true,
             S::ShowPlayerPass, NoCheck},
        Step{"HumanDrawStays", DRW, [](Rig& r) { r.Set({{Tile(1, 2)}, {}, {}}, {{5, 6, L}}, {Tile(0, 0), Tile(4, 6)}); },
             -1, B, false, true, true, S::AskForPlayerMove,
             [](Rig& r) {
                 // The last entry of the boneyard is its top, so [4|6] is drawn and [0|0] stays.
                 // The tile goes to the end of the hand, and the human remains at the move and can
                 // act again at once.
                 EXPECT_EQ(r.model->players[0].hand.back(), Tile(4, 6));
                 EXPECT_EQ(r.model->deck.size(), 1u);
                 EXPECT_EQ(r.sounds, std::vector<std::string>{"sounds/draw"});
             }},
        Step{"ComputerDrawShown", DRW,
             [](Rig& r) { r.Set({{}, {Tile(1, 2)}, {}}, {{5, 6, L}}, {Tile(4, 6)}, 1); }, -1, B, false, true, true,
             S::ShowPlayerDrawTile, [](Rig& r) { EXPECT_EQ(r.model->players[1].hand.size(), 2u); }},
        Step{"AskPlay", DRW, [](Rig& r) { r.Set({{Tile(0, 1), Tile(6, 2)}, {}, {}}, {{5, 6, L}}); }, 1, L, false,
             false, true, S::ShowPlayerPlayTile,
             [](Rig& r) {
                 GameModel& m = *r.model;
                 // The index refers to the hand before the play: entry 1, [6|2], has left and only
                 // [0|1] remains.
                 EXPECT_EQ(m.players[0].hand, std::vector<Tile>{Tile(0, 1)});
                 // The 6 of [6|2] meets the open 6 on the left, so its 2 becomes the new left end.
                 EXPECT_EQ(m.gameBoard->openLeft->Value(), 2);
                 EXPECT_EQ(m.lastMoveTile, Tile(6, 2));
                 EXPECT_EQ(m.lastMoveDestination, L);
                 // This is the place where the tile was laid, beside the opener at the origin, and
                 // not the next free place further out.
                 EXPECT_FLOAT_EQ(m.lastMoveDestinationVector.X, -2);
                 EXPECT_EQ(r.sounds, std::vector<std::string>{"sounds/move"});
             }},
        Step{"AskIndexOutsideHand", DRW, [](Rig& r) { r.Set({{Tile(6, 2)}, {}, {}}, {{5, 6, L}}); }, 1, L, false,
             false, false, S::AskForPlayerMove, [](Rig& r) { EXPECT_TRUE(r.sounds.empty()); }},
        Step{"AskTileDoesNotFit", DRW, [](Rig& r) { r.Set({{Tile(6, 2)}, {}, {}}, {{5, 6, L}}); }, 0, R, false,
             false, false, S::AskForPlayerMove,
             [](Rig& r) { EXPECT_EQ(r.model->gameBoard->horizontalChain.size(), 1u); }},
        Step{"AskTopWithoutSpinner", DRW, [](Rig& r) { r.Set({{Tile(6, 2)}, {}, {}}, {{5, 6, L}}); }, 0, T, false,
             false, false, S::AskForPlayerMove, NoCheck},
        // Spinner [6|6] counts 12, the open 3 beside it makes 15.
        Step{"MugginsPlayScores15", MUG,
             [](Rig& r) {
                 GameModel& m = r.Set({{Tile(1, 1)}, {}, {}}, {{6, 6, L}, {6, 3, L}}, {}, 0, S::ShowPlayerPlayTile);
                 // Starts at 20 to show that the score is added to the total: 20 + 15 = 35.
                 m.players[0].points = 20;
             },
             -1, B, false, false, true, S::ShowPlayerScored,
             [](Rig& r) {
                 EXPECT_EQ(r.model->players[0].points, 35);
                 // Points scored in play also count towards the round, which started at 0.
                 EXPECT_EQ(r.model->players[0].roundPoints, 15);
                 EXPECT_EQ(r.sounds, std::vector<std::string>{"sounds/score"});
                 // The turn does not pass yet: the score is shown first, and the following DoNext
                 // moves on.
                 EXPECT_EQ(r.model->activePlayerIndex, 0);
             }},
        Step{"MugginsPlay12PassesTheTurn", MUG,
             [](Rig& r) { r.Set({{Tile(1, 1)}, {}, {}}, {{6, 6, L}, {6, 0, L}}, {}, 0, S::ShowPlayerPlayTile); },
             -1, B, false, false, true, S::AskForPlayerMove,
             [](Rig& r) {
                 // The spinner counts 12 and the open 0 adds nothing. As 12 is no multiple of
                 // five, there is no score and the turn passes at once.
                 EXPECT_EQ(r.model->players[0].points, 0);
                 EXPECT_EQ(r.model->activePlayerIndex, 1);
             }},
        Step{"MugginsPlayZeroScoresNothing", MUG,
             [](Rig& r) { r.Set({{Tile(1, 1)}, {}, {Tile(2, 3)}}, {{0, 0, L}}, {}, 2, S::ShowPlayerPlayTile); },
             -1, B, false, false, true, S::AskForPlayerMove,
             [](Rig& r) { EXPECT_EQ(r.model->activePlayerIndex, 0); }},
        Step{"ScoreWithLastTileShowsTheScoreFirst", MUG,
             [](Rig& r) { r.Set({{}, {Tile(1, 1)}, {}}, {{6, 6, L}, {6, 3, L}}, {}, 0, S::ShowPlayerPlayTile); }, -1,
             B, false, false, true, S::ShowPlayerScored, NoCheck},
        Step{"PlayOutEndsTheRound", DRW,
             [](Rig& r) { r.Set({{}, {Tile(1, 1)}, {}}, {{1, 5, L}}, {}, 0, S::ShowPlayerPlayTile); }, -1, B, false,
             false, true, S::ShowRoundComplete, NoCheck},
        // Block: nobody can move after this play, but a play never tests for a blocked game.
        Step{"BlockPlayHasNoBlockedTest", BLK,
             [](Rig& r) { r.Set({{Tile(2, 2)}, {Tile(3, 3)}, {Tile(4, 4)}}, {{0, 1, L}}, {}, 0, S::ShowPlayerPlayTile); },
             -1, B, false, false, true, S::AskForPlayerMove,
             [](Rig& r) { EXPECT_EQ(r.model->activePlayerIndex, 1); }},
        Step{"PassNotBlocked", BLK,
             [](Rig& r) { r.Set({{Tile(2, 2)}, {Tile(3, 1)}, {Tile(4, 4)}}, {{0, 1, L}}, {}, 2, S::ShowPlayerPass); },
             -1, B, false, false, true, S::AskForPlayerMove,
             [](Rig& r) { EXPECT_EQ(r.model->activePlayerIndex, 0); }},
        Step{"PassBlocked", BLK,
             [](Rig& r) { r.Set({{Tile(2, 2)}, {Tile(3, 3)}, {Tile(4, 4)}}, {{0, 1, L}}, {}, 2, S::ShowPlayerPass); },
             -1, B, false, false, true, S::ShowRoundComplete, NoCheck},
        Step{"DrawPassWithBoneyardIsNotBlocked", DRW,
             [](Rig& r) {
                 // No hand fits the open 0 or 1, and neither does the [5|5] in the boneyard.
                 // Having a tile left to draw is enough for the round to go on.
                 r.Set({{Tile(2, 2)}, {Tile(3, 3)}, {Tile(4, 4)}}, {{0, 1, L}}, {Tile(5, 5)}, 2, S::ShowPlayerPass);
             },
             -1, B, false, false, true, S::AskForPlayerMove, NoCheck},
        Step{"ScoreReachingTheLimitEndsTheRound", MUG,
             [](Rig& r) {
                 // Seat 1 could still play [3|1] and seat 0 still holds a tile, so nothing but the
                 // score can end this round.
                 GameModel& m = r.Set({{Tile(2, 2)}, {Tile(3, 1)}, {Tile(4, 4)}}, {{0, 1, L}}, {}, 0,
                                      S::ShowPlayerScored);
                 // Exactly the limit of 100 that Set gives; reaching it is enough.
                 m.players[0].points = 100;
             },
             -1, B, false, false, true, S::ShowRoundComplete, NoCheck},
        Step{"ScoredWithEmptyHandEndsTheRound", MUG,
             [](Rig& r) { r.Set({{}, {Tile(3, 1)}, {Tile(4, 4)}}, {{0, 1, L}}, {Tile(6, 6)}, 0, S::ShowPlayerScored); },
             -1, B, false, false, true, S::ShowRoundComplete, NoCheck},
        Step{"RoundCompleteWaits", DRW, [](Rig& r) { r.Set({{Tile(1, 2)}, {}, {}}, {}, {}, 0, S::RoundComplete); },
             -1, B, true, true, false, S::RoundComplete, NoCheck},
        Step{"GameCompleteStays", DRW, [](Rig& r) { r.Set({{Tile(1, 2)}, {}, {}}, {}, {}, 0, S::GameComplete); },
             -1, B, true, true, true, S::GameComplete, NoCheck}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(GameModelTurns, PassAndDrawAvailability)
{
    // Draw is whether the variant and the boneyard allow drawing at all. PlayerDraw also needs a
    // hand in which nothing fits, and PlayerPass needs that nothing fits and nothing can be drawn.
    // In Block drawing is never allowed, so a full boneyard does not prevent a pass.
    struct Case {
        VelmoraGameType Type;
        bool BoneyardEmpty;
        bool CanPlace;
        bool Draw, PlayerDraw, PlayerPass;
    };
    for (const Case& c :
         {Case{MUG, false, false, true, true, false}, Case{MUG, true, false, false, false, true},
          Case{MUG, false, true, true, false, false}, Case{DRW, false, false, true, true, false},
          Case{DRW, true, false, false, false, true}, Case{BLK, false, false, false, false, true},
          Case{BLK, true, false, false, false, true}, Case{BLK, false, true, false, false, false}}) {
        Rig rig(c.Type);
        std::vector<Tile> deck;
        if (!c.BoneyardEmpty)
            deck.push_back(Tile(6, 6));
        // The board shows 3 on the left and 1 on the right, so [1|4] fits and [2|4] does not.
        GameModel& m = rig.Set({{c.CanPlace ? Tile(1, 4) : Tile(2, 4)}, {Tile(0, 0)}}, {{1, 3, L}}, deck);
        // Packs the case into one number for the failure message: the variant times ten, plus 2
        // for an empty boneyard, plus 1 if a tile fits.
        SCOPED_TRACE(static_cast<int>(c.Type) * 10 + c.BoneyardEmpty * 2 + c.CanPlace);
        EXPECT_EQ(m.IsDrawAvailable(), c.Draw);
        EXPECT_EQ(m.IsPlayerDrawAvailable(), c.PlayerDraw);
        EXPECT_EQ(m.IsPlayerPassAvailable(), c.PlayerPass);
        EXPECT_TRUE(m.IsHumanPlayer());
    }
}

TEST(GameModelTurns, ComputerDrawsOneTileThenPlaysAgain)
{
    Rig rig(DRW);
    // The open ends are 3 and 1. [2|2] does not fit, and neither does [4|5], the first tile drawn;
    // the second, [1|6], does.
    GameModel& m = rig.Set({{Tile(0, 0)}, {Tile(2, 2)}}, {{1, 3, L}}, {Tile(1, 6), Tile(4, 5)}, 1);
    EXPECT_TRUE(m.PlayAi());
    EXPECT_EQ(m.gameState, S::ShowPlayerDrawTile);
    EXPECT_EQ(m.players[1].hand.size(), 2u);
    // Each draw is shown as a state of its own, so DoNext has to bring the same seat back to the
    // move before PlayAi can act again.
    EXPECT_TRUE(m.DoNext(-1, B, false, false));
    EXPECT_EQ(m.gameState, S::AskForPlayerMove);
    EXPECT_TRUE(m.PlayAi()); // still nothing fits: one more draw
    EXPECT_EQ(m.players[1].hand.size(), 3u);
    m.DoNext(-1, B, false, false);
    EXPECT_TRUE(m.PlayAi());
    EXPECT_EQ(m.gameState, S::ShowPlayerPlayTile);
    EXPECT_EQ(m.lastMoveTile, Tile(1, 6));
    // Nothing to draw, nothing fits: a pass.
    Rig pass(DRW);
    GameModel& p = pass.Set({{Tile(0, 0)}, {Tile(2, 2)}}, {{1, 3, L}}, {}, 1);
    EXPECT_TRUE(p.PlayAi());
    EXPECT_EQ(p.gameState, S::ShowPlayerPass);
}

namespace {

// A strategy that answers with a tile the player does not hold.
class WrongAi : public AI {
public:
    // Ignores hand, board and end, so the answer is the same in any position.
    std::optional<AiMove> PlayAi(const std::vector<Tile>&, const GameBoard&, TileChainEnd) override
    {
        return AiMove{Tile(6, 6), TileChainEnd::Top};
    }
};

} // namespace

TEST(GameModelTurns, UnusableComputerMoveFallsBackToTheFirstPlayableTile)
{
    Rig rig(BLK);
    GameModel& m = rig.Set({{Tile(0, 0)}, {Tile(2, 2), Tile(3, 5), Tile(1, 4)}}, {{1, 3, L}}, {}, 1);
    // Has to follow Set, which prepares an AI of its own and would replace this one.
    m.ai = std::make_unique<WrongAi>();
    EXPECT_TRUE(m.PlayAi());
    EXPECT_EQ(m.gameState, S::ShowPlayerPlayTile);
    // [2|2] fits neither end. [3|5] is the first tile in hand order that does; [1|4] would fit too
    // but comes later.
    EXPECT_EQ(m.lastMoveTile, Tile(3, 5));
    EXPECT_EQ(m.lastMoveDestination, L); // the left end shows 3
}

TEST(GameModelTurns, AvailablePositions)
{
    Rig rig(MUG);
    GameModel& m = rig.Set({{}}, {});
    auto empty = m.GetTileAvailablePositions(Tile(2, 3));
    // On an empty board both ends are offered, although they lie at the same place.
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0], *m.gameBoard->NextLeftPosition);
    EXPECT_EQ(empty[1], *m.gameBoard->NextRightPosition);
    // A double gets the place for doubles, which differs from the plain one in orientation.
    EXPECT_EQ(m.GetTileAvailablePositions(Tile(2, 2))[0], *m.gameBoard->NextLeftDoublePosition);
    m.gameBoard->AddTile(Tile(4, 4), L);
    m.gameBoard->AddTile(Tile(4, 1), L);
    // Fits the left end, the right end (the spinner's 4) and the spinner's top: the top is not
    // offered while the spinner's right side is empty.
    auto before = m.GetTileAvailablePositions(Tile(1, 4));
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0], *m.gameBoard->NextLeftPosition);
    EXPECT_EQ(before[1], *m.gameBoard->NextRightPosition);
    // This buries the spinner and leaves 6 open on the right.
    m.gameBoard->AddTile(Tile(4, 6), R);
    auto after = m.GetTileAvailablePositions(Tile(4, 1));
    // [4|1] fits the 1 on the left and the spinner's 4 above and below, but not the 6. The order
    // is left, right, top, bottom; an end that does not fit leaves no gap, so the top is at index
    // 1.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1], *m.gameBoard->NextTopPosition);
    EXPECT_EQ(after[2], *m.gameBoard->NextBottomPosition);
}

// ---- Round end -------------------------------------------------------------------------------

TEST(GameModelRoundEnd, WinnerOfABlockedRound)
{
    struct Case {
        const char* Name;
        std::vector<std::vector<Tile>> Hands;
        int Winner;
        // What the winner gets: the pips of the other hands less those of the winner's own. In the
        // first case that is 7 + 12 - 3 = 16; a winner who went out has nothing to subtract.
        int Gain;
    };
    for (const Case& c : {
             Case{"least pips", {{Tile(3, 4)}, {Tile(1, 2)}, {Tile(6, 6)}}, 1, 7 + 12 - 3},
             // 10, 10 and 12: the lighter smallest tile (2 against 3) wins.
             Case{"lightest tile",
                  {{Tile(1, 2), Tile(3, 4)}, {Tile(0, 2), Tile(4, 4)}, {Tile(6, 6)}},
                  1,
                  10 + 12 - 10},
             // Smallest tiles equal too (3): the smaller single pip (0 against 1).
             Case{"smallest pip",
                  {{Tile(1, 2), Tile(3, 4)}, {Tile(0, 3), Tile(3, 4)}, {Tile(6, 6)}},
                  1,
                  10 + 12 - 10},
             Case{"earlier seat",
                  {{Tile(6, 6)}, {Tile(1, 2), Tile(3, 4)}, {Tile(1, 2), Tile(3, 4)}},
                  1,
                  12 + 10 - 10},
             Case{"went out", {{Tile(1, 1)}, {Tile(6, 5)}, {}}, 2, 2 + 11},
         }) {
        Rig rig(BLK, 3);
        GameModel& m = rig.Set(c.Hands, {{0, 5, L}}, {}, 0, S::ShowRoundComplete);
        // One point from earlier in the round, to show that the gain is added to it: 1 + 16 = 17
        // in the first case.
        m.players[c.Winner].roundPoints = 1;
        // The winner is worked out on leaving ShowRoundComplete. No total reaches 100 here, so the
        // game stays at RoundComplete.
        EXPECT_TRUE(m.DoNext(-1, B, false, false));
        EXPECT_EQ(m.gameState, S::RoundComplete) << c.Name;
        EXPECT_EQ(m.winnerIndex, c.Winner) << c.Name;
        EXPECT_EQ(m.players[c.Winner].points, c.Gain) << c.Name;
        EXPECT_EQ(m.players[c.Winner].roundPoints, 1 + c.Gain) << c.Name;
        // The statistic points at the model's own player and not at a copy.
        EXPECT_EQ(m.endRoundStatistic.Winner(), &m.players[c.Winner]);
        EXPECT_EQ(m.endRoundStatistic.RoundVictoryPoints, 0);
    }
}

TEST(GameModelRoundEnd, RoundPointsPerVariant)
{
    struct Case {
        VelmoraGameType Type;
        std::vector<std::vector<Tile>> Hands;
        // Lets a case begin with the limit already reached by a seat that does not win the round.
        int StartPoints; // of seat 1 (not the winner)
        // Draw and Block add the gain to both the total and the round points and report no bonus.
        // Muggins adds it to the total, leaves the round points alone and reports it as the bonus.
        int Points, RoundPoints, Bonus;
    };
    for (const Case& c : {
             Case{DRW, {{}, {Tile(4, 5)}, {Tile(6, 6), Tile(0, 2)}}, 0, 23, 23, 0},
             Case{BLK, {{}, {Tile(4, 5)}, {Tile(6, 6), Tile(0, 2)}}, 0, 23, 23, 0},
             Case{MUG, {{}, {Tile(3, 5)}, {Tile(1, 3)}}, 0, 10, 0, 10}, // 12 rounds to 10
             Case{MUG, {{}, {Tile(3, 5)}, {Tile(2, 3)}}, 0, 15, 0, 15}, // 13 rounds to 15
             Case{MUG, {{}, {Tile(1, 2)}, {Tile(0, 0)}}, 0, 5, 0, 5},
             Case{MUG, {{}, {Tile(1, 1)}, {Tile(0, 0)}}, 0, 0, 0, 0},
             // Seat 1 already reached the limit in play: no bonus; the game ends.
             Case{MUG, {{}, {Tile(3, 5)}, {Tile(2, 3)}}, 100, 0, 0, 0},
         }) {
        Rig rig(c.Type, 3);
        // Seat 0 has no tiles left and so wins the round in each case; its gain comes from the
        // other two hands.
        GameModel& m = rig.Set(c.Hands, {{0, 6, L}}, {}, 0, S::ShowRoundComplete);
        m.players[1].points = c.StartPoints;
        m.DoNext(-1, B, false, false);
        EXPECT_EQ(m.players[0].points, c.Points);
        EXPECT_EQ(m.players[0].roundPoints, c.RoundPoints);
        EXPECT_EQ(m.endRoundStatistic.RoundVictoryPoints, c.Bonus);
        // The address is compared: the statistic refers to the model's list of players, so changes
        // there show in it.
        EXPECT_EQ(m.endRoundStatistic.Players, &m.players);
    }
}

TEST(GameModelRoundEnd, GameEndsAtTheLimitWithTheHighestScore)
{
    // A computer ahead: "lose", no win counted, and the game's winner replaces the round's.
    Rig rig(MUG, 3);
    // Seat 2 went out and wins the round, while seat 1 has the highest total. The two winners
    // differ, which the checks below rely on.
    GameModel& m = rig.Set({{Tile(1, 1)}, {Tile(0, 0)}, {}}, {{0, 6, L}}, {}, 2, S::ShowRoundComplete);
    m.players[0].points = 60;
    m.players[1].points = 100;
    m.players[2].points = 95;
    m.DoNext(-1, B, false, false);
    EXPECT_EQ(m.gameState, S::GameComplete);
    EXPECT_EQ(m.winnerIndex, 1);
    // The statistic keeps the winner of the round, whereas winnerIndex now names the winner of the
    // game.
    EXPECT_EQ(m.endRoundStatistic.WinnerIndex, 2);
    EXPECT_EQ(m.players[2].points, 95 + 0); // no bonus once the limit was reached
    EXPECT_FALSE(m.GameInProgress);
    EXPECT_EQ(rig.settings.GamesWins, 0);
    EXPECT_EQ(rig.sounds.back(), "sounds/lose");
    EXPECT_TRUE(m.DoNext(-1, B, false, false));
    // The DoNext above found the game already complete: it returned true but played no second
    // sound, so the end of the game is handled once.
    EXPECT_EQ(rig.sounds.size(), 1u);

    // The round bonus takes the human over the limit; a tie on points goes to the earlier seat.
    Rig human(DRW, 2);
    // Seat 0 went out and gains the 7 pips of [3|4]: 93 + 7 = 100. Draw grants this in full
    // although seat 1 already stands at the limit.
    GameModel& h = human.Set({{}, {Tile(3, 4)}}, {{0, 6, L}}, {}, 0, S::ShowRoundComplete);
    h.players[0].points = 93;
    h.players[1].points = 100;
    h.DoNext(-1, B, false, false);
    EXPECT_EQ(h.players[0].points, 100);
    // Both seats have 100 points. The earlier seat is the human, so this counts as a win in the
    // settings.
    EXPECT_EQ(h.winnerIndex, 0);
    EXPECT_EQ(human.settings.GamesWins, 1);
    EXPECT_EQ(human.sounds.back(), "sounds/win");
}

TEST(GameModelTurns, NothingHappensBeforeAGameIsSetUp)
{
    GameSettings settings;
    // Built from the settings alone and without NewGame, so there are no players and no board. The
    // calls below must answer with false or an empty list.
    GameModel m(settings);
    EXPECT_FALSE(m.DoNext(-1, B, true, false));
    EXPECT_FALSE(m.PlayAi());
    EXPECT_FALSE(m.IsPlayerPassAvailable());
    EXPECT_FALSE(m.IsGameBlocked());
    EXPECT_TRUE(m.GetTileAvailablePositions(Tile(1, 2)).empty());
    // A seat that does not exist (say, from a damaged saved game) stops play instead of crashing.
    Rig rig;
    GameModel& g = rig.Set({{Tile(1, 2)}, {Tile(3, 4)}}, {});
    // Only seats 0 and 1 exist. DoNext and PlayAi both have to refuse before they look up the
    // player.
    g.activePlayerIndex = 5;
    EXPECT_FALSE(g.DoNext(-1, B, false, true));
    EXPECT_FALSE(g.PlayAi());
}
