// Sprite batch throughput at 1366x768: quads and glyphs per frame through the
// recorder and through the SDL software renderer (offscreen). The frame budget
// is one full-window background + 600 quads + 400 glyphs in at most 8 ms.
// BM_CutCopies: a partial frame at 1920x1080 whose redrawn area cuts 0 to 80
// small scaled pictures, which must not cost the background's stretched copy.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>

#include "framework/BMFont.h"
#include "framework/QuarloSpriteBatch.h"
#include "platform/audio/Audio.h"
#include "platform/drawing/ContentManager.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/graphics/SdlGraphicsDevice.h"

namespace {

constexpr int WIDTH = 1366;
constexpr int HEIGHT = 768;
constexpr int QUADS = 600;
constexpr int GLYPHS = 400;

enum class Backend { Recorder, Software };

// The device, the textures and a font for one back end.
struct Scene {
    explicit Scene(Backend backend)
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        if (backend == Backend::Recorder)
            device = std::make_unique<platform::RecordingGraphicsDevice>(WIDTH, HEIGHT);
        else
            device = std::make_unique<platform::SdlGraphicsDevice>(WIDTH, HEIGHT);
        recorder = dynamic_cast<platform::RecordingGraphicsDevice*>(device.get());
        std::vector<uint32_t> bg(size_t(WIDTH) * HEIGHT);
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x)
                bg[size_t(y) * WIDTH + size_t(x)] = platform::Color(x % 256, y % 256, 96, 255).PackedValue();
        background = device->CreateTexture(WIDTH, HEIGHT, bg, "background");
        std::vector<uint32_t> tile(32 * 64);
        for (size_t i = 0; i < tile.size(); ++i)
            tile[i] = platform::Color(240, 230, int(i % 200), 255).PackedValue();
        sprite = device->CreateTexture(32, 64, tile, "tile");
        content = std::make_unique<platform::ContentManager>(*device, audio, VELMORA_CONTENT_DIR);
        font =
            framework::BMFont::LoadFont(content->ReadAllText("fonts/segoeui22.fnt"), "fonts/segoeui22.fnt");
        font->SetFontTextures({content->LoadTexture("fonts/segoeui22")});
        batch = std::make_unique<framework::QuarloSpriteBatch>(*device);
    }

    // Turned tiles: 0 every fourth (as on the board), 1 none, 2 all.
    void Quads(int turned = 0)
    {
        for (int i = 0; i < QUADS; ++i) {
            platform::Vector2 pos{float((i * 37) % (WIDTH - 64)), float((i * 53) % (HEIGHT - 64))};
            const bool turn = turned == 2 || (turned == 0 && i % 4 == 0);
            float rotation = turn ? std::numbers::pi_v<float> / 2 : 0;
            batch->Draw(*sprite, pos, std::nullopt, platform::Color::White(), rotation, {16, 32},
                        platform::Vector2::One(), platform::None, 0);
        }
    }

    void Glyphs()
    {
        // 10 lines of 40 letters: 400 glyph quads.
        static const std::string LINE = "VelmoraDominoesMugginsBlockDrawScoreWins";
        for (int line = 0; line < GLYPHS / 40; ++line)
            batch->DrawString(*font, LINE, {40, 40.0f + float(line) * 30}, platform::Color::White());
    }

    template <class F> void Frame(F body)
    {
        if (recorder != nullptr)
            recorder->Reset();
        device->Clear(platform::Color::Black());
        batch->Begin();
        body();
        batch->End();
        device->Present(); // flushes the software renderer's queued commands
    }

    std::unique_ptr<platform::GraphicsDevice> device;
    platform::RecordingGraphicsDevice* recorder = nullptr;
    platform::AudioDevice audio{false};
    std::unique_ptr<platform::ContentManager> content;
    std::shared_ptr<platform::Texture2D> background;
    std::shared_ptr<platform::Texture2D> sprite;
    std::shared_ptr<framework::BMFont> font;
    std::unique_ptr<framework::QuarloSpriteBatch> batch;
};

void PerItem(benchmark::State& state, const char* name, int count)
{
    state.counters[name] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// Argument as for BM_Quads.
void BM_Frame(benchmark::State& state, Backend backend)
{
    Scene scene(backend);
    const int turned = static_cast<int>(state.range(0));
    for (auto _ : state) {
        scene.Frame([&] {
            scene.batch->Draw(*scene.background, platform::Vector2{}, platform::Color::White());
            scene.Quads(turned);
            scene.Glyphs();
        });
    }
}

// Argument 1: every quad axis-aligned; 0: every fourth a quarter turn; 2: all turned.
void BM_Quads(benchmark::State& state, Backend backend)
{
    Scene scene(backend);
    const int turned = static_cast<int>(state.range(0));
    for (auto _ : state)
        scene.Frame([&] { scene.Quads(turned); });
    PerItem(state, "s_per_quad", QUADS);
}

void BM_Glyphs(benchmark::State& state, Backend backend)
{
    Scene scene(backend);
    for (auto _ : state)
        scene.Frame([&] { scene.Glyphs(); });
    PerItem(state, "s_per_glyph", GLYPHS);
}

// A partial frame in a 1920x1080 window (the dummy driver's, on the software
// renderer as the game draws): a background drawn scaled over the window, a
// row of `range(0)` small scaled pictures (glyphs, each a part of its own of a
// sheet) across the top edge of a banner whose fade is all that changes, so
// the area redrawn cuts every one of them.
void BM_CutCopies(benchmark::State& state)
{
    constexpr int W = 1920, H = 1080, BANNER_X = 640, BANNER_Y = 900;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, W, H, SDL_WINDOW_HIDDEN);
    if (!window) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    auto device = std::make_unique<platform::SdlGraphicsDevice>(window);
    auto picture = [&](int w, int h) {
        std::vector<uint32_t> px(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[size_t(y) * size_t(w) + size_t(x)] =
                    platform::Color(x % 256, y % 256, 96, 255).PackedValue();
        return device->CreateTexture(w, h, px, "picture");
    };
    auto background = picture(1366, 768);
    auto sheet = picture(16 * 20, 5 * 24);
    auto banner = picture(640, 100);
    auto batch = std::make_unique<framework::QuarloSpriteBatch>(*device);
    const int glyphs = static_cast<int>(state.range(0));
    bool faded = false;
    auto frame = [&] {
        device->Clear(platform::Color::Black());
        batch->Begin();
        batch->Draw(*background, platform::Rectangle{0, 0, W, H}, std::nullopt, platform::Color::White());
        for (int i = 0; i < glyphs; ++i)
            batch->Draw(*sheet,
                        platform::Rectangle{BANNER_X + (i % 40) * 15, BANNER_Y - 10 + (i / 40) * 4, 14, 34},
                        platform::Rectangle{(i % 16) * 20, (i / 16) * 24, 20, 24}, platform::Color::White());
        batch->Draw(*banner, platform::Vector2(BANNER_X, BANNER_Y),
                    platform::Color::White() * (faded ? 0.5f : 0.6f));
        batch->End();
        device->Present();
        faded = !faded;
    };
    frame(); // whole
    frame(); // the first partial one
    for (auto _ : state)
        frame();
    batch.reset();
    background.reset(), sheet.reset(), banner.reset();
    device.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_CutCopies)->Arg(0)->Arg(24)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_Frame, Recorder, Backend::Recorder)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, Software, Backend::Software)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Quads, Recorder, Backend::Recorder)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Quads, Software, Backend::Software)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Glyphs, Recorder, Backend::Recorder)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Glyphs, Software, Backend::Software)->Unit(benchmark::kMicrosecond);

} // namespace
