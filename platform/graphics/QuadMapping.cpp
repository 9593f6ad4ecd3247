/*
 * Works out what SDL needs to draw a sprite quad: a placement, a visible source part, a
 * straight-alpha tint and a blend mode. PlaceQuad reduces transform, scale, rotation and origin to
 * two axis vectors and a base point, then picks a turned rectangle or, under shear, four corners.
 * ClipAxisAligned can cut that rectangle only while its angle is zero, since it works along the
 * screen axes. No state is kept between calls.
 */
#include "platform/graphics/QuadMapping.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace platform {

std::optional<QuadPlacement> PlaceQuad(const SpriteQuad& quad, const Rectangle& src)
{
    // The quad's local texel space to back-buffer pixels: F(p) = base + p.x*j1 + p.y*j2.
    const Matrix& m = quad.Transform;
    // Leaves out the translation because it maps directions; the position takes the whole matrix
    // through Transform below.
    auto linear = [&m](float x, float y) { return Vector2(x * m.M11 + y * m.M21, x * m.M12 + y * m.M22); };
    float c = std::cos(quad.Rotation);
    float s = std::sin(quad.Rotation);
    Vector2 j1 = linear(c * quad.Scale.X, s * quad.Scale.X);
    Vector2 j2 = linear(-s * quad.Scale.Y, c * quad.Scale.Y);
    // Steps back from the placed position by the origin, so base is where the source's top-left
    // corner lands. With an identity matrix, scale 2, origin (8, 8) and position (100, 100), it is
    // (84, 84).
    Vector2 base = Transform(quad.Position, m) - j1 * quad.Origin.X - j2 * quad.Origin.Y;
    float len1 = j1.Length();
    float len2 = j2.Length();
    if (len1 < 1e-6f || len2 < 1e-6f)
        return std::nullopt;

    QuadPlacement placed;
    float w = static_cast<float>(src.Width);
    float h = static_cast<float>(src.Height);
    bool flipH = (quad.Effects & SpriteEffects::FlipHorizontally) != 0;
    bool flipV = (quad.Effects & SpriteEffects::FlipVertically) != 0;
    float dot = j1.X * j2.X + j1.Y * j2.Y;

    // Dividing out both lengths makes this a limit on the cosine between the axes, so the scale
    // does not affect it.
    bool orthogonal = std::fabs(dot) <= 1e-4f * len1 * len2;
    if (orthogonal) {
        // Scale, rotation and translation (a reflection is a vertical flip).
        float det = j1.X * j2.Y - j1.Y * j2.X;
        // The angle comes from j1 alone, so a mirrored j2 has to become a flip. Scale.X = -1 gives
        // j1 = (-1, 0) and det < 0: flipV is set, the angle is 180, and the half turn below leaves
        // just flipH.
        if (det < 0)
            flipV = !flipV;
        // SDL turns a copy about the centre of its rectangle, so the centre is mapped and the
        // unturned rectangle laid around it.
        Vector2 center = base + j1 * (w / 2) + j2 * (h / 2);
        float dw = len1 * w;
        float dh = len2 * h;
        placed.Dst = {center.X - dw / 2, center.Y - dh / 2, dw, dh};
        double angle = SnapQuarterTurn(std::atan2(j1.Y, j1.X) * 180.0 / std::numbers::pi);
        if (std::fabs(angle) == 180.0) {
            // A half turn about the centre is both flips: the software renderer
            // copies that far faster than it rotates.
            flipH = !flipH;
            flipV = !flipV;
            angle = 0;
        }
        placed.Angle = angle;
        placed.FlipH = flipH;
        placed.FlipV = flipV;
        return placed;
    }

    // Shear: two triangles.
    placed.Sheared = true;
    float tw = static_cast<float>(quad.Texture->Width());
    float th = static_cast<float>(quad.Texture->Height());
    float u0 = src.X / tw;
    float u1 = (src.X + src.Width) / tw;
    float v0 = src.Y / th;
    float v1 = (src.Y + src.Height) / th;
    // The corners stay put and the texture coordinates swap, which mirrors the picture inside the
    // same outline.
    if (flipH)
        std::swap(u0, u1);
    if (flipV)
        std::swap(v0, v1);
    auto corner = [&](int i, float x, float y, float u, float v) {
        Vector2 p = base + j1 * x + j2 * y;
        placed.Corners[i] = {p.X, p.Y};
        placed.TexCoords[i] = {u, v};
    };
    corner(0, 0, 0, u0, v0);
    corner(1, w, 0, u1, v0);
    corner(2, w, h, u1, v1);
    corner(3, 0, h, u0, v1);
    return placed;
}

double SnapQuarterTurn(double degrees)
{
    const double turns = std::round(degrees / 90.0);
    // 89.9996 is 0.0004 from 90 and becomes 90; 89.99 is returned as it is.
    if (std::fabs(degrees - turns * 90.0) >= QUARTER_TURN_SNAP_DEGREES)
        return degrees;
    // Back into (-180, 180], and never a negative zero.
    double snapped = std::fmod(turns * 90.0, 360.0);
    if (snapped > 180.0)
        snapped -= 360.0;
    else if (snapped <= -180.0)
        snapped += 360.0;
    return snapped == 0 ? 0.0 : snapped;
}

uint8_t Unpremultiply(uint8_t c, uint8_t a)
{
    if (a == 255)
        return c; // opaque: most texels, and no division
    if (a == 0)
        return 0;
    // A channel above its alpha has no straight equivalent, so it stops at 255.
    if (c >= a)
        return 255;
    // Adding a / 2 rounds to nearest: 64 at alpha 128 gives 128.
    return static_cast<uint8_t>((c * 255 + a / 2) / a);
}

SDL_Color StraightTint(Color c, BlendState blend)
{
    if (blend == BlendState::Opaque)
        return {c.R, c.G, c.B, 255};
    return {Unpremultiply(c.R, c.A), Unpremultiply(c.G, c.A), Unpremultiply(c.B, c.A), c.A};
}

SDL_BlendMode ToSdl(BlendState blend)
{
    switch (blend) {
    case BlendState::Additive:
        return SDL_BLENDMODE_ADD;
    case BlendState::Opaque:
        return SDL_BLENDMODE_NONE;
    case BlendState::AlphaBlend:
        break;
    }
    return SDL_BLENDMODE_BLEND;
}

SDL_FRect ToFRect(const Rectangle& r)
{
    return {static_cast<float>(r.X), static_cast<float>(r.Y), static_cast<float>(r.Width),
            static_cast<float>(r.Height)};
}

bool ClipAxisAligned(const Rectangle& clip, const Rectangle& src, bool flipH, bool flipV, SDL_FRect& dst,
                     SDL_Rect& srcRect)
{
    float x0 = std::max(dst.x, static_cast<float>(clip.X));
    float y0 = std::max(dst.y, static_cast<float>(clip.Y));
    float x1 = std::min(dst.x + dst.w, static_cast<float>(clip.Right()));
    float y1 = std::min(dst.y + dst.h, static_cast<float>(clip.Bottom()));
    if (x1 <= x0 || y1 <= y0)
        return false;
    // Wholly visible: srcRect is not written here, so the caller must have set it to src
    // beforehand.
    if (x0 == dst.x && y0 == dst.y && x1 == dst.x + dst.w && y1 == dst.y + dst.h)
        return true;
    // Texel span of [a, b) along one axis, mirrored when flipped.
    auto span = [](float a, float b, float start, float size, int srcStart, int srcSize, bool flipped,
                   int& outStart, int& outSize) {
        float perTexel = size / srcSize;
        float u0 = (a - start) / perTexel;
        float u1 = (b - start) / perTexel;
        if (flipped) {
            // With 16 texels over 32 pixels and the first 8 pixels cut, the span is 4 to 16, or 0
            // to 12 when flipped.
            float m0 = srcSize - u1;
            u1 = srcSize - u0;
            u0 = m0;
        }
        // The tolerance keeps float error from taking in a neighbouring texel: a start of 3.9996
        // counts as 4. The clamps leave at least one texel inside the source, whose size must be
        // positive.
        int first = std::clamp(static_cast<int>(std::floor(u0 + 1e-3f)), 0, srcSize - 1);
        int last = std::clamp(static_cast<int>(std::ceil(u1 - 1e-3f)), first + 1, srcSize);
        outStart = srcStart + first;
        outSize = last - first;
    };
    // Both spans measure from the uncut dst, so it is replaced only after them.
    span(x0, x1, dst.x, dst.w, src.X, src.Width, flipH, srcRect.x, srcRect.w);
    span(y0, y1, dst.y, dst.h, src.Y, src.Height, flipV, srcRect.y, srcRect.h);
    dst = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

} // namespace platform
