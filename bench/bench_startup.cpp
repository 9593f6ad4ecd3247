// Start-up of the whole program, headless: from exec to the first frame that
// draws the main menu, on an empty data folder, with the peak memory of the
// process. Run by hand from a Release build:
//     build/release/bench/bench_startup [runs]
// The program starts itself with --child, which is velmora's own start-up
// (the application shell and the game) with one addition: it ends after the
// first frame in which the main menu is drawn.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/App.h"
#include "framework/QuarloGameComponent.h"
#include "game/ui/VelmoraGame.h"

namespace {

// The game, ending after the first frame that draws the main menu.
class ProbeGame : public game::ui::VelmoraGame {
public:
    using VelmoraGame::VelmoraGame;
    void Draw(const platform::GameTime& gameTime) override
    {
        VelmoraGame::Draw(gameTime);
        if (auto* menu = Item("mainMenu"); menu && menu->Visible())
            Exit();
    }
};

int Child()
{
    app::App application([](platform::GameServices& services) -> std::unique_ptr<platform::Game> {
        return std::make_unique<ProbeGame>(services);
    });
    return application.Main({});
}

struct Run {
    double Seconds;
    long PeakKiB;
};

Run RunOnce(const char* self, const std::filesystem::path& data)
{
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CACHE_HOME", data.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(self, self, "--child", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_startup: the child failed (status %d)\n", status);
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--child") {
        if (!std::getenv("VELMORA_CONTENT_DIR"))
            setenv("VELMORA_CONTENT_DIR", VELMORA_CONTENT_DIR, 1);
        return Child();
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "velmora-bench-startup";
    std::vector<Run> results;
    for (int i = 0; i < runs; ++i)
        results.push_back(RunOnce("/proc/self/exe", data));
    std::filesystem::remove_all(data);
    std::vector<double> times;
    long peak = 0;
    for (const Run& r : results) {
        times.push_back(r.Seconds);
        peak = std::max(peak, r.PeakKiB);
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) { return times[std::min(times.size() - 1, size_t(q * times.size()))]; };
    std::printf("start-up to the main menu's first frame, %d runs: median %.3f s, p95 %.3f s, max %.3f s "
                "(target < 0.5 s)\n",
                runs, at(0.5), at(0.95), times.back());
    std::printf("peak memory: %.1f MB (target < 120 MB)\n", peak / 1024.0);
    return 0;
}
