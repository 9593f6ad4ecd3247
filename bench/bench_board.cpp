// The board screen late in a round, update plus draw of one frame at 1366x768 on the SDL
// software renderer (offscreen): at least 20 tiles on the table, a quarter or more of
// them lying across, the human dragging a tile over its highlighted ends.
// Target: p95 at most 8 ms per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "BenchPlatformHelper.h"
#include "harness/BoardHost.h"
#include "harness/LateBoard.h"
#include "platform/host/GameHost.h"

namespace {

using boardhost::BenchPlatformHelper;

platform::InputSnapshot MouseAt(platform::Vector2 at, bool down)
{
    platform::InputSnapshot input;
    input.Mouse.X = static_cast<int>(at.X);
    input.Mouse.Y = static_cast<int>(at.Y);
    input.Mouse.LeftButton = down ? platform::ButtonState::Pressed : platform::ButtonState::Released;
    return input;
}

void BM_BoardLateRound(benchmark::State& state)
{
    using namespace game::model;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    BenchPlatformHelper helper;
    framework::QuarloGame::PlatformHelper = &helper;
    GameSettings settings;
    settings.GameType = VelmoraGameType::Muggins;
    settings.PlayerCount = 2;
    platform::HeadlessGameHost host(1366, 768, false, VELMORA_CONTENT_DIR);
    boardhost::BoardHostGame game(host.Services(), settings, 5);
    host.Start(game);
    const auto frameTime = platform::TimeSpan::FromMilliseconds(16);
    for (int i = 0; i < 300 && !framework::AssetHelper::Loaded(); ++i)
        host.RunFrame(frameTime, {});
    game.ShowNewGame([&] { host.RunFrame(frameTime, {}); });

    // The late board of the golden image.
    auto& m = game.Board;
    lateboard::ApplyTo(m, lateboard::Build(4, true, 21));
    state.counters["tiles"] = lateboard::LaidTiles(*m.gameBoard);
    state.counters["turned"] = lateboard::TurnedTiles(*m.gameBoard);
    if (m.availableHumanPlayerTiles.empty()) {
        state.SkipWithError("no playable tile to drag");
        return;
    }

    // Pick up the first playable tile and sway it over the table.
    const platform::Vector2 from(m.HandStartPosition().X + 55 * m.availableHumanPlayerTiles.front(), 708);
    host.RunFrame(frameTime, MouseAt(from, true));
    std::vector<double> ms;
    int frame = 0;
    for (auto _ : state) {
        const float swing = static_cast<float>(frame++ % 60) / 60.0f;
        const platform::Vector2 at(400 + 600 * swing, 250 + 100 * swing);
        const auto start = std::chrono::steady_clock::now();
        host.RunFrame(frameTime, MouseAt(at, true));
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    state.counters["dragging"] = m.draggingTile.has_value();
    framework::QuarloGame::PlatformHelper = nullptr;
}

BENCHMARK(BM_BoardLateRound)->Unit(benchmark::kMillisecond)->Iterations(600);

} // namespace
