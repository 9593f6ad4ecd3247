// The tutorial as a new player meets it in the whole game: asked on the new game screen,
// walked page by page on the board, ended in a normal game that the settings file
// remembers; and a tutorial left on a middle page that comes back there after a restart.
#include <gtest/gtest.h>

#include "TutorialChecks.h"
#include "framework/services/AppSettings.h"
#include "game/model/SavedGame.h"
#include "game/ui/MainMenu.h"
#include "game/ui/NewGameScreen.h"
#include "game/ui/SavedGameStore.h"
#include "game/ui/ShowTutorialDialog.h"
#include "game/ui/VelmoraSession.h"

namespace {

using framework::services::AppSettingsManager;
using game::model::TutorialScript;
using game::model::VelmoraGameState;
using game::model::VelmoraGameType;
using game::ui::GameModelUI;
using game::ui::NewGameScreen;
using velmoratest::VelmoraSession;

framework::services::AppSettings& Live()
{
    return *AppSettingsManager::AppSettings();
}

tutorialtest::Drawn DrawFrame(VelmoraSession& s)
{
    s.Host().Recorder()->Reset();
    s.Frame();
    return tutorialtest::Recorded(*s.Host().Recorder());
}

// The whole saved form of the game on the board.
framework::services::SettingsDictionary Saved(const GameModelUI& board)
{
    framework::services::SettingsDictionary d;
    game::ui::SavedGameStore::Save(game::model::SavedGame::Capture(board), d);
    return d;
}

struct VariantCase {
    VelmoraGameType Type;
    int Players;
    int VariantButton;
    size_t MiddlePage; // an index into the variant's pages, with a board or arrows to show
};

void PrintTo(const VariantCase& c, std::ostream* out)
{
    *out << game::model::VariantNameKey(c.Type) << " with " << c.Players << " players";
}

class TutorialInTheGame : public ::testing::TestWithParam<VariantCase> {
protected:
    // Main menu, new game, the table and the variant, START, then YES on the question.
    void StartFromTheQuestion()
    {
        ASSERT_TRUE(s.RunTo("mainMenu"));
        s.ClickButton(s.Menu(), game::ui::MainMenu::START_GAME_BUTTON);
        ASSERT_TRUE(s.RunTo("newGame"));
        auto& screen = *dynamic_cast<NewGameScreen*>(s.Game().Item("newGame"));
        s.ClickButton(screen, NewGameScreen::TWO_PLAYERS_BUTTON + GetParam().Players - 2);
        s.ClickButton(screen, GetParam().VariantButton);
        s.ClickButton(screen, NewGameScreen::START_GAME_BUTTON);
        ASSERT_EQ(screen.ActiveChild, &screen.TutorialQuestion());
        s.Frames(20);
        s.ClickButton(screen.TutorialQuestion(), game::ui::ShowTutorialDialog::YES_BUTTON);
        ASSERT_TRUE(s.RunTo("gameModel"));
    }
    void ExpectPage(size_t index)
    {
        const auto hand = TutorialScript::TutorialHand(GetParam().Players == 2 ? 7 : 5);
        tutorialtest::ExpectPage(
            s.Board(), GetParam().Type, index, DrawFrame(s),
            [this](const std::string& key) { return s.Helper.GetResourceString(key); }, hand);
    }
    void Next() { s.ClickButton(s.Board(), GameModelUI::NEXT_BUTTON); }
    void Previous() { s.ClickButton(s.Board(), GameModelUI::PREVIOUS_BUTTON); }

    VelmoraSession s;
};

} // namespace

TEST_P(TutorialInTheGame, WalksForwardAndBackThenEndsInANormalGameTheSettingsRemember)
{
    const VariantCase c = GetParam();
    StartFromTheQuestion();
    const size_t pages = tutorialtest::Path(c.Type).size();
    ExpectPage(0);
    for (size_t i = 1; i < pages; ++i) {
        Next();
        ExpectPage(i);
    }
    for (size_t i = pages - 1; i > 0; --i) {
        Previous();
        ExpectPage(i - 1);
    }
    for (size_t i = 1; i < pages; ++i)
        Next();
    ExpectPage(pages - 1);
    EXPECT_EQ(Live().GamesPlayed, 0) << "the tutorial game is not counted";

    Next();
    GameModelUI& board = s.Board();
    ASSERT_TRUE(s.RunUntil([&] { return board.gameState == VelmoraGameState::AskForPlayerMove; }));
    EXPECT_EQ(board.gameType, c.Type);
    EXPECT_EQ(board.players.size(), static_cast<size_t>(c.Players));
    EXPECT_EQ(Live().GamesPlayed, 1);
    const tutorialtest::Drawn normal = DrawFrame(s);
    EXPECT_EQ(normal.Glyphs, 0);
    EXPECT_EQ(normal.NextButtons + normal.PreviousButtons, 0);

    // Through the settings file: the variant's flag, and the normal game on the board.
    s.Restart();
    ASSERT_TRUE(s.RunTo("gameModel"));
    EXPECT_EQ(Live().HasAskedForMugginsTutorial, c.Type == VelmoraGameType::Muggins);
    EXPECT_EQ(Live().HasAskedForBlockTutorial, c.Type == VelmoraGameType::Block);
    EXPECT_EQ(Live().HasAskedForDrawTutorial, c.Type == VelmoraGameType::Draw);
    EXPECT_EQ(Live().GamesPlayed, 1);
    EXPECT_TRUE(s.Board().GameInProgress);
    EXPECT_NE(s.Board().gameState, VelmoraGameState::ShowTutorial);
}

TEST_P(TutorialInTheGame, LeftOnAMiddlePageComesBackThereAfterARestart)
{
    const VariantCase c = GetParam();
    StartFromTheQuestion();
    for (size_t i = 0; i < c.MiddlePage; ++i)
        Next();
    ExpectPage(c.MiddlePage);
    const auto before = Saved(s.Board());

    // BACK to the menu and CONTINUE: the same page.
    s.ClickButton(s.Board(), GameModelUI::BACK_BUTTON);
    ASSERT_TRUE(s.RunTo("mainMenu"));
    s.ClickButton(s.Menu(), game::ui::MainMenu::CONTINUE_GAME_BUTTON);
    ASSERT_TRUE(s.RunTo("gameModel"));
    ExpectPage(c.MiddlePage);

    s.Restart();
    ASSERT_TRUE(s.RunTo("gameModel"));
    ExpectPage(c.MiddlePage);
    EXPECT_EQ(Saved(s.Board()), before) << "the same board, hands and boneyard";
    // And the tutorial goes on from there, both ways.
    Next();
    ExpectPage(c.MiddlePage + 1);
    Previous();
    Previous();
    ExpectPage(c.MiddlePage - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, TutorialInTheGame,
    ::testing::Values(VariantCase{VelmoraGameType::Muggins, 2, NewGameScreen::MUGGINS_BUTTON, 6},
                      VariantCase{VelmoraGameType::Block, 3, NewGameScreen::BLOCK_BUTTON, 3},
                      VariantCase{VelmoraGameType::Draw, 4, NewGameScreen::DRAW_BUTTON, 3}),
    [](const auto& info) { return std::string(game::model::VariantNameKey(info.param.Type)); });
