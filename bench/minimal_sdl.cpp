// The floor the game's idle and start-up costs are measured against: an SDL
// window of a given size whose renderer (the one the game would take on this
// display, by the platform's own choice) clears and presents at the game's frame
// rate, doing nothing else.
//     minimal_sdl [--size WxH] [--seconds S] [--first-frame] [--streaming] [--peak FILE]
// --first-frame ends the process right after the first present (start-up runs);
// --seconds ends it after that long (0: until closed). --streaming draws one
// streaming texture of the window's size each frame, its pixels written anew, as
// a bare SDL game draws its picture. --peak writes, at the end, the process's
// peak memory since its start (VmHWM, in KiB) and the window's size to FILE.
// Prints only the renderer taken (on stderr, as the game logs it).
#include "PeakMemory.h"
#include <SDL.h>

#include <stdexcept>

#include "platform/graphics/SdlRendererChoice.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

} // namespace

int main(int argc, char** argv)
{
    int width = 1366;
    int height = 768;
    double seconds = 0;
    bool firstFrameOnly = false;
    bool streaming = false;
    const char* peakFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
                std::fprintf(stderr, "minimal_sdl: --size wants WxH\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--first-frame") == 0) {
            firstFrameOnly = true;
        } else if (std::strcmp(argv[i], "--streaming") == 0) {
            streaming = true;
        } else if (std::strcmp(argv[i], "--peak") == 0 && i + 1 < argc) {
            peakFile = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: minimal_sdl [--size WxH] [--seconds S] [--first-frame] [--streaming] "
                         "[--peak FILE]\n");
            return 2;
        }
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                          height, SDL_WINDOW_RESIZABLE);
    if (!window) {
        std::fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
        return 1;
    }
    platform::SetRenderHints();
    SDL_Renderer* renderer = nullptr;
    try {
        renderer = platform::CreateWindowRenderer(window, {});
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "minimal_sdl: %s\n", e.what());
        return 1;
    }
    // Made again at the window's size whenever that changes (a window manager fits it).
    SDL_Texture* picture = nullptr;
    int pictureWidth = 0, pictureHeight = 0;
    uint8_t shade = 0;
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(16'667); // the game's variable-step pace
    const auto start = Clock::now();
    auto due = start;
    bool running = true;
    while (running) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT)
                running = false;
        }
        SDL_SetRenderDrawColor(renderer, 29, 42, 101, 255);
        SDL_RenderClear(renderer);
        if (streaming) {
            int w = 0, h = 0;
            SDL_GetRendererOutputSize(renderer, &w, &h);
            if (!picture || w != pictureWidth || h != pictureHeight) {
                if (picture)
                    SDL_DestroyTexture(picture);
                picture =
                    SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
                pictureWidth = w;
                pictureHeight = h;
            }
            void* pixels = nullptr;
            int pitch = 0;
            if (picture && SDL_LockTexture(picture, nullptr, &pixels, &pitch) == 0) {
                for (int y = 0; y < h; ++y)
                    std::memset(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch, shade++,
                                size_t(w) * 4);
                SDL_UnlockTexture(picture);
                SDL_RenderCopy(renderer, picture, nullptr, nullptr);
            }
        }
        SDL_RenderPresent(renderer);
        if (firstFrameOnly)
            _exit(0);
        if (seconds > 0 && Clock::now() - start >= std::chrono::duration<double>(seconds))
            break;
        due += period;
        std::this_thread::sleep_until(due);
    }
    if (peakFile) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (std::FILE* out = std::fopen(peakFile, "w")) {
            std::fprintf(out, "%ld %d %d\n", PeakKiBSinceExec(), w, h);
            std::fclose(out);
        }
    }
    if (picture)
        SDL_DestroyTexture(picture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
