// A promotions answer of about 152,000 short records, just under the 4 MiB
// answer cap, served on loopback:
//   - the time the client takes over the request (fetch, read, keep the first
//     ranked few, let the rest go, save), beside a normal answer of five, and the
//     time to read the answer alone;
//   - the time the real game takes to exit after SIGTERM, sent at a few delays
//     after the game asked for the answer (so during its download, reading and
//     processing), beside the same quit with a normal answer. Each game is a new
//     process on a fresh data folder. The quit should stay within 0.5 s.
// Median and longest of the runs. Run by hand from a Release build:
//     build/release/bench/bench_promo_quit [runs] 2>client-log.txt
// (5 runs by default; SDL's dummy drivers unless SDL_VIDEODRIVER is set.)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BenchClient.h"
#include "app/App.h"
#include "game/ui/VelmoraGame.h"
#include "harness/FakePromoService.h"
#include "promo/DrovelPromoLib.h"
#include "promo/DrovelTasks.h"
#include "promo/OfferTime.h"
#include "promo/PromoRecords.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::FakePromoService;

constexpr const char* KEY = "ABCDEFGHIJ0123456789abcdefghij01";
// Just under the client's 4 MiB answer cap.
constexpr size_t ANSWER_BYTES = 4 * 1024 * 1024 - 64;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "bench_promo_quit: %s\n", what.c_str());
    std::exit(1);
}

testsupport::FakeAnswer HostileAnswer(size_t& records)
{
    testsupport::FakeAnswer answer;
    answer.Lines = {"result:ok"};
    size_t used = answer.Lines[0].size() + 1;
    records = 0;
    for (;;) {
        const std::string id = ",id:" + std::to_string(records);
        const size_t size = id.size() + 1 + std::string(",marketId:b").size() + 1 + std::string(":done").size() + 1;
        if (used + size > ANSWER_BYTES)
            break;
        answer.Lines.insert(answer.Lines.end(), {id, ",marketId:b", ":done"});
        used += size;
        ++records;
    }
    return answer;
}

testsupport::FakeAnswer NormalAnswer(const std::string& imageBase)
{
    return FakePromoService::PromoAnswer(FakePromoService::SamplePromos(imageBase, 5));
}

std::string Body(const testsupport::FakeAnswer& answer)
{
    std::string body;
    for (const auto& line : answer.Lines)
        body += line + answer.LineEnd;
    return body;
}

struct Summary {
    double median = 0, longest = 0;
};

Summary Summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return {};
    return {values[values.size() / 2], values.back()};
}

void Report(const std::string& name, const Summary& s)
{
    std::printf("%-52s %10.1f %10.1f\n", name.c_str(), s.median * 1000, s.longest * 1000);
}

// The child: the real game against the service at base, as the loopback game runs it.
int RunGame(const std::string& base)
{
    promo::DrovelLib::Options options;
    options.ProductionBase = base;
    promo::DrovelLib::ResetForTesting(options);
    game::ui::VelmoraGame::DROVEL_APP_KEY = KEY;
    try {
        app::App application(app::VelmoraGameFactory());
        return application.Main({});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_promo_quit: the game failed: %s\n", e.what());
        return 1;
    }
}

// Seconds from SIGTERM to the game's exit, the signal sent `delay` after the
// game asked for its promotions.
double QuitAfter(FakePromoService& fake, std::chrono::milliseconds delay)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmora-bench-promo-quit-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!entry.starts_with("XDG_DATA_HOME=") && !entry.starts_with("XDG_CACHE_HOME="))
            env.push_back(entry);
    }
    env.push_back("XDG_DATA_HOME=" + (folder / "data").string());
    env.push_back("XDG_CACHE_HOME=" + (folder / "cache").string());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", mode = "--game", base = fake.BaseUrl();
    char* argv[] = {self.data(), mode.data(), base.data(), nullptr};
    const size_t asked = fake.Journal(FakePromoService::PROMO).size();
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        Fail("cannot start the game");
    if (!fake.WaitForRequests(FakePromoService::PROMO, asked + 1, 60s)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        Fail("the game never asked for its promotions");
    }
    std::this_thread::sleep_for(delay);
    const auto start = Clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::filesystem::remove_all(folder);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("the game did not exit cleanly after SIGTERM");
    return seconds;
}

// The client's whole request of the answer, timed on a client started in this process.
std::vector<double> TimeRequests(FakePromoService& fake, int runs)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmora-bench-promo-request-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    benchclient::PrepareClient(fake.BaseUrl())
        .SetLoadAdsPromoGrid()
        .SetSupportedOrientations(game::ui::VelmoraGame::SupportedOrientations)
        .FinishInitialization();
    if (!promo::DrovelTasks::WaitForIdle(300s))
        Fail("the client's start did not finish");
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        promo::DrovelPromoLib::RequestPromos();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    promo::DrovelLib::ResetForTesting(promo::DrovelLib::Options{});
    std::filesystem::remove_all(folder);
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--game")
        return RunGame(argv[2]);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (!std::getenv("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!std::getenv("VELMORA_CONTENT_DIR"))
        setenv("VELMORA_CONTENT_DIR", VELMORA_CONTENT_DIR, 1);

    size_t records = 0;
    const testsupport::FakeAnswer hostile = HostileAnswer(records);
    const std::string hostileBody = Body(hostile);
    std::printf("hostile answer: %zu records, %zu bytes; %d runs\n", records, hostileBody.size(), runs);
    std::printf("%-52s %10s %10s\n", "", "median ms", "longest ms");

    std::vector<double> reads;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const auto parsed = promo::PromoResult::ParseAnswer(hostileBody, promo::OfferTime::UtcNow());
        reads.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (parsed.size() != records)
            Fail("the answer read back " + std::to_string(parsed.size()) + " records");
    }
    Report("read the hostile answer", Summarise(reads));

    {
        FakePromoService fake;
        fake.SetDefault(FakePromoService::PROMO, NormalAnswer(fake.BaseUrl()));
        Report("request, normal answer of 5", Summarise(TimeRequests(fake, runs)));
    }
    {
        FakePromoService fake;
        fake.SetDefault(FakePromoService::PROMO, hostile);
        Report("request, hostile answer", Summarise(TimeRequests(fake, runs)));
    }

    {
        // The kinds of answer take turns, so a change of load on the machine hits both alike.
        FakePromoService normal, large;
        normal.SetDefault(FakePromoService::PROMO, NormalAnswer(normal.BaseUrl()));
        large.SetDefault(FakePromoService::PROMO, hostile);
        for (auto delay : {0ms, 50ms, 100ms, 200ms, 400ms}) {
            std::vector<double> normalQuits, largeQuits;
            for (int i = 0; i < runs; ++i) {
                normalQuits.push_back(QuitAfter(normal, delay));
                largeQuits.push_back(QuitAfter(large, delay));
            }
            const std::string when = ", SIGTERM " + std::to_string(delay.count()) + " ms after asking";
            Report("quit, normal answer" + when, Summarise(normalQuits));
            Report("quit, hostile answer" + when, Summarise(largeQuits));
        }
    }
    return 0;
}
