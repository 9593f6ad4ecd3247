// Peak memory of the promotion client when one answer offers thousands of
// promotions, beside a normal answer of a handful, every offer sharing one
// 4.9 MB landscape image (the shape that took the game past 1.5 GB); then of
// answers just within the 4 MiB answer cap whose shape is many lines (bare
// line breaks, a million short lines), and of a session answer whose
// mediation configuration holds 60,000 empty providers, beside the normal start. Each run
// is a new process: the client started with the game's switches against a
// fake service in this process, until its work after the session start is
// done; its peak RSS since its start (VmHWM) is the figure. Run by hand:
//     build/release/bench/bench_offer_memory [promotions...] 2>client-log.txt
// (5 and 3000 by default, then the answer shapes; the client's log lines go
// to standard error).
#include "PeakMemory.h"
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchClient.h"
#include "game/ui/VelmoraGame.h"
#include "promo/DrovelPromoLib.h"
#include "promo/DrovelTasks.h"
#include "harness/FakeImageHost.h"
#include "harness/FakePromoService.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The child: the client alone, so the fake's own buffers do not count.
int RunClient(const std::string& base)
{
    std::string folder = (std::filesystem::temp_directory_path() / "velmora-offer-memory-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return 1;
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    benchclient::PrepareClient(base)
        .SetLoadAdsBanner()
        .SetLoadAdsPromoGrid()
        .SetLoadAdsPopup()
        .SetSupportedOrientations(game::ui::VelmoraGame::SupportedOrientations)
        .FinishInitialization();
    const bool settled = promo::DrovelTasks::WaitForIdle(300s);
    const size_t ready = promo::DrovelPromoLib::GetReadyPromoResults().size();
    promo::DrovelTasks::Shutdown();
    std::filesystem::remove_all(folder);
    std::printf("%zu %ld\n", ready, PeakKiBSinceExec());
    return settled ? 0 : 1;
}

struct Figure {
    size_t ready = 0;
    long peakKb = 0;
};

using Fakes = std::pair<testsupport::FakePromoService&, testsupport::FakeImageHost&>;

// Offers sharing one large landscape image, served after the generated art.
void ServePromotions(Fakes fakes, int promos)
{
    auto& [fake, images] = fakes;
    auto offers = testsupport::FakePromoService::SamplePromos(images.Url(""), promos);
    for (auto& offer : offers)
        offer.LandscapeUrl = images.Url("/img/shared_landscape.png");
    for (auto& [path, body] : testsupport::FakePromoService::SampleImages(
             offers, testsupport::FakePromoService::SamplePopup(images.Url("")))) {
        testsupport::FakeImageHost::Resource r;
        r.Body = body;
        images.Serve(path, r);
    }
    testsupport::FakeImageHost::Resource big;
    big.Body = std::string(4'900'000, 's');
    images.Serve("/img/shared_landscape.png", big);
    fake.SetDefault(testsupport::FakePromoService::PROMO, testsupport::FakePromoService::PromoAnswer(offers));
}

// Just under the client's 4 MiB answer cap.
constexpr size_t ANSWER_BYTES = 4 * 1024 * 1024 - 64;

// The answer of `path`: its usual first lines, then `filler` to the cap.
testsupport::FakeAnswer Filled(const char* path, const std::string& filler)
{
    testsupport::FakeAnswer answer;
    if (std::string(path) == testsupport::FakePromoService::SESSION)
        answer = testsupport::FakePromoService::DefaultSession();
    else
        answer.Lines = {"result:ok"};
    size_t used = 0;
    for (const auto& line : answer.Lines)
        used += line.size() + answer.LineEnd.size();
    std::string text;
    while (used + text.size() + filler.size() + answer.LineEnd.size() <= ANSWER_BYTES)
        text += filler;
    answer.Lines.push_back(text);
    return answer;
}

bool Measure(const std::function<void(Fakes)>& serve, Figure& figure)
{
    testsupport::FakePromoService fake;
    testsupport::FakeImageHost images;
    serve({fake, images});

    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = "/proc/self/exe", mode = "--client", base = fake.BaseUrl();
    char* argv[] = {self.data(), mode.data(), base.data(), nullptr};
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; started && (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    return std::sscanf(text.c_str(), "%zu %ld", &figure.ready, &figure.peakKb) == 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--client")
        return RunClient(argv[2]);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {5, 3000};
    std::printf("%-34s %8s %14s\n", "run", "ready", "peak RSS (MB)");
    auto report = [](const std::string& name, const std::function<void(Fakes)>& serve) {
        Figure figure;
        if (!Measure(serve, figure)) {
            std::fprintf(stderr, "bench_offer_memory: the run \"%s\" failed\n", name.c_str());
            return false;
        }
        std::printf("%-34s %8zu %14.1f\n", name.c_str(), figure.ready,
                    static_cast<double>(figure.peakKb) / 1024.0);
        return true;
    };
    for (int count : counts) {
        if (!report(std::to_string(count) + " promotions", [count](Fakes f) { ServePromotions(f, count); }))
            return 1;
    }
    if (!report("normal start", [](Fakes) {}))
        return 1;
    // A small answer whose configuration of empty providers the cache writes
    // out hundreds of times larger.
    if (!report("/session with 60,000 providers", [](Fakes f) {
            std::string providers = "{}";
            for (int i = 1; i < 60'000; ++i)
                providers += ",{}";
            auto answer = testsupport::FakePromoService::DefaultSession();
            for (auto& line : answer.Lines)
                if (line.starts_with("mediation:"))
                    line = "mediation:" + testsupport::FakePromoService::Base64(
                                              R"({"adGroupsByAdType":{"BannerAd":{"groups":[{"weight":1,)"
                                              R"("providersByPriority":[)" +
                                              providers + "]}]}}}");
            f.first.SetDefault(testsupport::FakePromoService::SESSION, answer);
        }))
        return 1;
    using testsupport::FakePromoService;
    for (const char* path : {FakePromoService::SESSION, FakePromoService::PROMO, FakePromoService::POPUP}) {
        for (const auto& [shape, filler] :
             {std::pair<const char*, const char*>{"line breaks", "\n"}, {"short lines", "x:1\n"}}) {
            const std::string name = std::string(path) + " answer of " + shape;
            if (!report(name, [path, filler](Fakes f) { f.first.SetDefault(path, Filled(path, filler)); }))
                return 1;
        }
    }
    return 0;
}
