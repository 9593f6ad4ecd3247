/*
 * Checks that a saved game comes back as the same game, and that a damaged one is refused. Seeded
 * models are advanced by small helpers, captured into a settings dictionary, mostly sent through
 * the settings XML, and restored into a second model built with other seeds or rules. Two models
 * count as equal when their saved dictionaries are equal; a few fields are compared directly as
 * well. The tests cover positions in mid-round, at round ends, at every step of whole games and on
 * tutorial pages, then saves with one thing broken.
 */
#include <gtest/gtest.h>

#include "framework/services/SettingsSerializer.h"
#include "game/model/SavedGame.h"
#include "game/model/TutorialScript.h"
#include "game/ui/SavedGameStore.h"
#include "game/model/TutorialPositions.h"

using namespace game::model;
using framework::services::SettingsDictionary;
using framework::services::SettingsSerializer;
using framework::services::SettingsValue;
using game::ui::SavedGameStore;
using S = VelmoraGameState;

namespace {

// Advances the game by one action, whatever state it is in. The human's seat is moved by PlayAi
// too, so a whole game runs without input. A failed ASSERT here returns only from this helper: the
// calling test carries on with the failure recorded.
void Step(GameModel& m)
{
    if (m.gameState == S::RoundComplete) {
        m.NewRound();
    } else if (m.gameState == S::AskForPlayerMove) {
        ASSERT_TRUE(m.PlayAi());
    } else {
        ASSERT_TRUE(m.DoNext(-1, TileChainEnd::Bottom, false, false));
    }
}

void PlayToEnd(GameModel& m)
{
    // The cap keeps a game that stops making progress from looping forever; the check after the
    // loop turns that into a failure.
    for (int step = 0; step < 20000 && m.gameState != S::GameComplete; ++step) {
        Step(m);
    }
    ASSERT_EQ(m.gameState, S::GameComplete);
}

// The dictionary doubles as the yardstick for comparing models: two games are equal when this
// gives equal results. Anything the store leaves out is not compared this way and needs its own
// check.
SettingsDictionary Saved(const GameModel& m)
{
    SettingsDictionary d;
    SavedGameStore::Save(SavedGame::Capture(m), d);
    return d;
}

// Through the settings file's XML and back.
SettingsDictionary ThroughFile(const SettingsDictionary& d)
{
    // Write takes both settings objects, so a default one is passed along; the callers only want
    // the game data carried in the other.
    framework::services::QuarloSettings q;
    framework::services::AppSettings a;
    a.CurrentGameData = d;
    auto doc = SettingsSerializer::Read(SettingsSerializer::Write(&q, &a));
    // EXPECT rather than ASSERT, because gtest's fatal checks can only be used in functions
    // returning void. After a failure here the function still returns whatever was read.
    EXPECT_TRUE(doc.GameDataError.empty()) << doc.GameDataError;
    return doc.App->CurrentGameData;
}

// A model with its own settings and generators. The settings are filled before the model is built
// from them. The same seed gives the same pair of generators, so two fixtures with equal seeds
// draw alike from the start.
struct Fixture {
    GameSettings Settings;
    std::unique_ptr<GameModel> Model;
    Fixture(VelmoraGameType type, int players, std::uint64_t seed)
    {
        Settings.GameType = type;
        Settings.PlayerCount = players;
        Settings.VictoryLimit = VelmoraVictoryLimit::Hundred;
        Model = std::make_unique<GameModel>(Settings, GameModel::SoundSink{},
                                            std::make_unique<DefaultRandomSource>(seed),
                                            std::make_shared<DefaultRandomSource>(seed + 1));
    }
};

// WantSpinnerArms makes the round-trip test search on until the board has a spinner and at least
// two tiles in the vertical chain. The test of whole games reuses this type but ignores the flag.
struct VariantCase {
    VelmoraGameType Type;
    int Players;
    bool WantSpinnerArms;
};

class SavedGameRoundTrip : public ::testing::TestWithParam<VariantCase> {};

} // namespace

// Searches the seeds for a suitable position, then restores it twice: into b through the store and
// the XML, and into direct straight from the captured game. Both must then play on to the same
// end, so a difference points at the store or the file.
TEST_P(SavedGameRoundTrip, MidRoundGameRestoresEqualAndPlaysOnToTheSameResult)
{
    const VariantCase c = GetParam();
    bool found = false;
    for (std::uint64_t seed = 1; seed < 200 && !found; ++seed) {
        Fixture a(c.Type, c.Players, seed);
        a.Model->NewGame(false);
        for (int step = 0; step < 400 && a.Model->gameState != S::GameComplete; ++step) {
            Step(*a.Model);
            const GameBoard& board = *a.Model->gameBoard;
            // The position has to be worth saving: a move is due, at least four tiles lie in the
            // horizontal chain and the boneyard still has tiles, so the chains, hands and draw
            // order all carry data.
            const bool mid = a.Model->gameState == S::AskForPlayerMove && a.Model->roundNumber >= 1 &&
                             board.horizontalChain.size() >= 4 && !a.Model->deck.empty();
            if (mid && (!c.WantSpinnerArms || (board.spinner && board.verticalChain.size() >= 2))) {
                found = true;
                break;
            }
        }
        // This seed's game ended, or ran 400 steps, without the wanted position. Once one is
        // found, the checks below run and the loop condition ends the search.
        if (!found) {
            continue;
        }
        const SettingsDictionary saved = Saved(*a.Model);
        const SettingsDictionary reread = ThroughFile(saved);
        ASSERT_EQ(reread, saved);

        // Both targets get the seed 999 because the generators are not compared with a's, which
        // have already been used for dealing. With equal seeds, later rounds are dealt alike in b
        // and direct, so their final results can be compared.
        Fixture b(c.Type, c.Players, 999);
        Fixture direct(c.Type, c.Players, 999);
        // Puts the target on a tutorial page first, so that the check of tutorialState below fails
        // if Restore leaves the old value standing.
        b.Model->tutorialState = TutorialState::Welcome;
        ASSERT_TRUE(SavedGameStore::Restore(*b.Model, reread));
        // RestoreInto reports its result as text; an empty string means success.
        ASSERT_EQ(SavedGame::Capture(*a.Model).RestoreInto(*direct.Model), "");
        EXPECT_EQ(Saved(*b.Model), saved);
        EXPECT_EQ(b.Model->deck, a.Model->deck); // the same draw order, top first
        EXPECT_EQ(b.Model->tutorialState, a.Model->tutorialState);
        EXPECT_EQ(b.Model->gameBoard->checkForSpinner, c.Type == VelmoraGameType::Muggins);
        if (c.WantSpinnerArms) {
            EXPECT_EQ(b.Model->gameBoard->spinner, a.Model->gameBoard->spinner);
        }
        PlayToEnd(*b.Model);
        PlayToEnd(*direct.Model);
        EXPECT_EQ(Saved(*b.Model), Saved(*direct.Model));
        EXPECT_EQ(b.Model->winnerIndex, direct.Model->winnerIndex);
    }
    // Without this the test would pass with nothing checked when no seed from 1 to 199 gives the
    // position.
    ASSERT_TRUE(found) << "no seed reached the wanted position";
}

INSTANTIATE_TEST_SUITE_P(Variants, SavedGameRoundTrip,
                         ::testing::Values(VariantCase{VelmoraGameType::Muggins, 4, true},
                                           VariantCase{VelmoraGameType::Muggins, 2, false},
                                           VariantCase{VelmoraGameType::Block, 3, false},
                                           VariantCase{VelmoraGameType::Draw, 2, false}));

TEST(SavedGameStore, BoneyardKeepsItsDrawOrderAcrossReloads)
{
    Fixture a(VelmoraGameType::Draw, 2, 5);
    a.Model->NewGame(false);
    const TileStack before = a.Model->deck;
    SettingsDictionary d = Saved(*a.Model);
    for (int reload = 0; reload < 3; ++reload) {
        Fixture b(VelmoraGameType::Draw, 2, 6);
        ASSERT_TRUE(SavedGameStore::Restore(*b.Model, ThroughFile(d)));
        ASSERT_EQ(b.Model->deck, before) << "reload " << reload;
        // The next save is taken from the restored model, not from the first one, so small changes
        // in order would add up over the three reloads.
        d = Saved(*b.Model);
    }
    // The stored list is top first: its first tile is the next one drawn.
    const auto* deck = d.Find("deck")->As<framework::services::SettingsList>();
    // The model draws from the back of its stack while the stored list begins with the next tile,
    // so the list's front is compared with the stack's back.
    const auto* first = deck->Items.front().As<framework::services::SettingsObject>();
    EXPECT_EQ(*first->Find("top")->As<framework::services::SettingsObject>()->Find("value"),
              SettingsValue(int32_t(before.back().Top().Value())));
}

TEST(SavedGameStore, GameRestoredAtRoundEndKnowsItsWinnerAndDealsTheNextRound)
{
    Fixture a(VelmoraGameType::Block, 3, 11);
    a.Model->NewGame(false);
    for (int step = 0; step < 2000 && a.Model->gameState != S::RoundComplete; ++step) {
        Step(*a.Model);
    }
    ASSERT_EQ(a.Model->gameState, S::RoundComplete);
    // Makes sure there is a winner to restore; otherwise the comparison below could pass on two
    // models that merely have none.
    ASSERT_GE(a.Model->winnerIndex, 0);
    for (bool keepEntry : {true, false}) {
        SettingsDictionary d = Saved(*a.Model);
        if (!keepEntry) {
            d.Remove(SavedGameStore::ROUND_WINNER_KEY); // a file from before the entry existed
        }
        Fixture b(VelmoraGameType::Block, 3, 12);
        ASSERT_TRUE(SavedGameStore::Restore(*b.Model, ThroughFile(d)));
        // Checked with and without the stored entry. When it is removed, the winner has to be
        // worked out from the rest of the saved game.
        EXPECT_EQ(b.Model->winnerIndex, a.Model->winnerIndex) << keepEntry;
        b.Model->NewRound();
        EXPECT_EQ(b.Model->roundNumber, a.Model->roundNumber + 1);
    }
}

namespace {

// The round just ended with the human's last tile.
bool HumanWentOut(const GameModel& m)
{
    // The state alone does not tell who ended the round, so the hand in seat 0, the human's, must
    // be empty as well.
    return m.gameState == S::ShowRoundComplete && m.players[0].hand.empty();
}

} // namespace

// Whole seeded games, the human's seat played as a computer plays it: the
// game saved at every step (each state a focus loss or a save point can
// write) loads back to the same game, rounds the human ends by going out
// among them.
TEST(SavedGameStore, EveryStepOfWholeGamesLoadsBackToTheSameGame)
{
    const VariantCase variants[] = {{VelmoraGameType::Muggins, 2, false},
                                    {VelmoraGameType::Muggins, 4, false},
                                    {VelmoraGameType::Block, 3, false},
                                    {VelmoraGameType::Draw, 2, false}};
    for (const VariantCase& c : variants) {
        int wentOut = 0;
        // Games until the human has gone out in one.
        for (std::uint64_t seed = 1; wentOut == 0 && seed <= 12; ++seed) {
            // The trace names the variant and seed in every failure message, including those
            // raised inside Step, so a failing game can be played again.
            SCOPED_TRACE("variant " + std::to_string(static_cast<int>(c.Type)) + ", " +
                         std::to_string(c.Players) + " players, seed " + std::to_string(seed));
            Fixture a(c.Type, c.Players, seed);
            a.Settings.VictoryLimit = VelmoraVictoryLimit::Fifty;
            a.Model->NewGame(false);
            for (int step = 0; step < 20000; ++step) {
                // Counted before the step, while the model still shows the round's end. The seed
                // loop stops after the first game with a nonzero count, so most of the twelve
                // seeds may go unused.
                wentOut += HumanWentOut(*a.Model) ? 1 : 0;
                const SettingsDictionary saved = Saved(*a.Model);
                Fixture b(c.Type, c.Players, 999);
                ASSERT_TRUE(SavedGameStore::Restore(*b.Model, ThroughFile(saved)))
                    << "step " << step << ", state " << static_cast<int>(a.Model->gameState);
                ASSERT_EQ(Saved(*b.Model), saved) << "step " << step;
                ASSERT_EQ(b.Model->availableHumanPlayerTiles, a.Model->availableHumanPlayerTiles);
                // Tested only after the comparison, so the finished game is saved and restored too
                // before the loop ends.
                if (a.Model->gameState == S::GameComplete)
                    break;
                Step(*a.Model);
            }
            ASSERT_EQ(a.Model->gameState, S::GameComplete);
        }
        // Guards the coverage: if the human went out in none of the games, the round ends this
        // test is meant to include were not exercised.
        EXPECT_GT(wentOut, 0) << "no round of variant " << static_cast<int>(c.Type) << " with " << c.Players
                              << " players ended with the human going out";
    }
}

// A file an earlier build wrote as the human went out, still naming the tile
// of their last turn, loads with its game and nothing playable.
TEST(SavedGameStore, ARoundEndStillNamingTheHumansLastTileLoadsWithItsGame)
{
    // The loop has no end condition of its own. It ends with the return after the first suitable
    // game, or with the assertion once seeds 1 to 199 are used up.
    for (std::uint64_t seed = 1;; ++seed) {
        ASSERT_LT(seed, 200u) << "the human never went out";
        Fixture a(VelmoraGameType::Muggins, 2, seed);
        a.Model->NewGame(false);
        for (int step = 0; step < 20000 && !HumanWentOut(*a.Model) && a.Model->gameState != S::GameComplete;
             ++step)
            Step(*a.Model);
        // The stepping also stops at a finished game or at the step cap; those seeds are skipped.
        if (!HumanWentOut(*a.Model))
            continue;
        for (int ahead = 0; ahead < 2; ++ahead) { // the round, then the scores
            SavedGame left = SavedGame::Capture(*a.Model);
            // Index 0 names a tile in a hand that is already empty. The store must drop such a
            // leftover and still load the game, unlike the index 40 in the damage table, which
            // makes it refuse.
            left.AvailableHumanPlayerTiles = {0};
            SettingsDictionary d;
            SavedGameStore::Save(left, d);
            Fixture b(VelmoraGameType::Muggins, 2, 999);
            ASSERT_TRUE(SavedGameStore::Restore(*b.Model, ThroughFile(d))) << "state " << ahead;
            EXPECT_TRUE(b.Model->availableHumanPlayerTiles.empty());
            // Compared with the unaltered game, so the leftover index must be the only thing the
            // load changes. The step after it takes the game on to the second state.
            EXPECT_EQ(Saved(*b.Model), Saved(*a.Model));
            Step(*a.Model);
        }
        return;
    }
}

TEST(SavedGameStore, EmptyDictionaryLoadsNothing)
{
    Fixture b(VelmoraGameType::Muggins, 2, 3);
    std::string error;
    // Nothing saved is not an error: there is no game, but the error text stays empty too. That
    // keeps it apart from a damaged save.
    EXPECT_FALSE(SavedGameStore::Load(SettingsDictionary{}, error).has_value());
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(SavedGameStore::Restore(*b.Model, SettingsDictionary{}));
    // This model has not started a game, so a board here would mean that Restore had begun to fill
    // it before giving up.
    EXPECT_EQ(b.Model->gameBoard, nullptr);
}

// Damage is a plain function pointer, so the lambdas in the table cannot capture. Name becomes
// part of the test's name, which gtest requires to be unique and made of letters, digits and
// underscores.
struct DamagedGame {
    const char* Name;
    void (*Damage)(SettingsDictionary&);
};

class DamagedSavedGame : public ::testing::TestWithParam<DamagedGame> {};

// The target is a running game with other rules and another number of players, so even a partial
// write would show. Restore therefore has to check everything before it touches the model.
TEST_P(DamagedSavedGame, IsDroppedAndLeavesTheModelUntouched)
{
    Fixture a(VelmoraGameType::Muggins, 3, 21);
    a.Model->NewGame(false);
    for (int i = 0; i < 6; ++i) {
        Step(*a.Model);
    }
    SettingsDictionary d = Saved(*a.Model);
    GetParam().Damage(d);

    Fixture b(VelmoraGameType::Draw, 2, 22);
    b.Model->NewGame(false);
    const SettingsDictionary before = Saved(*b.Model);
    EXPECT_FALSE(SavedGameStore::Restore(*b.Model, d));
    EXPECT_EQ(Saved(*b.Model), before);
}

namespace {

framework::services::SettingsObject& PlayerObject(SettingsDictionary& d, int seat)
{
    // Find gives a pointer to const, but the dictionary itself is not const, so casting that away
    // to edit it in place is allowed. The entry must exist and be a list, as nothing here checks
    // for null.
    auto* players = const_cast<SettingsValue*>(d.Find("players"))->As<framework::services::SettingsList>();
    return *players->Items.at(static_cast<std::size_t>(seat)).As<framework::services::SettingsObject>();
}

// A tutorial abandoned for a new game leaves its page behind.
void LeaveTutorialPage(SettingsDictionary& d)
{
    // Only the page is set and the game state stays as it was. The cases using this show that a
    // page name alone does not buy the tutorial's leave to repeat tiles.
    d.Set("tutorialState",
          framework::services::SettingsEnum{
              "TutorialState", framework::services::SettingsContracts::NS_GAME_MODEL, "MugginsScoring3"});
}

framework::services::SettingsList& DeckList(SettingsDictionary& d)
{
    return *const_cast<SettingsValue*>(d.Find("deck"))->As<framework::services::SettingsList>();
}

} // namespace

// Each case breaks one thing in an otherwise good save. Entry names must match the stored spelling
// exactly, "horiontalChainLeftEndDirection" included: under another spelling Remove would find
// nothing and the save would stay whole.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedSavedGame,
    ::testing::Values(
        DamagedGame{"MissingDeck", [](SettingsDictionary& d) { d.Remove("deck"); }},
        DamagedGame{"MissingPlayers", [](SettingsDictionary& d) { d.Remove("players"); }},
        DamagedGame{"DeckOfWrongKind", [](SettingsDictionary& d) { d.Set("deck", int32_t(3)); }},
        DamagedGame{"LimitAsEnum",
                    [](SettingsDictionary& d) {
                        // Borrows the game type's value, so the limit is a well-formed entry of
                        // the wrong kind rather than a missing one.
                        d.Set("limit", d.Find("gameType") ? *d.Find("gameType") : SettingsValue());
                    }},
        DamagedGame{"UnknownLimit", [](SettingsDictionary& d) { d.Set("limit", int32_t(75)); }},
        DamagedGame{"ActiveSeatOutOfRange",
                    [](SettingsDictionary& d) { d.Set("activePlayerIndex", int32_t(7)); }},
        DamagedGame{
            "HandIndexOutOfRange",
            [](SettingsDictionary& d) {
                d.Set("availableHumanPlayerTiles",
                      framework::services::SettingsList{
                          "ArrayOfint", framework::services::SettingsContracts::NS_ARRAYS, {int32_t(40)}});
            }},
        DamagedGame{"DuplicatedTile",
                    [](SettingsDictionary& d) {
                        auto& l = DeckList(d);
                        l.Items.push_back(l.Items.front());
                    }},
        DamagedGame{"MissingTile", [](SettingsDictionary& d) { DeckList(d).Items.pop_back(); }},
        // Not a tutorial, whatever page the game still names.
        DamagedGame{"MissingTileAfterAnAbandonedTutorial",
                    [](SettingsDictionary& d) {
                        LeaveTutorialPage(d);
                        DeckList(d).Items.pop_back();
                    }},
        DamagedGame{"DuplicatedTileAfterAnAbandonedTutorial",
                    [](SettingsDictionary& d) {
                        LeaveTutorialPage(d);
                        auto& l = DeckList(d);
                        l.Items.push_back(l.Items.front());
                    }},
        DamagedGame{"PipsOutOfRange",
                    [](SettingsDictionary& d) {
                        auto& tile = *DeckList(d).Items.front().As<framework::services::SettingsObject>();
                        tile.Set("top", framework::services::SettingsObject{
                                            "TileEnd",
                                            framework::services::SettingsContracts::NS_GAME_MODEL,
                                            {{"value", int32_t(7)}}});
                    }},
        DamagedGame{"HumanNotFirst",
                    [](SettingsDictionary& d) {
                        // Both seats are changed so that there is still exactly one human; only
                        // the seat is wrong.
                        PlayerObject(d, 0).Set("isHuman", false);
                        PlayerObject(d, 1).Set("isHuman", true);
                    }},
        DamagedGame{"TileWithoutHalves",
                    [](SettingsDictionary& d) {
                        // The tile's entry stays in the list and only its top half becomes an
                        // empty value, so the number of tiles is still right.
                        DeckList(d).Items.front().As<framework::services::SettingsObject>()->Set(
                            "top", SettingsValue());
                    }},
        DamagedGame{"MissingBoardEntry",
                    [](SettingsDictionary& d) { d.Remove("horiontalChainLeftEndDirection"); }}),
    [](const auto& info) { return std::string(info.param.Name); });

namespace {

// A tile in the saved form, as the store writes it.
SettingsValue FromTileValue(const Tile& tile)
{
    // A game holding only this tile is enough, because the helper relies on Save writing what it
    // is given without judging it. That is also how the [7|1] further down gets into saved form.
    SavedGame g;
    g.Deck = {tile};
    SettingsDictionary d;
    SavedGameStore::Save(g, d);
    return d.Find("deck")->As<framework::services::SettingsList>()->Items.front();
}

// The order matters: TutorialDoNext changes the page first, then PrepareStep sets up the model for
// the page it is now on.
void TutorialStep(GameModel& m, bool goBack)
{
    m.TutorialDoNext(goBack);
    TutorialScript::PrepareStep(m);
}

} // namespace

TEST(SavedGameStore, TutorialSavedOnAnyPageRestoresThatPageAndItsRepeatedTiles)
{
    for (VelmoraGameType type : {VelmoraGameType::Muggins, VelmoraGameType::Block, VelmoraGameType::Draw}) {
        const auto path = tutorialtest::Path(type);
        for (size_t page = 0; page < path.size(); ++page) {
            SCOPED_TRACE(std::to_string(int(type)) + "/" + std::to_string(page));
            // The seed changes with the page, so the pages are not all tested on one deal.
            Fixture a(type, type == VelmoraGameType::Block ? 3 : 2, 40 + page);
            a.Model->NewGame(true);
            // Runs page + 1 times, since the first step is what leads to path[0]: page 0 takes one
            // step, page 2 takes three.
            for (size_t i = 0; i <= page; ++i)
                TutorialStep(*a.Model, false);
            ASSERT_EQ(a.Model->tutorialState, path[page]);

            // Differs from the saved game in players and seed, and mostly in type, so what matches
            // afterwards has to come from the save.
            Fixture b(VelmoraGameType::Draw, 4, 99);
            ASSERT_TRUE(SavedGameStore::Restore(*b.Model, ThroughFile(Saved(*a.Model))));
            EXPECT_EQ(Saved(*b.Model), Saved(*a.Model));
            EXPECT_EQ(b.Model->gameState, S::ShowTutorial);
            EXPECT_EQ(b.Model->tutorialState, path[page]);
            // Both go on alike, to a neighbouring page and back (NEXT on the last page would
            // deal a new game from each model's own generator).
            const bool last = page + 1 == path.size();
            // On the last page this goes back and then forward; on the others forward and then
            // back. Either way both models end on the page they started from.
            for (bool goBack : {last, !last}) {
                TutorialStep(*a.Model, goBack);
                TutorialStep(*b.Model, goBack);
            }
            EXPECT_EQ(Saved(*b.Model), Saved(*a.Model));
        }
    }
}

TEST(SavedGameStore, TutorialKeepsEveryOtherCheck)
{
    Fixture a(VelmoraGameType::Muggins, 2, 12);
    a.Model->NewGame(true);
    for (int i = 0; i < 5; ++i)
        TutorialStep(*a.Model, false);
    ASSERT_EQ(a.Model->tutorialState, TutorialState::MugginsScoring1);
    const SettingsDictionary good = Saved(*a.Model);
    Fixture b(VelmoraGameType::Draw, 2, 13);
    // The undamaged save has to load first; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(SavedGameStore::Restore(*b.Model, good));

    // [3|3] is in the prepared hand and on the board; twice more is more than any page makes.
    SettingsDictionary fourTimes = good;
    // The two copies already in the game are accepted on this page. Two more in the boneyard make
    // four, which must be refused.
    auto& deck = DeckList(fourTimes);
    deck.Items.push_back(FromTileValue(Tile(3, 3)));
    deck.Items.push_back(FromTileValue(Tile(3, 3)));
    EXPECT_FALSE(SavedGameStore::Restore(*b.Model, fourTimes));

    SettingsDictionary pips = good;
    DeckList(pips).Items.push_back(FromTileValue(Tile(7, 1)));
    EXPECT_FALSE(SavedGameStore::Restore(*b.Model, pips));

    SettingsDictionary index = good;
    // With two players only seats 0 and 1 exist, so 5 is refused in a tutorial just as in a normal
    // game.
    index.Set("activePlayerIndex", int32_t(5));
    EXPECT_FALSE(SavedGameStore::Restore(*b.Model, index));
}
