#include "platform/graphics/SdlRendererChoice.h"

#include <SDL.h>

#include <cstdio>
#include <stdexcept>

#include "platform/system/Log.h"
#include "platform/host/X11Window.h"

namespace platform {

HintSetAside::HintSetAside(const char* name, const char* value) : name(name)
{
    if (const char* old = SDL_GetHint(name))
        saved = old;
    SDL_SetHintWithPriority(name, value, SDL_HINT_OVERRIDE);
}

HintSetAside::~HintSetAside()
{
    SDL_ResetHint(name); // back to the environment's value
    if (Current() == saved)
        return;
    const char* value = saved ? saved->c_str() : nullptr;
    if (!SDL_SetHint(name, value)) // a value that overrode the environment's
        SDL_SetHintWithPriority(name, value, SDL_HINT_OVERRIDE);
}

std::optional<std::string> HintSetAside::Current() const
{
    const char* value = SDL_GetHint(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// An OpenGL renderer whose GL draws on the CPU (Mesa's llvmpipe under Xvfb
// or in a virtual machine): it redraws and sends the whole window at every
// present, where SDL's own software renderer sends only what changed.
bool RasterisesOnTheCpu(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || !SDL_GL_GetCurrentContext())
        return false;
    const std::string driver = info.name;
    if (driver != "opengl" && driver != "opengles2" && driver != "opengles")
        return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int GL_RENDERER_NAME = 0x1F01;
    const unsigned char* name = getString ? getString(GL_RENDERER_NAME) : nullptr;
    if (!name)
        return false;
    const std::string text(reinterpret_cast<const char*>(name));
    for (const char* cpu : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (text.find(cpu) != std::string::npos)
            return true;
    return false;
}

std::string RendererSummary(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0)
        return "unknown";
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(info.flags));
    return std::string(info.name ? info.name : "unnamed") + " (flags " + flags + ")";
}

namespace {

std::string DriverNameOf(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    return SDL_GetRendererInfo(renderer, &info) == 0 && info.name ? info.name : "";
}

// A display whose X server offers no GL direct rendering: Mesa draws its GL
// on the CPU there, and finding that out by making a GL renderer costs a
// start some 200 ms (a window made anew, a GL and its rasteriser threads).
bool DisplayHasOnlyCpuGl(SDL_Window* window)
{
    return X11OffersDirectRendering(window) == false;
}

} // namespace

// The driver the player names is taken as named (SDL looks at the hint before
// the flags); a name SDL cannot make it answers with another driver, which is
// judged as if nothing had been named. Otherwise an accelerated renderer,
// unless its GL draws on the CPU, or the display can have no other: then
// SDL's software renderer on the window's own pixels, which the partial
// redraw updates only where a frame changed, and the accelerated one again
// where the video back end has no window pixels to give.
SDL_Renderer* CreateWindowRenderer(SDL_Window* window, const SdlRendererFactory& factory)
{
    constexpr Uint32 ACCELERATED = SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC;
    const auto make = factory.Create ? factory.Create : decltype(factory.Create)(SDL_CreateRenderer);
    const auto driverName =
        factory.DriverName ? factory.DriverName : decltype(factory.DriverName)(DriverNameOf);
    const auto onTheCpu =
        factory.DrawsOnTheCpu ? factory.DrawsOnTheCpu : decltype(factory.DrawsOnTheCpu)(RasterisesOnTheCpu);
    const auto onlyCpuGl =
        factory.OnlyCpuGl ? factory.OnlyCpuGl : decltype(factory.OnlyCpuGl)(DisplayHasOnlyCpuGl);
    std::string notes;
    const char* hinted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const std::string named = hinted ? hinted : "";
    const bool namedSoftware = SDL_strcasecmp(named.c_str(), "software") == 0;
    SDL_Renderer* accelerated = nullptr; // made for the name, another driver
    std::string acceleratedError;
    if (!named.empty() && !namedSoftware) {
        const std::string asked = "SDL_RENDER_DRIVER=" + LoggableText(named);
        SDL_Renderer* made = make(window, -1, ACCELERATED);
        if (made && SDL_strcasecmp(driverName(made).c_str(), named.c_str()) == 0) {
            Log::Write("window renderer: " + RendererSummary(made) + ", for " + asked);
            return made;
        }
        if (made) {
            // SDL's own choice by the flags, as the request without a name makes.
            notes = "; " + asked + " is not available";
            accelerated = made;
        } else {
            notes = "; " + asked + " could not be made: " + SDL_GetError();
        }
    }
    // Else SDL would answer every request with the named driver again.
    const HintSetAside noDriver(SDL_HINT_RENDER_DRIVER, "");
    if (!namedSoftware) {
        if (!accelerated && onlyCpuGl(window)) {
            notes += "; the display's GL draws on the CPU";
        } else {
            if (!accelerated) {
                accelerated = make(window, -1, ACCELERATED);
                if (!accelerated)
                    acceleratedError = SDL_GetError();
            }
            if (accelerated && !onTheCpu(accelerated)) {
                Log::Write("window renderer: " + RendererSummary(accelerated) + notes);
                return accelerated;
            }
            if (accelerated) {
                notes += "; " + RendererSummary(accelerated) + " draws on the CPU";
                SDL_DestroyRenderer(accelerated); // a window has one renderer at a time
            }
        }
    }
    std::string softwareError;
    {
        // The window's own pixels, not a GL texture showing them.
        const HintSetAside windowPixels(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_Renderer* made = make(window, -1, SDL_RENDERER_SOFTWARE)) {
            Log::Write("window renderer: " + RendererSummary(made) + notes);
            return made;
        }
        softwareError = SDL_GetError();
    }
    // No window pixels: the GL that draws on the CPU still draws.
    SDL_Renderer* made = acceleratedError.empty() ? make(window, -1, ACCELERATED) : nullptr;
    if (!made) {
        if (acceleratedError.empty())
            acceleratedError = SDL_GetError();
        throw std::runtime_error("cannot create a renderer for the window: the software renderer: " +
                                 softwareError + "; an accelerated one: " + acceleratedError);
    }
    Log::Write("window renderer: " + RendererSummary(made) + notes +
               "; the software renderer could not be made: " + softwareError);
    return made;
}

void SetRenderHints()
{
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
}

} // namespace platform
