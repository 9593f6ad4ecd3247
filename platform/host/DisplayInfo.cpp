/*
 * Answers questions about the window's scale and its display by asking SDL afresh on each call.
 * Both functions look for the window in the same way and have a fixed answer when there is none.
 */
#include "platform/host/DisplayInfo.h"

#include <SDL.h>

namespace platform {

float LogicalDpi()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return 96.0f;
    SDL_Window* window = SDL_GetKeyboardFocus();
    // SDL numbers windows from 1, so this finds the first one created when none has the keyboard
    // focus.
    if (!window)
        window = SDL_GetWindowFromID(1);
    if (!window)
        return 96.0f;
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    if (!renderer || SDL_GetRendererOutputSize(renderer, &dw, &dh) != 0)
        SDL_GL_GetDrawableSize(window, &dw, &dh);
    if (w <= 0 || dw <= 0)
        return 96.0f;
    // Only widths count: a window 1366 wide with 2732 pixels of output gives 192.
    return 96.0f * static_cast<float>(dw) / static_cast<float>(w);
}

std::optional<Vector2> RawScreenSize()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return std::nullopt;
    SDL_Window* window = SDL_GetKeyboardFocus();
    if (!window)
        window = SDL_GetWindowFromID(1);
    if (!window)
        return std::nullopt;
    int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
        return std::nullopt;
    return Vector2(static_cast<float>(mode.w), static_cast<float>(mode.h));
}

} // namespace platform
