// The promotion client's per-frame and start-up costs:
//   Update with an empty queue (target: median under 1 us);
//   reading a 50-group configuration and picking a group (under 1 ms);
//   the calls the game makes while the service holds every answer (they must
//   not wait for it: under 5 ms each).
// Run: bench_promo --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "promo/DrovelFileLogger.h"
#include "promo/DrovelInitializer.h"
#include "promo/DrovelLib.h"
#include "promo/FakePromoService.h"
#include "promo/Mediation.h"

using namespace promo;

namespace {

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

void BM_UpdateWithEmptyQueue(benchmark::State& state)
{
    for (auto _ : state)
        DrovelLib::Update(0.016);
}
BENCHMARK(BM_UpdateWithEmptyQueue);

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
BENCHMARK(BM_ReadAndPickFiftyGroups)->Unit(benchmark::kMicrosecond);

// A client whose session answer the fake holds for a minute.
struct HeldService {
    HeldService()
    {
        auto dir = std::filesystem::temp_directory_path() / "velmora-bench-promo";
        std::filesystem::create_directories(dir);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        setenv("XDG_CACHE_HOME", dir.c_str(), 1);
        auto held = testsupport::FakePromoService::DefaultSession();
        held.Delay = std::chrono::seconds(60);
        fake.SetDefault(testsupport::FakePromoService::SESSION, held);
        DrovelLib::Options o;
        o.ProductionBase = fake.BaseUrl();
        DrovelLib::ResetForTesting(o);
        DrovelInitializer::PrepareForInitialization()
            .SetApplicationKeyUWPServerProduction("ABCDEFGHIJ0123456789abcdefghij01")
            .SetHandlerNewSessionStarted([] {})
            .SetHandlerMediationLoaded([](auto) {})
            .SetLoadAdsBanner()
            .SetSupportedOrientations(3)
            .FinishInitialization();
        fake.WaitForRequests(testsupport::FakePromoService::SESSION, 1, std::chrono::seconds(5));
    }
    testsupport::FakePromoService fake;
};

HeldService& Held()
{
    static HeldService service;
    return service;
}

void BM_UpdateWhileHeld(benchmark::State& state)
{
    Held();
    for (auto _ : state)
        DrovelLib::Update(0.016);
}
BENCHMARK(BM_UpdateWhileHeld);

void BM_RequestAdWhileHeld(benchmark::State& state)
{
    Held();
    for (auto _ : state)
        DrovelLib::RequestAd([](const std::shared_ptr<AdData>&, bool) {}, DrovelAdType::Web300x250);
}
BENCHMARK(BM_RequestAdWhileHeld)->Iterations(200);

void BM_ActivationWhileHeld(benchmark::State& state)
{
    Held();
    for (auto _ : state)
        DrovelLib::OnAppActivated();
}
BENCHMARK(BM_ActivationWhileHeld)->Iterations(200);

void BM_LogWhileHeld(benchmark::State& state)
{
    Held();
    for (auto _ : state)
        DrovelFileLogger::LogToConsoleAndFileAsync("bench", "a line of the promotion client's log", false);
}
BENCHMARK(BM_LogWhileHeld)->Iterations(200);

} // namespace
