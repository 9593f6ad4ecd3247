// ReportImpression while an upload is held by a slow server, beside the same
// call with nothing in flight. The upload runs outside the records' lock, so
// recording must stay cheap while it waits.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "BenchClient.h"
#include "platform/system/WallClock.h"
#include "promo/DrovelImpressionReporting.h"
#include "promo/DrovelLib.h"

namespace {

using namespace std::chrono_literals;
using promo::DrovelImpressionReporting;

// Loopback server that answers session requests at once but parks the log upload, so that
// ReportImpression can be timed while a request is pending. The upload handler and the benchmark
// share lock and changed: the handler announces uploadArrived, then waits for release, which the
// destructor sets.
struct HeldService {
    httplib::Server server;
    std::thread serving;
    int port = 0;
    std::mutex lock;
    std::condition_variable changed;
    bool uploadArrived = false;
    bool release = false;

    HeldService()
    {
        auto session = [](const httplib::Request&, httplib::Response& res) {
            res.set_content("result:ok\nsession:4711\nrefresh:45\nmediationlog:1\n", "text/plain");
        };
        server.Get("/session", session);
        server.Post("/session", session);
        server.Post("/mediation/v1/log", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock guard(lock);
            uploadArrived = true;
            changed.notify_all();
            // Waiting gives up the mutex, so the benchmark can lock it and see uploadArrived while
            // the request is still held. Without a release the hold ends after 120 s.
            changed.wait_for(guard, 120s, [this] { return release; });
            res.set_content("", "text/plain");
        });
        // Bound before the thread starts, so port is set once the constructor returns and the
        // client's URL can be built from it.
        port = server.bind_to_any_port("127.0.0.1");
        serving = std::thread([this] { server.listen_after_bind(); });
    }
    ~HeldService()
    {
        {
            std::lock_guard guard(lock);
            // Must come before the join below, or a parked handler could delay shutdown until its
            // 120 s run out.
            release = true;
        }
        changed.notify_all();
        server.stop();
        serving.join();
    }
};

// Read by the captureless clock callback, which can only reach a variable of static storage.
std::atomic<long long> clockSeconds{1'800'000'000};

void StartClient(const std::string& base)
{
    const auto dir = std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid()));
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    platform::WallClock::SetForTesting(
        [] { return std::chrono::system_clock::time_point(std::chrono::seconds(clockSeconds.load())); });
    benchclient::PrepareClient(base).SetLoadAdsBanner().SetSupportedOrientations(3).FinishInitialization();
    // Giving up after 20 s is not reported here; the caller's check of bLogBannerAdImpressions has
    // to catch it.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!promo::DrovelLib::IsSessionReady() && std::chrono::steady_clock::now() < end) {
        promo::DrovelLib::Update(0.016);
        std::this_thread::sleep_for(2ms);
    }
}

const DrovelImpressionReporting::ImpressionInfo RECORD(DrovelImpressionReporting::Provider::Korvane, true,
                                                       false, false, false);

void BM_ReportImpression_Idle(benchmark::State& state)
{
    DrovelImpressionReporting::ResetForTesting();
    for (auto _ : state)
        DrovelImpressionReporting::ReportImpression(RECORD);
}

void BM_ReportImpression_DuringHeldUpload(benchmark::State& state)
{
    // Static, so the repetitions share one server and one client set-up.
    static HeldService service;
    static bool started = false;
    if (!started) {
        StartClient("http://127.0.0.1:" + std::to_string(service.port));
        started = true;
    }
    if (!promo::DrovelLib::bLogBannerAdImpressions()) {
        state.SkipWithError("the session did not switch the upload on");
        return;
    }
    // Reported before the clock jumps by 11 * 60 = 660 s, so the two records lie on either side of
    // the jump.
    DrovelImpressionReporting::ReportImpression(RECORD);
    clockSeconds += 11 * 60; // the next record's check sends, and the service holds it
    DrovelImpressionReporting::ReportImpression(RECORD);
    {
        std::unique_lock guard(service.lock);
        if (!service.changed.wait_for(guard, 20s, [] { return service.uploadArrived; })) {
            state.SkipWithError("no upload arrived");
            return;
        }
    }
    for (auto _ : state)
        DrovelImpressionReporting::ReportImpression(RECORD);
    std::lock_guard guard(service.lock);
    state.counters["upload_held"] = service.release ? 0 : 1;
}

} // namespace

// Registered first so that, in the default order, the idle case runs before StartClient has set up
// a client or an upload is held.
BENCHMARK(BM_ReportImpression_Idle)->Iterations(100000)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReportImpression_DuringHeldUpload)
    ->Iterations(100000)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
