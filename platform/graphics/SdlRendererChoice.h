#pragma once
#include <functional>
#include <optional>
#include <string>

#include <SDL_render.h>

namespace platform {

// How a window's renderer is made and judged; tests put fakes in their places.
struct SdlRendererFactory {
    // As SDL_CreateRenderer (that when empty).
    std::function<SDL_Renderer*(SDL_Window* window, int driverIndex, Uint32 flags)> Create;
    // The driver a made renderer is (SDL_GetRendererInfo's name when empty).
    std::function<std::string(SDL_Renderer* renderer)> DriverName;
    // True for a GL that rasterises on the CPU (asks the GL when empty).
    std::function<bool(SDL_Renderer* renderer)> DrawsOnTheCpu;
    // True when the window's display can have no GL but one that draws on the
    // CPU, known without making one (asks the X server when empty; false
    // where that is not known).
    std::function<bool(SDL_Window* window)> OnlyCpuGl;
};

// The window's renderer, logged: the driver SDL_RENDER_DRIVER names, as named
// and with vsync; otherwise, or when that cannot be made (SDL then makes
// another driver, or none), an accelerated one with vsync, unless its GL draws
// on the CPU, or the display can have no other: then SDL's software renderer
// on the window's own pixels, or the accelerated one again where the video
// back end has none. Throws std::runtime_error when none can be made.
SDL_Renderer* CreateWindowRenderer(SDL_Window* window, const SdlRendererFactory& factory);

// The hints every renderer of the device is made under.
void SetRenderHints();

// True for an OpenGL renderer whose GL draws on the CPU (Mesa's llvmpipe).
bool RasterisesOnTheCpu(SDL_Renderer* renderer);

// The renderer's name and flags, for the log.
std::string RendererSummary(SDL_Renderer* renderer);

// A hint set to another value, over the environment's too, until this goes.
class HintSetAside {
public:
    HintSetAside(const char* name, const char* value);
    ~HintSetAside();
    HintSetAside(const HintSetAside&) = delete;
    HintSetAside& operator=(const HintSetAside&) = delete;

private:
    std::optional<std::string> Current() const;

    const char* name;
    std::optional<std::string> saved;
};

} // namespace platform
