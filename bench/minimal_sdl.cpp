// The floor the game's idle and start-up costs are measured against: an SDL
// window of a given size whose renderer (the one the game would take on this
// display, by the platform's own choice) clears and presents at the game's frame
// rate, doing nothing else.
//     minimal_sdl [--size WxH] [--seconds S] [--first-frame]
// --first-frame ends the process right after the first present (start-up runs);
// --seconds ends it after that long (0: until closed). Prints only the renderer
// taken (on stderr, as the game logs it).
#include <SDL.h>

#include <stdexcept>

#include "platform/graphics/SdlRendererChoice.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv)
{
    int width = 1366;
    int height = 768;
    double seconds = 0;
    bool firstFrameOnly = false;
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
        } else {
            std::fprintf(stderr, "usage: minimal_sdl [--size WxH] [--seconds S] [--first-frame]\n");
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
        SDL_RenderPresent(renderer);
        if (firstFrameOnly)
            _exit(0);
        if (seconds > 0 && Clock::now() - start >= std::chrono::duration<double>(seconds))
            break;
        due += period;
        std::this_thread::sleep_until(due);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
