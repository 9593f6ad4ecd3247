// The promotion client's per-frame and start-up costs, each run (one benchmark call) on a
// client started as the game starts it, in a fresh empty data folder, against a fresh fake
// service:
//   Update with the client running and its session delivered (target: median under 1 us);
//   the longest Update of the frames that deliver a session start;
//   reading a 50-group configuration and picking a group (under 1 ms);
//   the calls the game makes while the service holds every answer (they must
//   not wait for it: under 5 ms each).
// Median and p95 are across runs. The longest-Update measure reports its figure in the
// Time column; its CPU column holds the whole start and means nothing.
// Run: bench_promo 2>client-log.txt (the client's own log lines go to standard error)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "promo/DrovelFileLogger.h"
#include "promo/DrovelInitializer.h"
#include "promo/DrovelLib.h"
#include "promo/DrovelTasks.h"
#include "harness/FakePromoService.h"
#include "promo/Mediation.h"

using namespace promo;
using namespace std::chrono_literals;

namespace {

constexpr auto DEADLINE = 60s;
constexpr int RUNS = 15;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "bench_promo: %s\n", what.c_str());
    std::abort();
}

double P95(const std::vector<double>& values)
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank.
    size_t rank = static_cast<size_t>(0.95 * static_cast<double>(sorted.size()) + 0.999999);
    return sorted.empty() ? 0.0 : sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

// Every measure: RUNS runs, reported as their mean, median, p95 and spread.
void Runs(benchmark::internal::Benchmark* b)
{
    b->Repetitions(RUNS)->ComputeStatistics("p95", P95)->ReportAggregatesOnly(true);
}

std::string FiftyGroups()
{
    Mediation::Json groups = Mediation::Json::array();
    for (int i = 0; i < 50; ++i) {
        Mediation::Json providers = Mediation::Json::array();
        for (const char* id : {"Korvane", "Drovel", "Smaato"})
            providers.push_back(
                {{"provider", {{"providerId", id}, {"isHostedOnDrovel", false}}}, {"userData", "u"}});
        groups.push_back({{"weight", 1 + i % 7},
                          {"enabled", true},
                          {"userData", nullptr},
                          {"providersByPriority", providers}});
    }
    Mediation::Json config = {{"countryCode", "US"},
                              {"adGroupsByAdType", {{"BannerAd", {{"groups", groups}}}}}};
    return config.dump();
}

// One run's client: a new empty folder for its files, a new fake service and a new client
// state, started with the game's own switches. The folder goes when the run ends.
class RunClient {
public:
    enum class Session { Delivered, Starting, Held };

    explicit RunClient(Session session)
    {
        // The last run's tasks must be done before its folder and service go away.
        if (!DrovelTasks::WaitForIdle(DEADLINE))
            Fail("the client's tasks of an earlier run did not finish");
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-promo-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            Fail("cannot make a data folder");
        folder = pattern;
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);

        fake = std::make_unique<testsupport::FakePromoService>();
        if (session == Session::Held) {
            auto held = testsupport::FakePromoService::DefaultSession();
            held.Delay = DEADLINE;
            fake->SetDefault(testsupport::FakePromoService::SESSION, held);
        }
        DrovelLib::Options o;
        o.ProductionBase = fake->BaseUrl();
        o.ScreenSource = [] { return std::string("1920x1080-100"); };
        DrovelLib::ResetForTesting(o);
        DrovelInitializer::PrepareForInitialization()
            .SetApplicationKeyUWPServerProduction("ABCDEFGHIJ0123456789abcdefghij01")
            .SetHandlerNewSessionStarted([this] { ++sessions; })
            .SetHandlerMediationLoaded([this](auto) { ++mediations; })
            .SetHandlerAbTestLoadedLoaded([this](auto) { ++tests; })
            .EnableABTests("velmora_dynamic_minimization")
            .SetLoadAdsBanner()
            .SetLoadAdsPromoGrid()
            .SetLoadAdsPopup()
            .SetSupportedOrientations(3)
            .FinishInitialization();

        if (session == Session::Held) {
            if (!fake->WaitForRequests(testsupport::FakePromoService::SESSION, 1, DEADLINE))
                Fail("the client never asked for a session");
        } else if (session == Session::Delivered) {
            while (!Delivered())
                Frame();
            // Let the work the session set off (offers, pop-up) finish, then drain its callbacks.
            if (!DrovelTasks::WaitForIdle(DEADLINE))
                Fail("the client's work after the session start did not finish");
            DrovelLib::Update(0.016);
            CheckFreshCache();
        }
    }

    ~RunClient()
    {
        fake->Stop();
        if (!DrovelTasks::WaitForIdle(DEADLINE))
            Fail("the client's tasks did not finish");
        // Drop the state whose handlers point at this run.
        DrovelLib::ResetForTesting(DrovelLib::Options{});
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // The game's frame: Update, then the rest of the frame.
    void Frame()
    {
        if (std::chrono::steady_clock::now() - started > DEADLINE)
            Fail("the session start was not delivered");
        DrovelLib::Update(0.016);
        std::this_thread::sleep_for(1ms);
    }

    bool Delivered() const { return sessions > 0 && mediations > 0 && tests > 0; }

    // A fresh folder holds no session record: this is the first session it has seen.
    void CheckFreshCache() const
    {
        if (DrovelLib::GetSessionCount() != 1)
            Fail("the client read an earlier run's cache (session count " +
                 std::to_string(DrovelLib::GetSessionCount()) + ")");
    }

private:
    std::filesystem::path folder;
    std::unique_ptr<testsupport::FakePromoService> fake;
    std::atomic<int> sessions{0}, mediations{0}, tests{0};
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

void BM_UpdateClientRunning(benchmark::State& state)
{
    RunClient client(RunClient::Session::Delivered);
    for (auto _ : state)
        DrovelLib::Update(0.016);
}
BENCHMARK(BM_UpdateClientRunning)->Apply(Runs);

// Each iteration starts a client and keeps the costliest Update among the frames until the
// session, its configuration and its test option have reached the game.
void BM_LongestUpdateOfSessionStart(benchmark::State& state)
{
    for (auto _ : state) {
        RunClient client(RunClient::Session::Starting);
        double longest = 0;
        while (!client.Delivered()) {
            const auto start = std::chrono::steady_clock::now();
            DrovelLib::Update(0.016);
            longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            client.Frame();
        }
        client.CheckFreshCache();
        state.SetIterationTime(longest);
    }
}
BENCHMARK(BM_LongestUpdateOfSessionStart)
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(Runs);

void BM_ReadAndPickFiftyGroups(benchmark::State& state)
{
    const std::string text = FiftyGroups();
    for (auto _ : state) {
        auto config = Mediation::ParseConfig(text);
        auto group =
            config->GetAdGroupsForAdType(Mediation::AdType::BannerAd)->PickRandomGroupBasedOnGroupWeight();
        benchmark::DoNotOptimize(group);
    }
}
BENCHMARK(BM_ReadAndPickFiftyGroups)->Unit(benchmark::kMicrosecond)->Apply(Runs);

void BM_UpdateWhileHeld(benchmark::State& state)
{
    RunClient client(RunClient::Session::Held);
    for (auto _ : state)
        DrovelLib::Update(0.016);
}
BENCHMARK(BM_UpdateWhileHeld)->Apply(Runs);

void BM_RequestAdWhileHeld(benchmark::State& state)
{
    RunClient client(RunClient::Session::Held);
    for (auto _ : state)
        DrovelLib::RequestAd([](const std::shared_ptr<AdData>&, bool) {}, DrovelAdType::Web300x250);
}
BENCHMARK(BM_RequestAdWhileHeld)->Iterations(200)->Apply(Runs);

void BM_ActivationWhileHeld(benchmark::State& state)
{
    RunClient client(RunClient::Session::Held);
    for (auto _ : state)
        DrovelLib::OnAppActivated();
}
BENCHMARK(BM_ActivationWhileHeld)->Iterations(200)->Apply(Runs);

void BM_LogWhileHeld(benchmark::State& state)
{
    RunClient client(RunClient::Session::Held);
    for (auto _ : state)
        DrovelFileLogger::LogToConsoleAndFileAsync("bench", "a line of the promotion client's log", false);
}
BENCHMARK(BM_LogWhileHeld)->Iterations(200)->Apply(Runs);

} // namespace
