// The board screen with the in-house banner cross-fading over it, against the
// same board without a banner: update plus draw of one frame at 1366x768 on
// the SDL software renderer (offscreen). The banner is the banner control's
// two image layers (a 300x500 two-frame image, each layer clipped to one
// frame) with both opacities between 0 and 1 in every frame.
// Target: p95 with the banner at most 1.3 times p95 without it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "BenchPlatformHelper.h"
#include "harness/BoardHost.h"
#include "harness/LateBoard.h"
#include "platform/host/GameHost.h"
#include "platform/controls/OverlayCanvas.h"

namespace {

using boardhost::BenchPlatformHelper;

std::shared_ptr<platform::Texture2D> TwoFrameImage(platform::GraphicsDevice& device)
{
    const int w = 300, h = 500;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] =
                (y < 250 ? platform::Color(214, 92 + (x + y) % 60, 36, 255)
                         : platform::Color(24, 110, 150 + (x * y) % 80, 255))
                    .PackedValue();
    return device.CreateTexture(w, h, px, "bench/banner");
}

void BM_BoardFrame(benchmark::State& state)
{
    const bool withBanner = state.range(0) != 0;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    BenchPlatformHelper helper;
    framework::QuarloGame::PlatformHelper = &helper;
    game::model::GameSettings settings;
    settings.GameType = game::model::VelmoraGameType::Muggins;
    settings.PlayerCount = 2;
    platform::HeadlessGameHost host(1366, 768, false, VELMORA_CONTENT_DIR);
    platform::OverlayCanvas canvas(host.Graphics());
    boardhost::BoardHostGame game(host.Services(), settings, 5);
    game.Overlay = &canvas;
    host.Start(game);
    const auto frameTime = platform::TimeSpan::FromMilliseconds(16);
    for (int i = 0; i < 300 && !framework::AssetHelper::Loaded(); ++i)
        host.RunFrame(frameTime, {});
    game.ShowNewGame([&] { host.RunFrame(frameTime, {}); });
    lateboard::ApplyTo(game.Board, lateboard::Build(4, true, 21));

    std::shared_ptr<platform::OverlayImage> top, bottom;
    auto story = std::make_shared<platform::OverlayStoryboard>();
    if (withBanner) {
        auto texture = TwoFrameImage(host.Graphics());
        top = std::make_shared<platform::OverlayImage>();
        bottom = std::make_shared<platform::OverlayImage>();
        for (auto& layer : {bottom, top}) {
            layer->Texture = texture;
            layer->Position = {0, 250};
            canvas.Add(layer);
        }
        top->SourceClip = platform::Rectangle{0, 0, 300, 250};
        bottom->SourceClip = platform::Rectangle{0, 250, 300, 250};
        bottom->RenderTranslate = {0, -250};
        // A fade long enough that every measured frame blends both layers.
        const auto fade = platform::TimeSpan::FromSeconds(1000);
        story->Children = {{top, 1.0f, 0.0f, platform::TimeSpan::Zero(), fade},
                           {bottom, 0.0f, 1.0f, platform::TimeSpan::Zero(), fade}};
        story->Begin(canvas);
        host.RunFrame(frameTime, {});
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        host.RunFrame(frameTime, {});
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    if (withBanner)
        state.counters["fading"] = top->Opacity > 0 && top->Opacity < 1 && bottom->Opacity > 0 && bottom->Opacity < 1;
    canvas.Remove(top.get());
    canvas.Remove(bottom.get());
    game.Overlay = nullptr;
    framework::QuarloGame::PlatformHelper = nullptr;
}

// Arg 0: the board alone; arg 1: with the fading banner. Run side by side.
BENCHMARK(BM_BoardFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(600);

} // namespace
