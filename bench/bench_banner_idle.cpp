// CPU of the game sitting on the board of a saved Muggins game, with the
// service's own two-frame image banner cross-fading on it and with the ad
// answer refused (no banner), both measured in one run. Each case starts the
// loopback build of the game against its own fake service on loopback, lets it
// settle, then reads its user+system time over the measured stretch; the cases
// alternate round by round. Run by hand:
//     bench_banner_idle [--size WxH] [--settle S] [--measure S] [--rounds N] [--game PATH]
// --game runs another build of the loopback game (an older one, to compare).
// The environment picks the window: SDL_VIDEODRIVER=dummy, or DISPLAY for a
// real one (Xvfb with a window manager). Target: with the banner at most 1.3
// times the CPU without it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "BenchPlatformHelper.h"
#include "framework/AssetHelper.h"
#include "game/ui/GameModelUI.h"
#include "game/ui/MainMenu.h"
#include "game/ui/NewGameScreen.h"
#include "game/ui/ShowTutorialDialog.h"
#include "game/ui/VelmoraGame.h"
#include "harness/FakeImageHost.h"
#include "harness/FakePromoService.h"
#include "platform/GameHost.h"
#include "platform/UiDispatcher.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FakeImageHost;
using testsupport::FakePromoService;

// A data folder holding a Muggins game in progress, left on the board: the
// game played offline on a headless host up to its first move, then closed.
bool MakeSavedGame(const fs::path& folder)
{
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    boardhost::BenchPlatformHelper helper;
    framework::QuarloGame::PlatformHelper = &helper;
    bool onBoard = false;
    {
        platform::HeadlessGameHost host(1366, 768, true, VELMORA_CONTENT_DIR);
        game::ui::VelmoraGame game(host.Services());
        host.Start(game);
        auto on = [&](const std::string& screen) {
            return !game.IsTransitioning && game.TransitionSource == screen && game.Item(screen)->Enabled();
        };
        auto runTo = [&](const auto& done) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!done() && std::chrono::steady_clock::now() < deadline) {
                host.RunFrame(platform::TimeSpan::FromMilliseconds(40));
                platform::UiDispatcher::Main().Drain();
            }
            return done();
        };
        if (runTo([&] { return on("mainMenu"); })) {
            game.Menu()->ButtonSelected(game::ui::MainMenu::START_GAME_BUTTON);
            auto* screen = dynamic_cast<game::ui::NewGameScreen*>(game.Item("newGame"));
            if (screen && runTo([&] { return on("newGame"); })) {
                screen->ButtonSelected(game::ui::NewGameScreen::MUGGINS_BUTTON);
                screen->ButtonSelected(game::ui::NewGameScreen::START_GAME_BUTTON);
                runTo([&] { return on("gameModel") || screen->ActiveChild == &screen->TutorialQuestion(); });
                if (screen->ActiveChild == &screen->TutorialQuestion()) {
                    auto& question = screen->TutorialQuestion();
                    runTo([&] { return question.GetTransitionMode() == framework::TransitionMode::FadedIn; });
                    question.ButtonSelected(game::ui::ShowTutorialDialog::NO_BUTTON);
                }
                onBoard = runTo([&] { return on("gameModel") && game.Board()->GameInProgress; });
            }
        }
        host.Close(); // saves, as a window close does
    }
    framework::QuarloGame::PlatformHelper = nullptr;
    return onBoard;
}

long Ticks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The fields after the command's name, which is in parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::vector<std::string> fields;
    std::string field;
    for (char c : line.substr(close + 2)) {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // utime and stime are fields 14 and 15, the 12th and 13th after the name.
    return fields.size() > 12 ? std::stol(fields[11]) + std::stol(fields[12]) : -1;
}

// Percent of one core over the measured stretch; negative when the game died.
double MeasureGame(const std::string& game, const fs::path& savedGame, const std::string& base, double settle,
                   double measure)
{
    char pattern[] = "/tmp/velmora-bench-idle-XXXXXX";
    if (!mkdtemp(pattern))
        return -1;
    const fs::path folder = pattern;
    fs::copy(savedGame, folder, fs::copy_options::recursive);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
        setenv("VELMORA_CONTENT_DIR", VELMORA_CONTENT_DIR, 1);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(127);
        execl(game.c_str(), game.c_str(), base.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    double percent = -1;
    if (pid > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        const long t0 = Ticks(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(measure));
        const long t1 = Ticks(pid);
        if (t0 >= 0 && t1 >= t0)
            percent = double(t1 - t0) * 100.0 / double(sysconf(_SC_CLK_TCK)) / measure;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return percent;
}

} // namespace

int main(int argc, char** argv)
{
    double settle = 15, measure = 20;
    int rounds = 1;
    int width = 1876, height = 1055;
    std::string game = VELMORA_LOOPBACK_GAME;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size") == 0)
            std::sscanf(argv[i + 1], "%dx%d", &width, &height);
        else if (std::strcmp(argv[i], "--settle") == 0)
            settle = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--measure") == 0)
            measure = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--game") == 0)
            game = argv[i + 1];
    }
    char pattern[] = "/tmp/velmora-bench-saved-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path saved = pattern;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool made = [&] {
        // The saved game is made without a window whatever the cases use.
        const std::string keep = driver ? driver : "";
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        const bool ok = MakeSavedGame(saved);
        if (keep.empty())
            unsetenv("SDL_VIDEODRIVER");
        else
            setenv("SDL_VIDEODRIVER", keep.c_str(), 1);
        return ok;
    }();
    if (!made) {
        std::cerr << "bench_banner_idle: the saved game never reached the board\n";
        return 1;
    }
    // The window as the player left it (a display too small for it gets what fits).
    std::ofstream(saved / "data" / "velmora" / "window-placement")
        << "x=20\ny=20\nwidth=" << width << "\nheight=" << height << "\nmaximized=0\n";

    // One service answers every banner request with its own image banner, the
    // other refuses the ad request; both serve the offers from one image host.
    FakeImageHost images;
    images.ServeBanners();
    FakePromoService withBanner, refused;
    testsupport::FakeAnswer ad;
    ad.Lines = {"result:ok", "type:3", "url:https://velmora.example/click?id=5"};
    withBanner.AnswerBannersBySize(images.Url(""));
    withBanner.SetDefault(FakePromoService::ADREQUEST, ad);
    testsupport::FakeAnswer refusal;
    refusal.Status = 503;
    refused.SetDefault(FakePromoService::ADREQUEST, refusal);

    std::vector<double> on, off;
    for (int r = 0; r < rounds; ++r) {
        on.push_back(MeasureGame(game, saved, withBanner.BaseUrl(), settle, measure));
        off.push_back(MeasureGame(game, saved, refused.BaseUrl(), settle, measure));
    }
    // Evidence that the banner was up in its case and never in the other.
    const size_t bannerImages = images.Journal().size();
    const size_t refusedRequests = refused.Journal(FakePromoService::ADREQUEST).size();
    withBanner.Stop();
    refused.Stop();
    images.Stop();
    std::error_code ec;
    fs::remove_all(saved, ec);

    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return sum / double(v.size());
    };
    const char* where = std::getenv("DISPLAY") && (!driver || std::strcmp(driver, "dummy") != 0)
                            ? std::getenv("DISPLAY")
                            : "dummy driver";
    std::printf("board of a saved Muggins game (%s, window %dx%d asked), %.0f s after %.0f s of settling, "
                "%d round(s)\n",
                where, width, height, measure, settle, rounds);
    for (int r = 0; r < rounds; ++r)
        std::printf("  round %d: with banner %.1f %%, without %.1f %% of a core\n", r + 1, on[r], off[r]);
    std::printf("banner images fetched: %zu; refused ad requests: %zu\n", bannerImages, refusedRequests);
    const double a = mean(on), b = mean(off);
    std::printf(
        "with banner: %.1f %% of a core\nwithout banner: %.1f %% of a core\nratio: %.2f (target <= 1.30)\n",
        a, b, b > 0 ? a / b : 0.0);
    for (double x : on)
        if (x < 0)
            return 1;
    for (double x : off)
        if (x < 0)
            return 1;
    return 0;
}
