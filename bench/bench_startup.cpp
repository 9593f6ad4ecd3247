// Start-up of the whole program, side by side with the minimal SDL program
// (bench/minimal_sdl) under the same drivers. Each run is a new process on a
// fresh data folder, timed from exec to the frame it waits for being presented:
//   - the loading screen's first frame, also with SDL_RENDER_DRIVER=software
//     (what the renderer choice costs a start);
//   - the main menu's first frame (a first start, no settings file);
//   - the board's first frame, starting with a saved game in progress (the
//     folder is seeded once by the game itself: a game started, one move
//     played, the window closed on the board, which saves it).
// The kinds of run take turns, so a change of load on the machine hits all
// alike. Median and p95 (nearest rank) of the wall time and the CPU time, and
// the peak memory (max RSS) of each. Run by hand from a Release build:
//     build/release/bench/bench_startup [runs]     (20 by default)
// SDL's dummy video driver unless SDL_VIDEODRIVER is set (x11 with DISPLAY for
// a real window); the dummy audio driver always.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/App.h"
#include "framework/QuarloGameComponent.h"
#include "game/model/TileChainEnd.h"
#include "game/model/VelmoraGameState.h"
#include "game/ui/GameModelUI.h"
#include "game/ui/VelmoraGame.h"
#include "platform/host/UiDispatcher.h"
#include "platform/host/WindowPlacement.h"

#include <SDL.h>

namespace {

namespace fs = std::filesystem;
using game::model::TileChainEnd;
using game::model::VelmoraGameState;

enum class Stop { Loading, Menu, Board };

// The game, ending the process right after the frame the probe waits for is presented.
class ProbeGame : public game::ui::VelmoraGame {
public:
    ProbeGame(platform::GameServices& services, Stop stop) : VelmoraGame(services), stop(stop) {}
    void Initialize() override
    {
        VelmoraGame::Initialize(); // presents the loading screen
        if (stop == Stop::Loading)
            _exit(0);
    }
    void Draw(const platform::GameTime& gameTime) override
    {
        VelmoraGame::Draw(gameTime);
        auto* screen = Item(stop == Stop::Menu ? "mainMenu" : "gameModel");
        if (screen && screen->Visible())
            platform::UiDispatcher::Main().RunAsync([] { _exit(0); }); // runs after this frame's present
    }

private:
    Stop stop;
};

// Leaves a game in progress in the data folder the way a player does: from the
// main menu a new game, one move of the human, then the window closed on the board.
class SeedGame : public game::ui::VelmoraGame {
public:
    using VelmoraGame::VelmoraGame;
    void Update(const platform::GameTime& gameTime) override
    {
        VelmoraGame::Update(gameTime);
        game::ui::GameModelUI* board = Board();
        if (!board || IsTransitioning)
            return;
        if (!started && TransitionSource == "mainMenu") {
            board->NewGame(false);
            StartTransition("gameModel");
            started = true;
            return;
        }
        if (!started || TransitionSource != "gameModel" || board->ActiveChild)
            return;
        const bool humanToMove =
            board->gameState == VelmoraGameState::AskForPlayerMove && board->IsHumanPlayer();
        if (humanToMove && !moved)
            moved = PlayOneMove(*board);
        else if (humanToMove || (moved && !board->GameInProgress))
            Exit(); // closing the window saves the game and the board's flag
    }

private:
    static bool PlayOneMove(game::ui::GameModelUI& board)
    {
        const TileChainEnd ends[] = {TileChainEnd::Left, TileChainEnd::Right, TileChainEnd::Top,
                                     TileChainEnd::Bottom};
        for (int index : std::vector<int>(board.availableHumanPlayerTiles))
            for (TileChainEnd end : ends)
                if (board.DoNext(index, end, false, false))
                    return true;
        if (board.IsPlayerDrawAvailable())
            return board.DoNext(-1, TileChainEnd::Bottom, false, true);
        return board.DoNext(-1, TileChainEnd::Bottom, true, false);
    }

    bool started = false;
    bool moved = false;
};

int Child(const std::string& mode)
{
    app::App application([mode](platform::GameServices& services) -> std::unique_ptr<platform::Game> {
        if (mode == "--seed")
            return std::make_unique<SeedGame>(services);
        const Stop stop = mode == "--loading" ? Stop::Loading : mode == "--menu" ? Stop::Menu : Stop::Board;
        return std::make_unique<ProbeGame>(services, stop);
    });
    return application.Main({});
}

struct Sample {
    double Seconds;
    double CpuSeconds; // user + system: less swayed by a loaded machine than the wall clock
    long PeakKiB;
};

// Runs the command on the data folder, which is first emptied and then, when
// a seed is given, filled with a copy of it.
Sample RunOnce(const std::vector<std::string>& command, const fs::path& data, const fs::path& seed = {},
               const char* renderDriver = nullptr)
{
    fs::remove_all(data);
    if (seed.empty())
        fs::create_directories(data);
    else
        fs::copy(seed, data, fs::copy_options::recursive);
    std::vector<char*> argv;
    for (const auto& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The children's own messages go to a log, shown when a run fails.
    const fs::path log = data.parent_path() / "child.log";
    const auto start = std::chrono::steady_clock::now();
    // fork, not posix_spawn: a child that shares our memory until its exec
    // would count our resident pages in its peak.
    const pid_t pid = fork();
    if (pid == 0) {
        if (renderDriver)
            setenv("SDL_RENDER_DRIVER", renderDriver, 1);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) {
        std::fprintf(stderr, "bench_startup: cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_startup: %s %s failed (status %d); its output:\n", argv[0],
                     argv[1] ? argv[1] : "", status);
        std::ifstream text(log);
        std::fprintf(stderr, "%s", std::string(std::istreambuf_iterator<char>(text), {}).c_str());
        std::exit(1);
    }
    const auto cpu = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds, cpu(usage.ru_utime) + cpu(usage.ru_stime), usage.ru_maxrss};
}

struct Figures {
    double Median, P95, CpuMedian, PeakMB;
};

// Nearest rank: the smallest value with at least q of the samples at or below it.
double Quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<size_t>(std::ceil(q * double(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

Figures Summarise(const std::vector<Sample>& samples)
{
    std::vector<double> t, cpu;
    long peak = 0;
    for (const auto& s : samples) {
        t.push_back(s.Seconds * 1000);
        cpu.push_back(s.CpuSeconds * 1000);
        peak = std::max(peak, s.PeakKiB);
    }
    return {Quantile(t, 0.5), Quantile(t, 0.95), Quantile(cpu, 0.5), peak / 1024.0};
}

void Report(const char* what, const Figures& f, const Figures& floor)
{
    std::printf("%-30s median %7.1f ms  p95 %7.1f ms  (%4.1fx minimal) | cpu median %7.1f ms | peak memory "
                "%5.1f MB\n",
                what, f.Median, f.P95, f.Median / floor.Median, f.CpuMedian, f.PeakMB);
}

// The window the game opens on this display, so the minimal program opens the same.
std::string GameWindowSize()
{
    std::string size = "1366x768";
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        SDL_Rect r{};
        if (SDL_GetDisplayUsableBounds(0, &r) == 0) {
            const auto fitted = platform::FitWindow({r.x, r.y, r.w, r.h}, {}, 1366, 768);
            size = std::to_string(fitted.Width) + "x" + std::to_string(fitted.Height);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return size;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]).starts_with("--")) {
        const std::string mode = argv[1];
        if (mode != "--loading" && mode != "--menu" && mode != "--board" && mode != "--seed") {
            std::fprintf(stderr, "usage: bench_startup [runs]\n");
            return 2;
        }
        if (!std::getenv("VELMORA_CONTENT_DIR"))
            setenv("VELMORA_CONTENT_DIR", VELMORA_CONTENT_DIR, 1);
        return Child(mode);
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const fs::path self = fs::canonical("/proc/self/exe");
    const std::string minimal = (self.parent_path() / "minimal_sdl").string();
    const fs::path root = fs::temp_directory_path() / ("velmora-bench-startup-" + std::to_string(getpid()));
    const fs::path data = root / "data";
    const fs::path seed = root / "seed";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CACHE_HOME", (data / "cache").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string size = GameWindowSize();

    // The saved game, made once by the game itself and copied into each board run's folder.
    RunOnce({self.string(), "--seed"}, data);
    if (!fs::exists(data / "velmora" / "settingsE.dat")) {
        std::fprintf(stderr, "bench_startup: the seeding run saved no game\n");
        return 1;
    }
    fs::rename(data, seed);

    std::vector<Sample> floor, loading, loadingSoftware, menu, board;
    const std::vector<std::string> minimalCommand{minimal, "--first-frame", "--size", size};
    RunOnce({self.string(), "--loading"}, data); // warm the file cache for every program alike
    RunOnce(minimalCommand, data);
    for (int i = 0; i < runs; ++i) {
        floor.push_back(RunOnce(minimalCommand, data));
        loading.push_back(RunOnce({self.string(), "--loading"}, data));
        loadingSoftware.push_back(RunOnce({self.string(), "--loading"}, data, {}, "software"));
        menu.push_back(RunOnce({self.string(), "--menu"}, data));
        board.push_back(RunOnce({self.string(), "--board"}, data, seed));
    }
    fs::remove_all(root);

    std::printf("%d runs each, video driver %s, window %s\n", runs, std::getenv("SDL_VIDEODRIVER"),
                size.c_str());
    const Figures reference = Summarise(floor);
    Report("minimal SDL, first frame", reference, reference);
    Report("velmora, loading screen", Summarise(loading), reference);
    Report("  the same, software named", Summarise(loadingSoftware), reference);
    Report("velmora, main menu", Summarise(menu), reference);
    Report("velmora, saved game to board", Summarise(board), reference);
    return 0;
}
