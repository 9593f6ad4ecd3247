// Screenshots of the game's menus and dialogs on the software renderer at
// 1366x768, compared with tests/fixtures/golden (VELMORA_UPDATE_EXPECTED=1
// rewrites them).
#include <gtest/gtest.h>

#include "framework/services/AppSettings.h"
#include "game/ui/NewGameScreen.h"
#include "game/ui/OptionScreen.h"
#include "game/ui/VelmoraSession.h"
#include "platform/graphics/SdlGraphicsDevice.h"

namespace {

using game::model::Player;
using game::model::Tile;
using game::ui::GameOverDialog;
using game::ui::MainMenu;
using velmoratest::VelmoraSession;

framework::services::AppSettings& Live()
{
    return *framework::services::AppSettingsManager::AppSettings();
}

void Expect(VelmoraSession& s, const std::string& name)
{
    testsupport::ExpectMatchesGolden(*s.Host().Sdl(), name, 6);
}

TEST(MenuGolden, LoadingMainMenuNewGameAndOptions)
{
    velmoratest::ReviewPage none(""); // the default build: the menu without its review button
    VelmoraSession s(false);
    s.Frame(); // the first frame: the loading screen over the first background
    Expect(s, "loading_screen");

    ASSERT_TRUE(s.RunTo("mainMenu"));
    Live().GamesWins = 3;
    Live().GamesPlayed = 8;
    s.Frame();
    Expect(s, "main_menu");

    s.ClickButton(s.Menu(), MainMenu::START_GAME_BUTTON);
    ASSERT_TRUE(s.RunTo("newGame"));
    auto& newGame = *s.Game().Item("newGame");
    s.ClickButton(newGame, game::ui::NewGameScreen::FOUR_PLAYERS_BUTTON);
    s.ClickButton(newGame, game::ui::NewGameScreen::TWO_HUNDRED_BUTTON);
    s.ClickButton(newGame, game::ui::NewGameScreen::DRAW_BUTTON);
    s.Frame({}, 1000); // the buttons' press looks have faded
    Expect(s, "new_game_screen");

    s.ClickButton(newGame, game::ui::NewGameScreen::BACK_BUTTON);
    ASSERT_TRUE(s.RunTo("mainMenu"));
    s.ClickButton(s.Menu(), MainMenu::OPTIONS_BUTTON);
    ASSERT_TRUE(s.RunTo("optionsMenu"));
    auto& options = *s.Game().Item("optionsMenu");
    s.ClickButton(options, game::ui::OptionScreen::DOMINO_3);
    s.ClickButton(options, game::ui::OptionScreen::BACKGROUND_2);
    s.Frames(30); // the background's cross-fade
    Expect(s, "options_screen");
}

// A dealt game whose hands, points and round result are fixed, shown under the
// round-end dialog; the board is never updated while the dialog is open.
void OpenRoundEnd(VelmoraSession& s, bool gameOver)
{
    ASSERT_TRUE(s.RunTo("mainMenu"));
    auto& board = s.Board();
    Live().PlayerCount = 4;
    Live().PlayerNames[2] = "Robert"; // a computer named as the winner: only the winner's row has the bonus
    board.NewGame(false);
    const std::vector<std::vector<Tile>> hands = {
        {{6, 4}, {2, 2}}, {}, {{5, 1}, {3, 0}, {6, 6}, {1, 1}, {4, 2}, {5, 5}, {0, 0}}, {{3, 3}}};
    const int points[] = {35, 55, 20, 40};
    const int round[] = {0, 15, 5, 10};
    for (size_t i = 0; i < 4; ++i) {
        Player& p = board.players[i];
        p.hand = hands[i];
        p.points = points[i] + (gameOver && i == 1 ? 50 : 0);
        p.roundPoints = round[i];
    }
    board.deck.clear();
    board.availableHumanPlayerTiles.clear();
    board.InitPlayerHandSize();
    board.activePlayerIndex = 1; // the header lights the seat to move
    board.endRoundStatistic.Players = &board.players;
    board.endRoundStatistic.WinnerIndex = 1;
    board.endRoundStatistic.RoundVictoryPoints = 25;
    board.GameInProgress = !gameOver;
    s.Game().StartTransition("gameModel");
    s.Game().RoundEndDialog()->ChildFadeIn();
    s.Frames(30);
}

TEST(MenuGolden, RoundEndDialog)
{
    VelmoraSession s(false);
    OpenRoundEnd(s, false);
    Expect(s, "round_end_dialog");
}

TEST(MenuGolden, GameOverDialog)
{
    VelmoraSession s(false);
    OpenRoundEnd(s, true);
    Expect(s, "game_over_dialog");
}

} // namespace
