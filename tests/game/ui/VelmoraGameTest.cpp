#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "framework/services/AppSettings.h"
#include "framework/services/SettingsSerializer.h"
#include "game/model/SavedGame.h"
#include "game/ui/NewGameScreen.h"
#include "game/ui/SaveFailedNotice.h"
#include "game/ui/SavedGameStore.h"
#include "game/ui/ShowTutorialDialog.h"
#include "platform/files/AtomicFile.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "support/HeldWrites.h"
#include "support/TestSupport.h"
#include "game/ui/VelmoraSession.h"
#include "support/StepHookGuard.h"

namespace {

using framework::LoadType;
using framework::services::AppSettings;
using framework::services::AppSettingsManager;
using game::model::VelmoraGameState;
using game::model::VelmoraGameType;
using game::model::VelmoraVictoryLimit;
using game::ui::GameModelUI;
using game::ui::GameOverDialog;
using game::ui::MainMenu;
using game::ui::NewGameScreen;
using game::ui::SaveFailedNotice;
using game::ui::VelmoraGame;
using velmoratest::VelmoraSession;
namespace fs = std::filesystem;

AppSettings& Live()
{
    return *AppSettingsManager::AppSettings();
}

std::vector<std::string> FilesWith(const fs::path& folder, const std::string& part)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(part) != std::string::npos)
            names.push_back(e.path().filename().string());
    return names;
}

TEST(VelmoraGameAssets, ListHoldsEveryGeneratedAssetThenTheTwoLoadSteps)
{
    const auto assets = VelmoraGame::AssetList();
    ASSERT_EQ(assets.size(), 101u);
    std::set<std::string> keys;
    int preload = 0, demand = 0;
    for (size_t i = 0; i < assets.size(); ++i) {
        const auto& a = assets[i];
        ASSERT_TRUE(a.Key) << i;
        keys.insert(*a.Key);
        preload += a.LoadType == LoadType::PreLoad;
        demand += a.LoadType == LoadType::Demand;
        EXPECT_EQ(a.LoadType == LoadType::PreLoad, i < 5) << *a.Key;
        const char* extension = a.Type == framework::AssetType::BMFont        ? ".fnt"
                                : a.Type == framework::AssetType::SoundEffect ? ".wav"
                                                                              : ".qoi";
        EXPECT_TRUE(fs::exists(testsupport::ContentDir() / (*a.Key + extension)))
            << *a.Key << " is not generated";
    }
    EXPECT_EQ(preload, 5);
    EXPECT_EQ(demand, 16);
    // "fonts/calibribold40" stands twice.
    EXPECT_EQ(keys.size(), 100u);
    EXPECT_EQ(*assets[4].Key, "fonts/calibribold40");
    EXPECT_EQ(*assets[16].Key, "fonts/calibribold40");
    EXPECT_EQ(*assets[5].Key, "backbutton");
    EXPECT_EQ(assets[5].LoadType, LoadType::Normal);
}

TEST(VelmoraGameScreens, RegisteredInOrderWithTheLaterObjectsReachedByName)
{
    VelmoraSession s;
    auto& game = s.Game();
    ASSERT_EQ(game.Assets.size(), 103u);
    EXPECT_EQ(game.Assets[101].Type, framework::AssetType::LoadStep);
    EXPECT_EQ(game.Assets[102].Type, framework::AssetType::LoadStep);
    std::vector<std::string> names;
    for (const auto& [name, component] : game.ComponentMap())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"loadingScreen", "mainMenu", "gameModel", "optionsMenu",
                                               "newGame", "howToPlay"}));
    // Eight screens in the list, then the notice drawn over them; the name
    // lookups give the second objects.
    std::vector<framework::QuarloGameComponent*> screens;
    for (auto* c : game.Components())
        if (auto* q = dynamic_cast<framework::QuarloGameComponent*>(c))
            screens.push_back(q);
    ASSERT_EQ(screens.size(), 9u);
    EXPECT_EQ(screens.back(), &game.SaveFailed());
    EXPECT_EQ(screens[3], game.Item("mainMenu"));
    EXPECT_EQ(screens[6], game.Item("gameModel"));
    EXPECT_NE(screens[1], game.Item("mainMenu"));
}

TEST(VelmoraGameStart, EmptyFolderOpensTheMainMenuAndLeavingDuringLoadingWritesNothing)
{
    VelmoraSession s;
    s.Frames(2);
    s.Close(); // still loading
    EXPECT_FALSE(fs::exists(s.SettingsFile()));
    s.Start();
    ASSERT_TRUE(s.RunTo("mainMenu"));
    EXPECT_EQ(s.Game().BackgroundImage(), "background0");
    EXPECT_FALSE(s.Board().GameInProgress);
    EXPECT_EQ(s.Menu().GetButtonState(MainMenu::CONTINUE_GAME_BUTTON),
              framework::GameButtonState::NonClickableGrey);
}

// Plays the board until the round-end dialog shows; false when it never does.
bool PlayRound(VelmoraSession& s, int maxFrames = 6000)
{
    for (int i = 0; i < maxFrames; ++i) {
        GameOverDialog* dialog = s.Game().RoundEndDialog();
        if (dialog->Visible() && dialog->Enabled() &&
            dialog->GetTransitionMode() == framework::TransitionMode::FadedIn)
            return true;
        if (!s.PlayHumanMove())
            s.Frame();
    }
    return false;
}

// New game from the menu: players, limit, variant, then START (and NO on the
// tutorial question when it is asked).
void StartGameFromMenu(VelmoraSession& s, int players, int limitButton, int variantButton)
{
    ASSERT_TRUE(s.RunTo("mainMenu"));
    s.ClickButton(s.Menu(), MainMenu::START_GAME_BUTTON);
    ASSERT_TRUE(s.RunTo("newGame"));
    auto& screen = *dynamic_cast<NewGameScreen*>(s.Game().Item("newGame"));
    s.ClickButton(screen, NewGameScreen::TWO_PLAYERS_BUTTON + players - 2);
    s.ClickButton(screen, limitButton);
    s.ClickButton(screen, variantButton);
    s.ClickButton(screen, NewGameScreen::START_GAME_BUTTON);
    if (screen.ActiveChild == &screen.TutorialQuestion()) {
        s.Frames(20);
        s.ClickButton(screen.TutorialQuestion(), game::ui::ShowTutorialDialog::NO_BUTTON);
    }
    ASSERT_TRUE(s.RunTo("gameModel"));
}

TEST(VelmoraGameEndToEnd, PlaysABlockGameToTheEndThenRestoresAGameLeftMidRound)
{
    VelmoraSession s;
    StartGameFromMenu(s, 3, NewGameScreen::FIFTY_BUTTON, NewGameScreen::BLOCK_BUTTON);
    auto& board = s.Board();
    EXPECT_EQ(board.players.size(), 3u);
    EXPECT_EQ(board.gameType, VelmoraGameType::Block);
    EXPECT_EQ(board.limit, 50);
    EXPECT_TRUE(Live().HasAskedForBlockTutorial);
    EXPECT_EQ(Live().GamesPlayed, 1);

    // A focus loss stores the game in progress.
    s.Game().OnDeactivated();
    EXPECT_FALSE(Live().CurrentGameData.Empty());

    // Round after round until the game is over.
    int rounds = 0;
    for (;; ++rounds) {
        ASSERT_LT(rounds, 40) << "the game does not end";
        ASSERT_TRUE(PlayRound(s)) << "round " << rounds << " does not end";
        if (!board.GameInProgress)
            break;
        s.ClickButton(*s.Game().RoundEndDialog(), GameOverDialog::CONTINUE_BUTTON);
    }
    const bool humanWon = board.winnerIndex == board.humanIndex;
    int best = 0;
    for (const auto& p : board.players)
        best = std::max(best, p.Points());
    EXPECT_GE(best, 50);
    EXPECT_EQ(board.players.at(board.winnerIndex).Points(), best);
    EXPECT_EQ(Live().GamesPlayed, 1);
    EXPECT_EQ(Live().GamesWins, humanWon ? 1 : 0);
    s.ClickButton(*s.Game().RoundEndDialog(), GameOverDialog::CONTINUE_BUTTON);
    ASSERT_TRUE(s.RunTo("mainMenu"));
    EXPECT_EQ(s.Menu().GetButtonState(MainMenu::CONTINUE_GAME_BUTTON),
              framework::GameButtonState::NonClickableGrey);
    // The next focus loss forgets the game stored at the first: it never comes back.
    s.Game().OnDeactivated();
    EXPECT_TRUE(Live().CurrentGameData.Empty());

    // A second game, left in its first round by closing the window.
    StartGameFromMenu(s, 3, NewGameScreen::FIFTY_BUTTON, NewGameScreen::BLOCK_BUTTON);
    EXPECT_EQ(Live().GamesPlayed, 2);
    // The deal is random: a blocked round can end before the human's turn comes
    // back, so rounds that end are continued until it does.
    const auto humanToMove = [&] {
        return board.gameState == VelmoraGameState::AskForPlayerMove && board.IsHumanPlayer();
    };
    int moves = 0;
    for (int i = 0; i < 20000 && !(moves >= 2 && humanToMove()); ++i) {
        GameOverDialog* dialog = s.Game().RoundEndDialog();
        if (dialog->Visible() && dialog->Enabled() &&
            dialog->GetTransitionMode() == framework::TransitionMode::FadedIn) {
            ASSERT_TRUE(board.GameInProgress) << "the second game ended in its first rounds";
            s.ClickButton(*dialog, GameOverDialog::CONTINUE_BUTTON);
            continue;
        }
        moves += s.PlayHumanMove() ? 1 : (s.Frame(), 0);
    }
    ASSERT_TRUE(moves >= 2 && humanToMove());
    const auto before = game::model::SavedGame::Capture(board);
    const int wins = Live().GamesWins;
    s.Restart();

    ASSERT_TRUE(s.RunTo("gameModel"));
    auto& restored = s.Board();
    EXPECT_TRUE(restored.GameInProgress);
    const auto after = game::model::SavedGame::Capture(restored);
    ASSERT_EQ(after.Players.size(), before.Players.size());
    for (size_t i = 0; i < before.Players.size(); ++i) {
        EXPECT_EQ(after.Players[i].Hand(), before.Players[i].Hand()) << i;
        EXPECT_EQ(after.Players[i].Points(), before.Players[i].Points()) << i;
    }
    EXPECT_EQ(after.Deck, before.Deck);
    EXPECT_EQ(after.ActivePlayerIndex, before.ActivePlayerIndex);
    EXPECT_EQ(Live().GamesPlayed, 2);
    EXPECT_EQ(Live().GamesWins, wins);
    EXPECT_EQ(Live().PlayerCount, 3);
    EXPECT_EQ(Live().VictoryLimit, VelmoraVictoryLimit::Fifty);
    EXPECT_EQ(Live().GameType, VelmoraGameType::Block);
    EXPECT_FALSE(Live().StartOnGameScreen);
    EXPECT_TRUE(Live().CurrentGameData.Empty()); // the game lives in the board now
    // The game plays on from where it was left.
    EXPECT_TRUE(s.PlayHumanMove());
}

// Killed at any moment (no focus loss, no close), the player loses at most the
// round being played: the game and the statistics are written as a game
// starts, as a round is scored and as the game ends.
TEST(VelmoraGameEndToEnd, AKillLosesAtMostTheRoundBeingPlayed)
{
    VelmoraSession s;
    StartGameFromMenu(s, 2, NewGameScreen::ONE_HUNDRED_BUTTON, NewGameScreen::BLOCK_BUTTON);
    const auto dealt = game::model::SavedGame::Capture(s.Board());
    s.Kill();
    s.Start();
    ASSERT_TRUE(s.RunUntil([&] { return s.On("gameModel") || s.On("mainMenu"); }));
    EXPECT_EQ(Live().GamesPlayed, 1);
    ASSERT_TRUE(s.Board().GameInProgress) << "the game started is not there to continue";
    EXPECT_EQ(s.Board().players.at(0).Hand(), dealt.Players.at(0).Hand());
    EXPECT_EQ(s.Board().deck, game::model::TileStack(dealt.Deck.rbegin(), dealt.Deck.rend()));
    if (s.On("mainMenu")) {
        s.ClickButton(s.Menu(), MainMenu::CONTINUE_GAME_BUTTON);
        ASSERT_TRUE(s.RunTo("gameModel"));
    }

    // A round scored, its dialog still open: the next start deals the next round.
    ASSERT_TRUE(PlayRound(s));
    ASSERT_TRUE(s.Board().GameInProgress) << "a 100-point game ended in its first round";
    std::vector<int> points;
    for (const auto& p : s.Board().players)
        points.push_back(p.Points());
    const int round = s.Board().roundNumber;
    s.Kill();
    s.Start();
    ASSERT_TRUE(s.RunTo("gameModel"));
    auto& board = s.Board();
    EXPECT_TRUE(board.GameInProgress);
    EXPECT_EQ(board.roundNumber, round + 1);
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(board.players.at(i).Points(), points[i]) << i;
    EXPECT_EQ(board.Human().Hand().size(), 7u);
    EXPECT_EQ(Live().GamesPlayed, 1);

    // Rounds to the game's end, then killed with the last dialog open.
    for (int rounds = 0; board.GameInProgress; ++rounds) {
        ASSERT_LT(rounds, 60) << "the game does not end";
        if (rounds > 0)
            s.ClickButton(*s.Game().RoundEndDialog(), GameOverDialog::CONTINUE_BUTTON);
        ASSERT_TRUE(PlayRound(s)) << "round " << rounds << " does not end";
    }
    const int wins = board.winnerIndex == board.humanIndex ? 1 : 0;
    EXPECT_EQ(Live().GamesWins, wins);
    s.Kill();
    s.Start();
    ASSERT_TRUE(s.RunTo("mainMenu")) << "the finished game was reopened";
    EXPECT_EQ(Live().GamesPlayed, 1);
    EXPECT_EQ(Live().GamesWins, wins);
    EXPECT_FALSE(s.Board().GameInProgress);
    EXPECT_EQ(s.Menu().GetButtonState(MainMenu::CONTINUE_GAME_BUTTON),
              framework::GameButtonState::NonClickableGrey);
}

// The saves go to the settings file's writer: a frame never waits for the
// disk, and the close waits for the write in hand before it writes its own,
// so the file holds the game as it was left.
TEST(VelmoraGameSaves, ASavePointLeavesTheDiskToTheWriterAndTheCloseWritesLast)
{
    VelmoraSession s;
    ASSERT_TRUE(s.RunTo("mainMenu"));
    testsupport::HeldWrites writes("settingsE.dat", true);
    StartGameFromMenu(s, 2, NewGameScreen::ONE_HUNDRED_BUTTON, NewGameScreen::BLOCK_BUTTON);
    ASSERT_FALSE(writes.OnOwnThread()) << "the game's start was written on the game thread";
    ASSERT_TRUE(writes.WaitUntilHeld()) << "the game's start was never written";
    // The game plays on while that write is held.
    auto& board = s.Board();
    ASSERT_TRUE(s.RunUntil([&] { return s.PlayHumanMove(); }));
    ASSERT_TRUE(s.RunUntil([&] {
        return (board.gameState == VelmoraGameState::AskForPlayerMove && board.IsHumanPlayer()) ||
               s.Game().RoundEndDialog()->Visible();
    }));
    EXPECT_FALSE(fs::exists(s.SettingsFile())) << "the held write has ended";
    // With the round over, the close takes the dialog's CONTINUE and saves the next deal.
    const bool roundOver = s.Game().RoundEndDialog()->Visible();
    const auto left = game::model::SavedGame::Capture(board);

    // Released once the close has begun: the close waits for it, then writes its own.
    std::atomic<bool> closing{false};
    std::thread releaser([&] {
        testsupport::WaitFor([&] { return closing.load(); });
        writes.Release();
    });
    closing = true;
    s.Host().Close();
    releaser.join();
    const auto closed = game::model::SavedGame::Capture(board);
    if (roundOver)
        EXPECT_EQ(closed.RoundNumber, left.RoundNumber + 1) << "the close did not deal the next round";
    else
        EXPECT_EQ(closed.Deck, left.Deck) << "the close changed the game it saved";
    const auto settings =
        framework::services::SettingsSerializer::Read(testsupport::ReadFile(s.SettingsFile()));
    EXPECT_FALSE(writes.HeldTooLong());
    EXPECT_GE(writes.Begun(), 2);
    ASSERT_TRUE(settings.App);
    std::string error;
    const auto saved = game::ui::SavedGameStore::Load(settings.App->CurrentGameData, error);
    ASSERT_TRUE(saved) << "no game in the file at the close's end: " << error;
    EXPECT_EQ(saved->Board.HorizonatalChain().size(), closed.Board.HorizonatalChain().size());
    EXPECT_EQ(saved->Deck, closed.Deck);
    EXPECT_EQ(saved->RoundNumber, closed.RoundNumber);
    ASSERT_EQ(saved->Players.size(), closed.Players.size());
    for (size_t i = 0; i < closed.Players.size(); ++i)
        EXPECT_EQ(saved->Players[i].Hand(), closed.Players[i].Hand()) << i;
}

// The start's own save (here: a game left as its round was scored, whose next
// deal the load makes) is queued like every other: while the writer holds it,
// the game is on its board and draws frames.
TEST(VelmoraGameSaves, TheStartsOwnSaveLeavesTheFramesToTheGame)
{
    VelmoraSession s;
    StartGameFromMenu(s, 2, NewGameScreen::ONE_HUNDRED_BUTTON, NewGameScreen::BLOCK_BUTTON);
    auto& board = s.Board();
    for (int step = 0; step < 20000 && board.gameState != VelmoraGameState::RoundComplete; ++step) {
        if (board.gameState == VelmoraGameState::AskForPlayerMove)
            ASSERT_TRUE(board.PlayAi());
        else
            ASSERT_TRUE(board.DoNext(-1, game::model::TileChainEnd::Bottom, false, false));
    }
    ASSERT_EQ(board.gameState, VelmoraGameState::RoundComplete);
    ASSERT_TRUE(board.GameInProgress) << "the first round ended the game";
    const int scored = board.roundNumber;
    s.Close();

    testsupport::HeldWrites writes("settingsE.dat", true);
    s.Start();
    ASSERT_TRUE(s.RunTo("gameModel"));
    ASSERT_TRUE(writes.WaitUntilHeld()) << "the start wrote nothing";
    EXPECT_FALSE(writes.OnOwnThread());
    const auto before = s.Host().Time().TotalGameTime;
    s.Frames(3);
    EXPECT_GT(s.Host().Time().TotalGameTime, before) << "no frame ran";
    EXPECT_FALSE(writes.HeldTooLong()) << "a frame waited for the held write";
    EXPECT_EQ(s.Board().roundNumber, scored + 1);
    writes.Release();
    AppSettingsManager::FinishSaves();
    const auto settings =
        framework::services::SettingsSerializer::Read(testsupport::ReadFile(s.SettingsFile()));
    ASSERT_TRUE(settings.App);
    std::string error;
    const auto saved = game::ui::SavedGameStore::Load(settings.App->CurrentGameData, error);
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(saved->RoundNumber, scored + 1);
}

// One save point, one write: the frames after it write nothing more.
TEST(VelmoraGameSaves, ASavePointWritesOnce)
{
    VelmoraSession s;
    testsupport::HeldWrites writes("settingsE.dat", false);
    StartGameFromMenu(s, 2, NewGameScreen::ONE_HUNDRED_BUTTON, NewGameScreen::BLOCK_BUTTON);
    AppSettingsManager::FinishSaves();
    ASSERT_EQ(writes.Begun(), 1);
    s.Frames(100); // up to the human's move, which never comes
    AppSettingsManager::FinishSaves();
    EXPECT_EQ(writes.Begun(), 1);
}

// Whether the frame drew the save notice: its band over the screen, with text in it.
bool SaveNoticeDrawn(VelmoraSession& s)
{
    // The landscape design fitted to the session's window.
    framework::DrawMode mode(1366, 768);
    mode.Fit(1366, 768);
    const platform::Rectangle band = SaveFailedNotice::BAND;
    const float left = band.X * mode.Scale.X + mode.Translate.X,
                top = band.Y * mode.Scale.Y + mode.Translate.Y;
    const float right = band.Right() * mode.Scale.X + mode.Translate.X,
                bottom = band.Bottom() * mode.Scale.Y + mode.Translate.Y;
    bool bandDrawn = false;
    int glyphs = 0;
    for (const auto& d : s.Host().Recorder()->Draws()) {
        float minX = d.Corners[0].X, maxX = minX, minY = d.Corners[0].Y, maxY = minY;
        for (const auto& c : d.Corners) {
            minX = std::min(minX, c.X), maxX = std::max(maxX, c.X);
            minY = std::min(minY, c.Y), maxY = std::max(maxY, c.Y);
        }
        const auto near = [](float a, float b) { return std::abs(a - b) < 1.0f; };
        if (near(minX, left) && near(maxX, right) && near(minY, top) && near(maxY, bottom) &&
            d.Quad.Tint.A > 0)
            bandDrawn = true;
        else if (d.TextureName.starts_with("fonts/") && d.Quad.Tint.A > 0 && minX >= left && maxX <= right &&
                 minY >= top && maxY <= bottom)
            ++glyphs;
    }
    return bandDrawn && glyphs > 0;
}

bool DrawsSaveNotice(VelmoraSession& s)
{
    s.Host().Recorder()->Reset();
    s.Frame();
    return SaveNoticeDrawn(s);
}

// Saves that fail (here the data folder became a file, which stops root's
// saves too) are told in the window once a session: the writer's thread only
// raises a flag, which the game thread turns into the notice.
TEST(VelmoraGameSaves, AFailedSaveIsToldInTheWindowOnceASession)
{
    VelmoraSession s;
    ASSERT_TRUE(s.RunTo("mainMenu"));
    SaveFailedNotice& notice = s.Game().SaveFailed();
    s.Game().OnDeactivated();
    AppSettingsManager::FinishSaves();
    EXPECT_FALSE(DrawsSaveNotice(s)) << "the save went well";
    const fs::path folder = s.DataFolder() / "velmora";
    fs::rename(folder, s.DataFolder() / "moved");
    std::ofstream(folder) << "a file where the folder was";

    ::testing::internal::CaptureStderr();
    s.Game().OnDeactivated();
    ASSERT_TRUE(s.RunUntil([&] { return notice.Visible(); })) << "the failure never reached the window";
    EXPECT_TRUE(DrawsSaveNotice(s));
    ASSERT_TRUE(
        s.RunFramesUntil([&] { return !notice.Visible(); },
                         int(SaveFailedNotice::SHOWN_FOR_SECONDS * 1000 / VelmoraSession::FRAME_MS) + 2));
    // More failures, with the writer's thread ended and started again between them.
    for (int save = 0; save < 2; ++save) {
        s.Game().OnDeactivated();
        AppSettingsManager::FinishSaves();
        s.Frames(2);
        EXPECT_FALSE(notice.Visible()) << "told again, save " << save;
        EXPECT_FALSE(DrawsSaveNotice(s));
    }
    ::testing::internal::GetCapturedStderr();
}

// A settings file that is a link to the player's file elsewhere (what a
// dotfiles manager makes): a game played reaches that file, the link stays,
// and the next start reads it back.
TEST(VelmoraGameEndToEnd, AGamePlayedWithALinkedSettingsFileReachesTheFileItPointsTo)
{
    VelmoraSession s;
    ASSERT_TRUE(s.RunTo("mainMenu"));
    s.Close();
    ASSERT_TRUE(fs::is_regular_file(s.SettingsFile()));
    const fs::path real = s.DataFolder() / "dotfiles" / "velmora-settings";
    fs::create_directories(real.parent_path());
    fs::rename(s.SettingsFile(), real);
    fs::create_symlink(real, s.SettingsFile());
    const auto playedInTheFile = [&] {
        return framework::services::SettingsSerializer::Read(testsupport::ReadFile(real)).App->GamesPlayed;
    };
    ASSERT_EQ(playedInTheFile(), 0);

    s.Start();
    StartGameFromMenu(s, 2, NewGameScreen::FIFTY_BUTTON, NewGameScreen::BLOCK_BUTTON);
    EXPECT_EQ(Live().GamesPlayed, 1);
    s.Close();
    ASSERT_TRUE(fs::is_symlink(s.SettingsFile()));
    EXPECT_EQ(fs::read_symlink(s.SettingsFile()), real);
    EXPECT_EQ(playedInTheFile(), 1);
    EXPECT_TRUE(FilesWith(s.SettingsFile().parent_path(), ".damaged").empty());

    s.Start();
    ASSERT_TRUE(s.RunTo("gameModel")) << "the game left is taken up again";
    EXPECT_EQ(Live().GamesPlayed, 1);
}

// A settings file whose saved game is damaged in the way named.
struct DamagedGame {
    const char* Name;
    std::function<void(std::string& xml)> Damage;
};

class SavedGameDamagedAtStart : public ::testing::TestWithParam<DamagedGame> {};

bool swapSettingsOnceRead = false;

// Another file takes the settings file's name once the load has read it.
void SwapTheSettingsFileOnceRead(platform::AtomicFile::Step step, const std::string& name)
{
    if (step != platform::AtomicFile::Step::FileRead || fs::path(name).filename() != "settingsE.dat" ||
        !swapSettingsOnceRead)
        return;
    swapSettingsOnceRead = false;
    std::ofstream(name + ".swapped", std::ios::binary) << "another file's bytes";
    fs::rename(name + ".swapped", name);
}

using testsupport::StepHookGuard;

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

TEST_P(SavedGameDamagedAtStart, StartsOnTheMenuWithTheOtherSettingsKeptAndTheGameDropped)
{
    VelmoraSession s;
    StartGameFromMenu(s, 4, NewGameScreen::TWO_HUNDRED_BUTTON, NewGameScreen::DRAW_BUTTON);
    Live().GamesWins = 3;
    Live().PlayerNames[1] = "Ana";
    s.Close(); // on the board: the game and the flag are stored
    std::string xml = testsupport::ReadFile(s.SettingsFile());
    ASSERT_NE(xml.find("<d2p1:StartOnGameScreen>true"), std::string::npos);
    GetParam().Damage(xml);
    {
        std::ofstream out(s.SettingsFile(), std::ios::binary | std::ios::trunc);
        out << xml;
    }

    // The copy kept aside holds what the load read, though the name holds another file by then.
    swapSettingsOnceRead = true;
    {
        const StepHookGuard hooked(SwapTheSettingsFileOnceRead);
        s.Start();
        ASSERT_TRUE(s.RunTo("mainMenu"));
    }
    EXPECT_FALSE(swapSettingsOnceRead) << "the settings were never read";
    EXPECT_FALSE(s.Board().GameInProgress);
    EXPECT_EQ(Live().GamesWins, 3);
    EXPECT_EQ(Live().GamesPlayed, 1);
    EXPECT_EQ(Live().PlayerCount, 4);
    EXPECT_EQ(Live().GameType, VelmoraGameType::Draw);
    EXPECT_EQ(Live().PlayerNames[1], "Ana");
    EXPECT_FALSE(Live().StartOnGameScreen);
    EXPECT_TRUE(Live().CurrentGameData.Empty());
    const auto copies = FilesWith(s.DataFolder() / "velmora", "damaged-game");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(testsupport::ReadFile(s.DataFolder() / "velmora" / copies[0]), xml);
    // The file no longer holds the game, so the next start is a clean one.
    s.Frames(2);
    const std::string rewritten = testsupport::ReadFile(s.SettingsFile());
    EXPECT_EQ(rewritten.find("<d2p1:StartOnGameScreen>true"), std::string::npos);
    s.Restart();
    ASSERT_TRUE(s.RunTo("mainMenu"));
    EXPECT_EQ(FilesWith(s.DataFolder() / "velmora", "damaged-game").size(), 1u);
    EXPECT_EQ(Live().GamesWins, 3);
}

// The human's playable tiles name a place far past the hand.
void HandIndexPastTheHand(std::string& xml)
{
    const size_t key = xml.find("<Key>availableHumanPlayerTiles</Key>");
    ASSERT_NE(key, std::string::npos);
    const size_t tagEnd = xml.find('>', xml.find("<Value", key));
    ASSERT_NE(tagEnd, std::string::npos);
    if (xml[tagEnd - 1] == '/')
        xml.replace(tagEnd - 1, 2, "><d5p1:int>41</d5p1:int></Value>");
    else
        xml.insert(tagEnd + 1, "<d5p1:int>41</d5p1:int>");
}

void TileWithNinePips(std::string& xml)
{
    const size_t at = xml.find(":value>", xml.find("ArrayOfTile"));
    ASSERT_NE(at, std::string::npos);
    xml.replace(at + 7, xml.find("</", at) - at - 7, "9");
}

void UnknownElementType(std::string& xml)
{
    ReplaceFirst(xml, "d5p1:ArrayOfTile\"", "d5p1:ArrayOfGizmo\"");
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedGameDamagedAtStart,
                         ::testing::Values(DamagedGame{"HandIndexPastTheHand", HandIndexPastTheHand},
                                           DamagedGame{"TileWithNinePips", TileWithNinePips},
                                           DamagedGame{"UnknownElementTypeInsideTheGame",
                                                       UnknownElementType}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
