// The main menu against the cross-promotion carousel open over it on five
// promotions: update plus draw of one frame at 1366x768 on the SDL software
// renderer (offscreen), the real game against the tests' fake service on
// loopback (its images from a second loopback host). Also times the frame in
// which a click on the grid button opens the carousel, and every frame until
// its images are in: the images decode on the worker pool, so no frame waits
// for a download or a decode.
// Target: the open carousel's p95 at most 8 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "BenchPlatformHelper.h"
#include "harness/BoardHost.h"
#include "harness/SampleInput.h"
#include "game/ui/MainMenu.h"
#include "game/ui/VelmoraGame.h"
#include "platform/host/GameHost.h"
#include "platform/host/UiDispatcher.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelLib.h"
#include "promo/DrovelPromoLib.h"
#include "promo/DrovelTasks.h"
#include "harness/FakeImageHost.h"
#include "harness/FakePromoService.h"
#include "promo/ads/AdCrossPromoDialogUI.h"
#include "promo/ads/GridButtonWidget.h"

namespace {

using namespace std::chrono_literals;
using game::ui::VelmoraGame;
using testsupport::FakeImageHost;
using testsupport::FakePromoService;

constexpr int PROMOS = 5;

using boardhost::BenchPlatformHelper;

struct Times {
    std::vector<double> ms;
    void Add(double v) { ms.push_back(v); }
    double At(double q)
    {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[std::min(ms.size() - 1, size_t(double(ms.size()) * q))];
    }
};

// The game on its menu with the offers in, shared by every benchmark (the
// promotion client's state is process-wide).
class Stage {
public:
    Stage()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        char pattern[] = "/tmp/velmora-bench-carousel-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        folder = pattern;
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);

        auto promos = FakePromoService::SamplePromos(images.Url(""), PROMOS);
        for (const auto& [path, body] : FakePromoService::SampleImages(promos, FakePromoService::SamplePopup(images.Url("")))) {
            FakeImageHost::Resource r;
            r.Body = body;
            images.Serve(path, r);
        }
        fake.SetDefault(FakePromoService::PROMO, FakePromoService::PromoAnswer(promos));
        VelmoraGame::ResetPromotionStateForTesting();
        VelmoraGame::DROVEL_APP_KEY = "ABCDEFGHIJ0123456789abcdefghij01";
        promo::DrovelLib::Options o;
        o.ProductionBase = fake.BaseUrl();
        promo::DrovelLib::ResetForTesting(o);

        framework::QuarloGame::PlatformHelper = &helper;
        host = std::make_unique<platform::HeadlessGameHost>(1366, 768, false, VELMORA_CONTENT_DIR);
        game = std::make_unique<VelmoraGame>(host->Services());
        host->Start(*game);
        // Set-up is not measured: the menu, the offers' requests and downloads
        // done, the grid image on the button.
        Ready = FramesUntil([&] { return OnMenu(); }) && fake.WaitForRequests(FakePromoService::POPUP, 1, 60s) &&
                promo::DrovelTasks::WaitForIdle(60s) &&
                promo::DrovelPromoLib::GetReadyPromoResults().size() == size_t(PROMOS) &&
                FramesUntil([&] { return Menu().GridButton().GridTexture() != nullptr; });
    }
    ~Stage()
    {
        game.reset();
        host.reset();
        framework::QuarloGame::PlatformHelper = nullptr;
        fake.Stop();
        images.Stop();
        promo::DrovelTasks::WaitForIdle(20s);
        VelmoraGame::ResetPromotionStateForTesting();
        promo::DrovelPromoLib::ResetForTesting();
        if (!folder.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }

    game::ui::MainMenu& Menu() { return *game->Menu(); }
    promo::ads::AdCrossPromoDialogUI& Carousel() { return Menu().CrossPromoDialog(); }
    bool OnMenu()
    {
        return !game->IsTransitioning && game->TransitionSource == "mainMenu" && Menu().Enabled() &&
               !Menu().ActiveChild;
    }

    // One frame, timed in milliseconds.
    double Frame(const platform::InputSnapshot& input = {})
    {
        const auto start = std::chrono::steady_clock::now();
        host->RunFrame(platform::TimeSpan::FromMilliseconds(16), input);
        platform::UiDispatcher::Main().Drain();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    // Frames until done, waiting for the workers in real time with a generous
    // deadline; each frame's time goes to `times` when given.
    bool FramesUntil(const std::function<bool()>& done, Times* times = nullptr)
    {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            const double ms = Frame();
            if (times)
                times->Add(ms);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    platform::InputSnapshot MouseOnGrid(bool down)
    {
        const auto at = sample::ToWindow(Menu(), Menu().GridButtonPosition());
        return sample::MouseAt(at.X, at.Y, down);
    }
    // Press on the grid button, then the timed release that opens the carousel.
    double ClickGrid()
    {
        Frame(MouseOnGrid(true));
        return Frame(MouseOnGrid(false));
    }
    bool CloseCarousel()
    {
        Frame(sample::KeysDown({platform::Keys::Escape}));
        Frame();
        return FramesUntil([&] { return OnMenu(); });
    }
    bool OpenAndSettle()
    {
        if (!OnMenu())
            return false;
        ClickGrid();
        auto& c = Carousel();
        return c.Visible() && FramesUntil([&] {
                   return c.IsSetUp() && c.GetTransitionMode() == framework::TransitionMode::FadedIn &&
                          c.Tracker().CurrentAnimationXPosition == c.Tracker().TargetXPosition();
               });
    }

    bool Ready = false;

private:
    std::filesystem::path folder;
    FakePromoService fake;
    FakeImageHost images;
    BenchPlatformHelper helper;
    std::unique_ptr<platform::HeadlessGameHost> host;
    std::unique_ptr<VelmoraGame> game;
};

std::unique_ptr<Stage> stage;

Stage* TheStage(benchmark::State& state)
{
    if (!stage)
        stage = std::make_unique<Stage>();
    if (!stage->Ready)
        state.SkipWithError("the menu with five offers never came up");
    return stage->Ready ? stage.get() : nullptr;
}

void Report(benchmark::State& state, Times& t, const char* name)
{
    state.counters[std::string(name) + "_median_ms"] = t.At(0.5);
    state.counters[std::string(name) + "_p95_ms"] = t.At(0.95);
    state.counters[std::string(name) + "_max_ms"] = t.At(1.0);
}

// The main menu at rest with the grid button showing its offer.
void BM_MenuFrame(benchmark::State& state)
{
    Stage* s = TheStage(state);
    if (!s)
        return;
    if (s->Carousel().Visible())
        s->CloseCarousel();
    Times t;
    for (auto _ : state)
        t.Add(s->Frame());
    Report(state, t, "frame");
}

// The open carousel: arg 0 at rest, arg 1 turning (a Right or Left key press
// every 8 frames, four one way, then four back).
void BM_CarouselFrame(benchmark::State& state)
{
    Stage* s = TheStage(state);
    if (!s)
        return;
    if (!s->Carousel().Visible() && !s->OpenAndSettle()) {
        state.SkipWithError("the carousel did not open");
        return;
    }
    const bool turning = state.range(0) != 0;
    Times t;
    int frame = 0;
    for (auto _ : state) {
        platform::InputSnapshot input;
        if (turning && frame % 8 == 0)
            input = sample::KeysDown({(frame / 32) % 2 == 0 ? platform::Keys::Right : platform::Keys::Left});
        t.Add(s->Frame(input));
        ++frame;
    }
    Report(state, t, "frame");
    state.counters["promos_shown"] = double(s->Carousel().ActiveLoadedPromos().size());
    s->CloseCarousel();
}

// The frame in which the grid button's click opens the carousel, then every
// frame until its five images are decoded and on screen; one open per iteration.
void BM_OpenCarousel(benchmark::State& state)
{
    Stage* s = TheStage(state);
    if (!s)
        return;
    Times open, untilSetUp;
    std::vector<double> framesToSetUp;
    for (auto _ : state) {
        if (!s->OnMenu() && !s->CloseCarousel()) {
            state.SkipWithError("the menu did not come back");
            return;
        }
        s->Frame(); // the button is clickable after a draw without a dialog
        open.Add(s->ClickGrid());
        const size_t before = untilSetUp.ms.size();
        if (!s->Carousel().Visible() || !s->FramesUntil([&] { return s->Carousel().IsSetUp(); }, &untilSetUp)) {
            state.SkipWithError("the carousel did not open");
            return;
        }
        framesToSetUp.push_back(double(untilSetUp.ms.size() - before));
        state.PauseTiming();
        s->CloseCarousel();
        state.ResumeTiming();
    }
    Report(state, open, "open_frame");
    Report(state, untilSetUp, "decoding_frames");
    std::sort(framesToSetUp.begin(), framesToSetUp.end());
    state.counters["frames_to_set_up_median"] = framesToSetUp[framesToSetUp.size() / 2];
}

BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK(BM_CarouselFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK(BM_OpenCarousel)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stage.reset();
    return 0;
}
