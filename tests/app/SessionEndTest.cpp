// The game in a real window under Xvfb and openbox, ended mid-game the ways a
// desktop session ends it: its X server goes (a logout, a crashed Xwayland, a
// dropped forwarding) or its terminal closes (SIGHUP). Either way the game in
// progress and the statistics are on disk afterwards. The game runs as a
// process of its own: this binary again, running the helper below.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

#include "app/App.h"
#include "app/GamePage.h"
#include "platform/files/AtomicFile.h"
#include "framework/AssetHelper.h"
#include "framework/services/AppSettings.h"
#include "framework/services/SettingsSerializer.h"
#include "game/ui/GameModelUI.h"
#include "game/ui/SavedGameStore.h"
#include "game/ui/VelmoraGame.h"
#include "platform/host/UiDispatcher.h"
#include "support/TestSupport.h"

#include "support/XServer.h" // last: Xlib's macros

namespace {

namespace fs = std::filesystem;
using game::model::VelmoraGameState;
using testsupport::Program;
using testsupport::XServer;

constexpr const char* MARKER_VARIABLE = "VELMORA_SESSION_END_MARKER";
// Beside the marker, made by an atexit handler: a process whose lost display
// ends it at once (_Exit) runs none; one that returned into Xlib would run
// them under the live workers, as Xlib's own exit() does.
constexpr const char* EXIT_SUFFIX = ".exit-handlers-ran";

char exitMarker[4096];

extern "C" void MarkExitHandlersRan()
{
    const int fd = ::open(exitMarker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}
// Dead saves' temporaries of the settings file, which the start's clean
// removes, on a disk slow enough that the clean outlasts any deadline: an end
// that waited for it would not come in time.
constexpr int DEAD_TEMPORARIES = 400;
constexpr std::chrono::milliseconds SLOW_REMOVAL{500};

void ASlowDisksRemoval(platform::AtomicFile::Step step, const std::string& name)
{
    if (step == platform::AtomicFile::Step::RemovingTemporary && name.rfind("settingsE.dat.tmp-", 0) == 0)
        std::this_thread::sleep_for(SLOW_REMOVAL);
}

// Tiles on the board before the helper says it is mid-game: more than the
// empty table that the save at the game's start holds.
constexpr size_t TILES_PLAYED = 3;

// The helper: the application as main runs it, with a script after each
// frame's draw that starts a game from the menu and plays the human's turns
// (the human's turn as a computer would play it) until TILES_PLAYED tiles lie
// on the board, then writes the marker and lets the game run on.
TEST(SessionEndHelper, PlaysToMidGame)
{
    const char* marker = std::getenv(MARKER_VARIABLE);
    if (!marker)
        GTEST_SKIP() << "a helper of SessionEnd";
    const std::string markerPath = marker;
    std::snprintf(exitMarker, sizeof exitMarker, "%s%s", marker, EXIT_SUFFIX);
    std::atexit(MarkExitHandlersRan);
    platform::AtomicFile::SetStepHookForTests(ASlowDisksRemoval);
    bool started = false, marked = false;
    std::function<void()> step;
    step = [&] {
        app::GamePage* page = app::GamePage::Current;
        auto* velmora = page ? dynamic_cast<game::ui::VelmoraGame*>(&page->Game()) : nullptr;
        game::ui::GameModelUI* board = velmora ? velmora->Board() : nullptr;
        if (board && !marked) {
            const bool settled = !velmora->IsTransitioning && framework::AssetHelper::Loaded();
            if (!started && settled && velmora->TransitionSource == "mainMenu") {
                board->NewGame(false); // as the new-game screen's START does
                velmora->StartTransition("gameModel");
                started = true;
            } else if (started && settled && velmora->TransitionSource == "gameModel") {
                if (board->gameState == VelmoraGameState::AskForPlayerMove && board->IsHumanPlayer())
                    board->PlayAi();
                if (board->gameBoard->HorizonatalChain().size() >= TILES_PLAYED &&
                    board->gameState == VelmoraGameState::AskForPlayerMove) {
                    std::ofstream(markerPath) << "mid-game\n";
                    marked = true;
                }
            }
        }
        platform::UiDispatcher::Main().RunAsync(step);
    };
    platform::UiDispatcher::Main().RunAsync(step);
    app::App application(app::VelmoraGameFactory());
    const int code = application.Main({});
    EXPECT_EQ(code, 0);
}

struct Ending {
    const char* Name;
    bool EndServer; // else SIGHUP
    int ExitCode;
};

void PrintTo(const Ending& e, std::ostream* os)
{
    *os << e.Name;
}

class SessionEnd : public ::testing::TestWithParam<Ending> {
protected:
    // The game gets a real display and folders of its own; the other tests
    // of this binary get their environment back.
    void SetUp() override
    {
        for (const char* name : VARIABLES)
            if (const char* value = std::getenv(name))
                before.emplace_back(name, value);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_DATA_HOME", (home.Path() / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home.Path() / "cache").c_str(), 1);
        setenv("VELMORA_CONTENT_DIR", testsupport::ContentDir().c_str(), 1);
    }
    void TearDown() override
    {
        for (const char* name : VARIABLES)
            unsetenv(name);
        for (const auto& [name, value] : before)
            setenv(name.c_str(), value.c_str(), 1);
    }

    static constexpr const char* VARIABLES[] = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "SDL_AUDIODRIVER",
                                                "XDG_DATA_HOME",   "XDG_CACHE_HOME",  "VELMORA_CONTENT_DIR",
                                                MARKER_VARIABLE};
    std::vector<std::pair<std::string, std::string>> before;
    testsupport::TempDir home;
};

TEST_P(SessionEnd, MidGameTheGameAndTheStatisticsAreSaved)
{
    auto x = std::make_unique<XServer>(1366, 768);
    ASSERT_TRUE(x->Running()) << "Xvfb did not start (scripts/deps.sh installs xvfb)";
    Program manager({"openbox", "--sm-disable"});
    ASSERT_TRUE(manager.Started()) << "openbox did not start (scripts/deps.sh installs it)";
    ASSERT_TRUE(testsupport::WaitFor([&] { return x->Managed(); }) && x->Manages());

    const fs::path local = home.Path() / "data" / "velmora";
    fs::create_directories(local);
    for (int i = 0; i < DEAD_TEMPORARIES; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "settingsE.dat.tmp-1-%08x", i);
        std::ofstream(local / name) << "a killed save's";
    }
    const fs::path marker = home.Path() / "mid-game";
    setenv(MARKER_VARIABLE, marker.c_str(), 1);
    const std::string output = (home.Path() / "game.txt").string();
    // Once, whatever repeat this binary runs under: a second run would outlive the signal.
    Program game({"/proc/self/exe", "--gtest_filter=SessionEndHelper.PlaysToMidGame", "--gtest_repeat=1"},
                 output);
    ASSERT_TRUE(game.Started());
    std::optional<int> status;
    ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(marker) || (status = game.Ended()); }, {},
                                     testsupport::LONG_WAIT_DEADLINE) &&
                !status)
        << "the game never got to mid-game: " << testsupport::ReadFile(output);

    if (GetParam().EndServer)
        x.reset(); // Xvfb killed, as a session's server ends
    else
        game.Signal(SIGHUP);
    EXPECT_TRUE(testsupport::WaitFor([&] { return (status = game.Ended()).has_value(); }))
        << "the game did not end: its close waited for the start's clean of temporaries";
    game.Kill();
    ASSERT_TRUE(status.has_value());
    const std::string said = testsupport::ReadFile(output);
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << ": " << said;
    EXPECT_EQ(WEXITSTATUS(*status), GetParam().ExitCode) << said;
    fs::path exitHandlers = marker;
    exitHandlers += EXIT_SUFFIX;
    if (GetParam().EndServer)
        EXPECT_FALSE(fs::exists(exitHandlers)) << "the lost display's end ran the exit handlers";
    else
        EXPECT_TRUE(fs::exists(exitHandlers)) << "a return from main ran no exit handler";

    const fs::path settingsFile = home.Path() / "data" / "velmora" / "settingsE.dat";
    ASSERT_TRUE(fs::is_regular_file(settingsFile)) << said;
    const auto settings = framework::services::SettingsSerializer::Read(testsupport::ReadFile(settingsFile));
    ASSERT_TRUE(settings.App);
    EXPECT_EQ(settings.App->GamesPlayed, 1);
    EXPECT_TRUE(settings.App->StartOnGameScreen);
    std::string error;
    const auto saved = game::ui::SavedGameStore::Load(settings.App->CurrentGameData, error);
    ASSERT_TRUE(saved) << "no game in progress saved: " << error;
    EXPECT_TRUE(saved->GameInProgress);
    EXPECT_GE(saved->Board.HorizonatalChain().size(), TILES_PLAYED)
        << "the game saved is the one of its start, not the one left";
}

INSTANTIATE_TEST_SUITE_P(Endings, SessionEnd,
                         ::testing::Values(Ending{"XServerEnds", true, 1}, Ending{"Sighup", false, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
