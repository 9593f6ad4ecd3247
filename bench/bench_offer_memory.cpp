// Peak memory of the promotion client when one answer offers thousands of
// promotions, beside a normal answer of a handful, every offer sharing one
// 4.9 MB landscape image (the shape that took the game past 1.5 GB). Each run
// is a new process: the client started with the game's switches against a
// fake service in this process, until its work after the session start is
// done; its peak RSS (getrusage) is the figure. Run by hand:
//     build/release/bench/bench_offer_memory [promotions...] 2>client-log.txt
// (5 and 3000 by default; the client's log lines go to standard error).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%zu %ld\n", ready, usage.ru_maxrss);
    return settled ? 0 : 1;
}

struct Figure {
    size_t ready = 0;
    long peakKb = 0;
};

bool Measure(int promos, Figure& figure)
{
    testsupport::FakePromoService fake;
    testsupport::FakeImageHost images;
    auto offers = testsupport::FakePromoService::SamplePromos(images.Url(""), promos);
    // Every offer shares one large landscape image, served after the generated art.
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
    std::printf("%12s %8s %14s\n", "promotions", "ready", "peak RSS (MB)");
    for (int count : counts) {
        Figure figure;
        if (!Measure(count, figure)) {
            std::fprintf(stderr, "bench_offer_memory: the run with %d promotions failed\n", count);
            return 1;
        }
        std::printf("%12d %8zu %14.1f\n", count, figure.ready, static_cast<double>(figure.peakKb) / 1024.0);
    }
    return 0;
}
