// Start-up side by side with the minimal SDL program: time from exec to the
// first presented frame (the loading screen), to the main menu's first
// presented frame, and each process's peak memory, on an empty data folder.
// Run by hand from a Release build, idle machine preferred:
//     build/release/bench/startup_frames [runs]
// SDL's dummy video driver unless SDL_VIDEODRIVER is set (x11 with DISPLAY for
// a real window). The runs of the three programs take turns.
#include <spawn.h>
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
#include "platform/UiDispatcher.h"
#include "platform/WindowPlacement.h"

#include <SDL.h>

extern char** environ;

namespace {

// The game, ending the process right after the frame the probe waits for is presented.
class ProbeGame : public game::ui::VelmoraGame {
public:
    ProbeGame(platform::GameServices& services, bool toMenu) : VelmoraGame(services), toMenu(toMenu) {}
    void Initialize() override
    {
        VelmoraGame::Initialize(); // presents the loading screen
        if (!toMenu)
            _exit(0);
    }
    void Draw(const platform::GameTime& gameTime) override
    {
        VelmoraGame::Draw(gameTime);
        if (auto* menu = Item("mainMenu"); menu && menu->Visible())
            platform::UiDispatcher::Main().RunAsync([] { _exit(0); }); // runs after this frame's present
    }

private:
    bool toMenu;
};

int Child(bool toMenu)
{
    app::App application([toMenu](platform::GameServices& services) -> std::unique_ptr<platform::Game> {
        return std::make_unique<ProbeGame>(services, toMenu);
    });
    return application.Main({});
}

struct Sample {
    double Seconds;
    double CpuSeconds; // user + system: less swayed by a loaded machine than the wall clock
    long PeakKiB;
};

Sample RunOnce(const std::vector<std::string>& command, const std::filesystem::path& data)
{
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    std::vector<char*> argv;
    for (const auto& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "startup_frames: cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "startup_frames: %s failed (status %d)\n", argv[0], status);
        std::exit(1);
    }
    const auto cpu = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return {seconds, cpu(usage.ru_utime) + cpu(usage.ru_stime), usage.ru_maxrss};
}

void Report(const char* what, const std::vector<Sample>& samples)
{
    std::vector<double> t, cpu;
    long peak = 0;
    for (const auto& s : samples) {
        t.push_back(s.Seconds * 1000);
        cpu.push_back(s.CpuSeconds * 1000);
        peak = std::max(peak, s.PeakKiB);
    }
    std::sort(t.begin(), t.end());
    std::sort(cpu.begin(), cpu.end());
    auto at = [](const std::vector<double>& v, double q) {
        return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
    };
    std::printf(
        "%-26s wall median %7.1f ms  min %7.1f  p90 %7.1f | cpu median %7.1f ms | peak memory %5.1f MB\n",
        what, at(t, 0.5), t.front(), at(t, 0.9), at(cpu, 0.5), peak / 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && (std::string(argv[1]) == "--loading" || std::string(argv[1]) == "--menu")) {
        if (!std::getenv("VELMORA_CONTENT_DIR"))
            setenv("VELMORA_CONTENT_DIR", VELMORA_CONTENT_DIR, 1);
        return Child(std::string(argv[1]) == "--menu");
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    const std::string minimal = (self.parent_path() / "minimal_sdl").string();
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "velmora-startup-frames";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CACHE_HOME", data.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The window the game opens on this display, so the minimal program opens the same.
    std::string size = "1366x768";
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        SDL_Rect r{};
        if (SDL_GetDisplayUsableBounds(0, &r) == 0) {
            const auto fitted = platform::FitWindow({r.x, r.y, r.w, r.h}, {}, 1366, 768);
            size = std::to_string(fitted.Width) + "x" + std::to_string(fitted.Height);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    std::vector<Sample> floor, loading, menu;
    RunOnce({self.string(), "--loading"}, data); // warm the file cache for every program alike
    RunOnce({minimal, "--first-frame", "--size", size}, data);
    for (int i = 0; i < runs; ++i) {
        floor.push_back(RunOnce({minimal, "--first-frame", "--size", size}, data));
        loading.push_back(RunOnce({self.string(), "--loading"}, data));
        menu.push_back(RunOnce({self.string(), "--menu"}, data));
    }
    std::filesystem::remove_all(data);
    std::printf("%d runs each, video driver %s, window %s\n", runs, std::getenv("SDL_VIDEODRIVER"),
                size.c_str());
    Report("minimal SDL, first frame", floor);
    Report("velmora, loading screen", loading);
    Report("velmora, main menu", menu);
    return 0;
}
