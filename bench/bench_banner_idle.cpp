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
// times the CPU without it. The gap is split into where it goes: the fade
// frames (the main thread's CPU above its usual level in the busiest 0.6 s of
// the banner's 5 s cycle, sampled every 10 ms and folded over the stretch),
// the main thread's other frames, and the other threads.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
#include "platform/host/GameHost.h"
#include "platform/host/UiDispatcher.h"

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

// Nanoseconds the thread has run, from the scheduler's own count; -1 when gone.
long long RunNanoseconds(pid_t pid, pid_t tid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
    long long ns = -1;
    in >> ns;
    return in ? ns : -1;
}

// The banner's storyboards: each holds its frame 4.5 s, then cross-fades for 0.5 s.
constexpr double FADE_PERIOD_S = 5.0;
constexpr int PROFILE_BINS = 50; // 0.1 s each
constexpr int FADE_BINS = 6;     // the fade's 0.5 s and what drift spreads of it

// One case's CPU, in percent of one core over the measured stretch.
struct Usage {
    double Total = -1;      // every thread, negative when the game died
    double MainThread = -1; // the thread that updates, draws and presents
    // The main thread's CPU above its usual level in the busiest 0.6 s of the
    // 5 s fade cycle, folded over the stretch: what the fade frames cost.
    double FadeExcess = 0;
};

// Sum over the bins of the circular window starting at `first`.
double WindowSum(const std::vector<double>& bins, int first, int count)
{
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += bins[size_t((first + i) % int(bins.size()))];
    return sum;
}

double FadeExcess(const std::vector<double>& bins)
{
    int best = 0;
    for (int i = 1; i < int(bins.size()); ++i)
        if (WindowSum(bins, i, FADE_BINS) > WindowSum(bins, best, FADE_BINS))
            best = i;
    std::vector<double> rest;
    for (int i = FADE_BINS; i < int(bins.size()); ++i)
        rest.push_back(bins[size_t((best + i) % int(bins.size()))]);
    std::nth_element(rest.begin(), rest.begin() + long(rest.size() / 2), rest.end());
    const double usual = rest[rest.size() / 2];
    return std::max(0.0, WindowSum(bins, best, FADE_BINS) - usual * FADE_BINS);
}

Usage MeasureGame(const std::string& game, const fs::path& savedGame, const std::string& base, double settle,
                  double measure)
{
    Usage usage;
    char pattern[] = "/tmp/velmora-bench-idle-XXXXXX";
    if (!mkdtemp(pattern))
        return usage;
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
    if (pid > 0) {
        using Clock = std::chrono::steady_clock;
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        const long t0 = Ticks(pid);
        const auto start = Clock::now();
        const auto end =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(measure));
        // The main thread's run time sampled every 10 ms, folded over the fade cycle.
        std::vector<double> bins(PROFILE_BINS, 0.0);
        const long long main0 = RunNanoseconds(pid, pid);
        long long last = main0;
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const long long now = RunNanoseconds(pid, pid);
            if (now < 0)
                break;
            const double at =
                std::fmod(std::chrono::duration<double>(Clock::now() - start).count(), FADE_PERIOD_S);
            bins[size_t(std::min(PROFILE_BINS - 1, int(at / FADE_PERIOD_S * PROFILE_BINS)))] +=
                double(now - last);
            last = now;
        }
        const long t1 = Ticks(pid);
        if (t0 >= 0 && t1 >= t0 && main0 >= 0 && last >= main0) {
            const double toPercent = 100.0 / 1e9 / measure;
            usage.Total = double(t1 - t0) * 100.0 / double(sysconf(_SC_CLK_TCK)) / measure;
            usage.MainThread = double(last - main0) * toPercent;
            usage.FadeExcess = FadeExcess(bins) * toPercent;
        }
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return usage;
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

    std::vector<Usage> on, off;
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

    auto mean = [](const std::vector<Usage>& v, double (*field)(const Usage&)) {
        double sum = 0;
        for (const Usage& u : v)
            sum += field(u);
        return sum / double(v.size());
    };
    const char* where = std::getenv("DISPLAY") && (!driver || std::strcmp(driver, "dummy") != 0)
                            ? std::getenv("DISPLAY")
                            : "dummy driver";
    std::printf("board of a saved Muggins game (%s, window %dx%d asked), %.0f s after %.0f s of settling, "
                "%d round(s)\n",
                where, width, height, measure, settle, rounds);
    for (int r = 0; r < rounds; ++r)
        std::printf("  round %d: with banner %.2f %%, without %.2f %% of a core\n", r + 1, on[r].Total,
                    off[r].Total);
    std::printf("banner images fetched: %zu; refused ad requests: %zu\n", bannerImages, refusedRequests);
    const double a = mean(on, [](const Usage& u) { return u.Total; });
    const double b = mean(off, [](const Usage& u) { return u.Total; });
    const double aMain = mean(on, [](const Usage& u) { return u.MainThread; });
    const double bMain = mean(off, [](const Usage& u) { return u.MainThread; });
    const double aFade = mean(on, [](const Usage& u) { return u.FadeExcess; });
    const double bFade = mean(off, [](const Usage& u) { return u.FadeExcess; });
    std::printf("with banner: %.2f %% of a core (main thread %.2f, other threads %.2f)\n", a, aMain,
                a - aMain);
    std::printf("without banner: %.2f %% of a core (main thread %.2f, other threads %.2f)\n", b, bMain,
                b - bMain);
    // Where the gap goes, in points of a core and in shares of the ratio above 1.
    // The case without banner has no fade: its "excess" is the method's noise.
    const double gap = a - b;
    const double fade = aFade - bFade;
    const double frames = (aMain - aFade) - (bMain - bFade);
    const double others = (a - aMain) - (b - bMain);
    auto share = [&](double points) { return b > 0 ? points / b : 0.0; };
    std::printf("gap: %.2f points of a core\n", gap);
    std::printf(
        "  fade frames (main thread, busiest 0.6 s of each 5 s cycle): %+.2f points, %+.2f of the ratio "
        "(noise of the method: %.2f)\n",
        fade, share(fade), bFade);
    std::printf("  the other frames of the main thread: %+.2f points, %+.2f of the ratio\n", frames,
                share(frames));
    std::printf("  other threads: %+.2f points, %+.2f of the ratio\n", others, share(others));
    std::printf("ratio: %.2f (target <= 1.30)\n", b > 0 ? a / b : 0.0);
    for (const auto* cases : {&on, &off})
        for (const Usage& u : *cases)
            if (u.Total < 0 || u.MainThread < 0)
                return 1;
    return 0;
}
