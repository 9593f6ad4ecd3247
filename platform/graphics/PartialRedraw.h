#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/system/Math.h"

#include <SDL_render.h>

namespace platform {

// How SdlGraphicsDevice draws only what a frame changes: the calls of a frame
// are gathered and issued at Present; a frame whose calls are exactly those of
// the last one drawn is not drawn again, and one that differs only in a small
// part is drawn again only there, clipped, on a back buffer that keeps its
// pixels. The device's own part of it (Submit, Execute, ApplyClip,
// RunPendingClear, Present, PresentTarget, SkipUnchangedFrames, Invalidate)
// is in PartialRedraw.cpp beside these.

// One SDL drawing call of a frame, as SdlGraphicsDevice issues it; kept so that
// a frame can be compared with the last one drawn.
struct SdlDrawCommand {
    enum Type : uint8_t { Clear, Copy, Geometry, Fill };
    Type Kind = Clear;
    SDL_Texture* Handle = nullptr;
    uint64_t TextureSerial = 0; // which texture, even where a freed one's handle is reused
    SDL_Color Tint{};           // straight alpha; the clear colour for Clear
    SDL_BlendMode Blend = SDL_BLENDMODE_BLEND;
    bool Clipped = false;
    SDL_Rect Clip{};
    SDL_Rect Src{};  // Copy
    SDL_FRect Dst{}; // Copy, Fill
    double Angle = 0;
    int Flip = 0;
    SDL_Vertex Vertices[4]{}; // Geometry
};
// The same call with the same pixels: what it reads and where it draws.
bool operator==(const SdlDrawCommand& a, const SdlDrawCommand& b);

// Where a command may set pixels, in whole back-buffer pixels with a pixel
// to spare for rounding and filtering; none for a clear (everywhere).
std::optional<Rectangle> CommandBounds(const SdlDrawCommand& c);

// The smallest rectangle holding both; an empty one adds nothing.
Rectangle Union(const Rectangle& a, const Rectangle& b);

// The part of a width x height back buffer that `frame` changes against
// `last`, the frame presented before; none when it is not worth drawing only
// there (a clear among the changed calls, or more than half the back buffer).
std::optional<Rectangle> ChangedArea(const std::vector<SdlDrawCommand>& frame,
                                     const std::vector<SdlDrawCommand>& last, int width, int height);

// A copy without blending that sets every pixel of a width x height back buffer.
bool CoversBackBuffer(const SdlDrawCommand& c, int width, int height);

} // namespace platform
