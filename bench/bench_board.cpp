// The board screen late in a round, update plus draw of one frame at 1366x768 on the SDL
// software renderer (offscreen): at least 20 tiles on the table, a quarter or more of
// them lying across, the human dragging a tile over its highlighted ends.
// Target: p95 at most 8 ms per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "BoardHost.h"
#include "LateBoard.h"
#include "framework/services/PlatformHelper.h"
#include "platform/GameHost.h"

namespace {

// Answers the board's few questions; nothing else is used.
class BenchPlatformHelper : public framework::services::PlatformHelper {
public:
    void Initialize(framework::QuarloGame&) override {}
    void LoadPlatformSpecificAssetsAsync(std::function<void()> done) override
    {
        if (done)
            done();
    }
    void LoadPlatformSpecificAssets() override {}
    std::string GetResourceString(const std::string& id) override { return strings.Get(id); }
    std::shared_ptr<platform::Texture2D> LoadTexture(const std::string&) override { return nullptr; }
    std::unique_ptr<std::istream> OpenResolvedResourceStream(const std::string&) override { return nullptr; }
    void DispatchOnUIThread(std::function<void()>) override {}
    std::shared_ptr<framework::InputDialog> CreateInputDialog() override { return nullptr; }
    void InstructionsVisible(std::function<void(bool)>) override {}
    void ShowInstructions(double, double, double, double, framework::services::AdditionalJSInject) override {}
    void OpenPrivacySettings() override {}
    void HideInstructions() override {}
    std::string GetVersionString() override { return "Velmora|bench"; }
    std::string GetVersion() override { return "bench"; }
    void LaunchUri(const std::string&) override {}
    void ShowInStore() override {}
    void Review() override {}
    std::string RootDirectory() override { return "Content"; }
    platform::OverlayCanvas* GetSwapChainPanel() override { return nullptr; }
    bool CheckIfAppIsInstalledAndroid(const std::string&) override { return false; }

private:
    boardhost::EnglishStrings strings{VELMORA_CONTENT_DIR};
};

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
