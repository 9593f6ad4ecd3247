#pragma once
#include <cstdint>
#include <optional>

#include "platform/graphics/GraphicsDevice.h"

#include <SDL_render.h>

namespace platform {

// How a sprite quad becomes one SDL call: pure geometry and colour, testable
// without a renderer.

// Where a quad's source lands on the back buffer.
struct QuadPlacement {
    // False for scale, rotation and translation: one SDL_RenderCopyExF of Dst,
    // turned by Angle degrees about its centre and flipped as FlipH and FlipV say
    // (a reflection is a vertical flip, a half turn both flips). True for a
    // transform with shear: two triangles through Corners.
    bool Sheared = false;
    SDL_FRect Dst{};
    double Angle = 0;
    bool FlipH = false;
    bool FlipV = false;
    // Sheared: the source's top-left, top-right, bottom-right and bottom-left
    // corners on the back buffer, and the texture coordinates they show.
    SDL_FPoint Corners[4]{};
    SDL_FPoint TexCoords[4]{};
};

// The placement of `src` (QuadSource(quad), not empty) of the quad's texture;
// none when the transform squashes it to nothing.
std::optional<QuadPlacement> PlaceQuad(const SpriteQuad& quad, const Rectangle& src);

// Angles this close to a multiple of 90 degrees are drawn as that multiple: float
// arithmetic rarely lands on one exactly, and SDL's software renderer copies exact
// quarter turns about nine times faster than any other angle.
constexpr double QUARTER_TURN_SNAP_DEGREES = 1e-3;
// The angle SDL is given for a quad turned by `degrees`, in (-180, 180] when snapped.
double SnapQuarterTurn(double degrees);

// Cuts an axis-aligned copy to the clip: dst becomes the visible part and src
// the whole texels under it (a partly visible edge texel is squeezed into the
// visible part). False when nothing is visible.
bool ClipAxisAligned(const Rectangle& clip, const Rectangle& src, bool flipH, bool flipV, SDL_FRect& dst,
                     SDL_Rect& srcRect);

SDL_FRect ToFRect(const Rectangle& r);

// Premultiplied channel back to straight alpha.
uint8_t Unpremultiply(uint8_t c, uint8_t a);
// The straight-alpha colour SDL blends with for a premultiplied tint.
SDL_Color StraightTint(Color c, BlendState blend);
SDL_BlendMode ToSdl(BlendState blend);

} // namespace platform
