#include "platform/graphics/SoftwareShortcuts.h"

#include <SDL.h>

#include <algorithm>

#include "platform/graphics/SdlTexture.h"

namespace platform {

void SoftwareShortcuts::Start(SDL_Renderer* r, SDL_Window* w, bool softwareRenderer, Uint32 opaque)
{
    renderer = r;
    window = w;
    software = softwareRenderer;
    opaqueFormat = opaque;
}

namespace {

size_t CopyBytes(int width, int height)
{
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 4; // every format kept is 32-bit
}

} // namespace

void SoftwareShortcuts::BackBufferSized(int width, int height)
{
    if (width <= 0 || height <= 0 || (width == backBufferWidth && height == backBufferHeight))
        return;
    backBufferWidth = width;
    backBufferHeight = height;
    stretchedBudget = BACK_BUFFERS_KEPT * CopyBytes(width, height);
    for (StretchedCopy& copy : stretched)
        copy.Stale = true;
    staleKept = !stretched.empty();
}

void SoftwareShortcuts::FrameDrawn(bool whole)
{
    ++frames;
    // What a frame drawn whole at the new size did not draw is not on screen.
    if (whole && staleKept) {
        LetGo([](const StretchedCopy& copy) { return copy.Stale; });
        staleKept = false;
    }
}

void SoftwareShortcuts::FrameSkipped()
{
    ++frames; // what it marked drawn is not drawn by the next
}

template <class Pick> void SoftwareShortcuts::LetGo(Pick drop)
{
    std::erase_if(stretched, [&](const StretchedCopy& copy) {
        if (!drop(copy))
            return false;
        SDL_DestroyTexture(copy.Handle);
        stretchedBytes -= CopyBytes(copy.Width, copy.Height);
        return true;
    });
}

bool SoftwareShortcuts::CopiedFromStretched(const SDL_Rect& src, const SDL_FRect& dst) const
{
    // The sizes SDL's software renderer draws a copy at.
    const int w = static_cast<int>(dst.w);
    const int h = static_cast<int>(dst.h);
    return software && (w != src.w || h != src.h) && w > 0 && h > 0 && w * h >= 64 * 64;
}

bool SoftwareShortcuts::CutScaledByClip(const SdlDrawCommand& c,
                                        const std::optional<Rectangle>& partialClip) const
{
    // SDL's software renderer cuts a scaled copy to the clip in whole texels
    // and stretches what is left over the visible part: not the pixels the
    // whole copy has there. DrawQuad cuts to its scissors itself; this is the
    // area a partial redraw clips to.
    if (!software || !partialClip)
        return false;
    const int w = static_cast<int>(c.Dst.w), h = static_cast<int>(c.Dst.h);
    if (w <= 0 || h <= 0 || (w == c.Src.w && h == c.Src.h))
        return false;
    const Rectangle& clip = *partialClip;
    return c.Dst.x < clip.X || c.Dst.y < clip.Y || c.Dst.x + c.Dst.w > clip.Right() ||
           c.Dst.y + c.Dst.h > clip.Bottom();
}

bool SoftwareShortcuts::CopyStretched(const SdlDrawCommand& c, const std::optional<Rectangle>& partialClip)
{
    SDL_Texture* copy = nullptr;
    const SDL_Rect part{0, 0, static_cast<int>(c.Dst.w), static_cast<int>(c.Dst.h)};
    if (CopiedFromStretched(c.Src, c.Dst))
        copy = Stretched(c);
    else if (CutScaledByClip(c, partialClip))
        // Also a small copy the clip cuts: its stretched copy is cut exactly.
        // Made again each time in a scratch texture: a row of them (glyphs
        // under a banner's edge) in the cache would push out the large ones,
        // which cost far more to make again.
        copy = StretchedInScratch(c);
    if (!copy)
        return false;
    SDL_SetTextureColorMod(copy, c.Tint.r, c.Tint.g, c.Tint.b);
    SDL_SetTextureAlphaMod(copy, c.Tint.a);
    SDL_SetTextureBlendMode(copy, c.Blend);
    SDL_RenderCopyF(renderer, copy, &part, &c.Dst);
    return true;
}

Uint32 SoftwareShortcuts::StretchedFormat(const SdlDrawCommand& c) const
{
    // An opaque picture's copy stays in its format, which SDL blends as fast.
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    SDL_QueryTexture(c.Handle, &format, nullptr, nullptr, nullptr);
    if (format == SDL_PIXELFORMAT_UNKNOWN || format != opaqueFormat)
        format = SDL_PIXELFORMAT_RGBA32;
    return format;
}

void SoftwareShortcuts::StretchInto(SDL_Texture* into, const SdlDrawCommand& c)
{
    SDL_Texture* previous = SDL_GetRenderTarget(renderer);
    SDL_Rect oldClip;
    SDL_RenderGetClipRect(renderer, &oldClip);
    const SDL_bool clipped = SDL_RenderIsClipEnabled(renderer);
    SDL_SetRenderTarget(renderer, into);
    SDL_RenderSetClipRect(renderer, nullptr);
    // The texels themselves, stretched as SDL stretches them before it blends.
    SDL_SetTextureBlendMode(c.Handle, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(c.Handle, 255, 255, 255);
    SDL_SetTextureAlphaMod(c.Handle, 255);
    const SDL_Rect part{0, 0, static_cast<int>(c.Dst.w), static_cast<int>(c.Dst.h)};
    SDL_RenderCopy(renderer, c.Handle, &c.Src, &part);
    SDL_SetRenderTarget(renderer, previous);
    if (clipped)
        SDL_RenderSetClipRect(renderer, &oldClip);
    else
        SDL_RenderSetClipRect(renderer, nullptr);
}

SoftwareShortcuts::StretchedCopy* SoftwareShortcuts::Kept(uint64_t serial, const SDL_Rect& src,
                                                          const SDL_FRect& dst)
{
    const int w = static_cast<int>(dst.w);
    const int h = static_cast<int>(dst.h);
    ++stretchUses;
    for (StretchedCopy& copy : stretched)
        if (copy.Serial == serial && copy.Width == w && copy.Height == h && SDL_RectEquals(&copy.Src, &src)) {
            copy.LastUse = stretchUses;
            copy.LastFrame = frames;
            copy.Stale = false;
            return &copy;
        }
    return nullptr;
}

void SoftwareShortcuts::MarkStretchedDrawn(uint64_t serial, const SDL_Rect& src, const SDL_FRect& dst)
{
    if (CopiedFromStretched(src, dst))
        Kept(serial, src, dst);
}

SDL_Texture* SoftwareShortcuts::Stretched(const SdlDrawCommand& c)
{
    if (StretchedCopy* kept = Kept(c.TextureSerial, c.Src, c.Dst))
        return kept->Handle;
    const int w = static_cast<int>(c.Dst.w);
    const int h = static_cast<int>(c.Dst.h);
    // The picture's copies at other sizes that this frame does not draw go
    // before the new one is made, so the two are never held together: at a
    // new back buffer size, or where a screen draws a picture at a size of
    // its own (a first screen's title, drawn smaller on the next).
    LetGo([&](const StretchedCopy& copy) {
        return (copy.Stale || copy.LastFrame != frames) && copy.Serial == c.TextureSerial &&
               SDL_RectEquals(&copy.Src, &c.Src);
    });
    const size_t bytes = CopyBytes(w, h);
    // The least recently used of those this frame does not draw.
    const auto oldestUnused = [this] {
        auto oldest = stretched.end();
        for (auto it = stretched.begin(); it != stretched.end(); ++it)
            if (it->LastFrame != frames && (oldest == stretched.end() || it->LastUse < oldest->LastUse))
                oldest = it;
        return oldest;
    };
    const auto letGo = [this](auto it) {
        LetGo([handle = it->Handle](const StretchedCopy& copy) { return copy.Handle == handle; });
    };
    if (stretched.size() >= MAX_STRETCHED_COPIES) {
        const auto oldest = oldestUnused();
        if (oldest == stretched.end())
            return nullptr; // drawn scaled as before
        letGo(oldest);
    }
    while (stretchedBudget > 0 && stretchedBytes + bytes > stretchedBudget) {
        const auto oldest = oldestUnused();
        if (oldest == stretched.end())
            break;
        letGo(oldest);
    }
    SDL_Texture* made = SDL_CreateTexture(renderer, StretchedFormat(c), SDL_TEXTUREACCESS_TARGET, w, h);
    if (!made)
        return nullptr; // drawn scaled as before
    StretchInto(made, c);
    SDL_SetTextureScaleMode(made, SDL_ScaleModeLinear);
    ++copiesMade;
    stretched.push_back({c.TextureSerial, c.Src, w, h, made, stretchUses, frames});
    stretchedBytes += bytes;
    return made;
}

SDL_Texture* SoftwareShortcuts::StretchedInScratch(const SdlDrawCommand& c)
{
    const Uint32 format = StretchedFormat(c);
    Scratch& s = scratch[format == SDL_PIXELFORMAT_RGBA32 ? 0 : 1];
    const int w = static_cast<int>(c.Dst.w);
    const int h = static_cast<int>(c.Dst.h);
    if (!s.Handle || s.Width < w || s.Height < h) {
        // Grown to hold each copy seen, unless that would make a large texture
        // of two long thin ones.
        int width = std::max(w, s.Width), height = std::max(h, s.Height);
        if (width * height > MAX_SCRATCH_PIXELS)
            width = w, height = h;
        SDL_Texture* made = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, width, height);
        if (!made)
            return nullptr; // drawn scaled as before
        if (s.Handle)
            SDL_DestroyTexture(s.Handle);
        SDL_SetTextureScaleMode(made, SDL_ScaleModeLinear);
        s = {made, width, height};
    }
    // Setting the render target runs the copies queued so far, the last one
    // from this scratch among them, before it is drawn over.
    StretchInto(s.Handle, c);
    return s.Handle;
}

Uint32 SoftwareShortcuts::TargetFormat() const
{
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    if (SDL_Texture* current = SDL_GetRenderTarget(renderer))
        SDL_QueryTexture(current, &format, nullptr, nullptr, nullptr);
    else if (window)
        format = SDL_GetWindowPixelFormat(window);
    return format;
}

bool SoftwareShortcuts::FillChangesNothing(Uint32 format, const SDL_Color& tint, bool wash)
{
    if (format == SDL_PIXELFORMAT_UNKNOWN)
        return false;
    for (const InvisibleFill& known : invisibleFills)
        if (known.Format == format && known.Wash == wash && known.Tint.r == tint.r &&
            known.Tint.g == tint.g && known.Tint.b == tint.b && known.Tint.a == tint.a)
            return known.ChangesNothing;
    if (invisibleFills.size() >= 64)
        invisibleFills.clear();
    const bool nothing = BlendChangesNothing(format, tint, wash);
    invisibleFills.push_back({format, tint, wash, nothing});
    return nothing;
}

void SoftwareShortcuts::FillSolid(const SdlDrawCommand& c)
{
    const int w = static_cast<int>(c.Dst.w), h = static_cast<int>(c.Dst.h);
    const bool blended = software && c.Blend == SDL_BLENDMODE_BLEND;
    // SDL's software fill blends pixel by pixel in plain C. A copy of a texture
    // without alpha, in the target's channel order, at a constant alpha takes
    // its fastest blend: several times quicker over the window-sized dimming
    // behind a dialog.
    const bool washed = blended && c.Tint.a < 255 && w * h >= 256 * 256;
    // A fill that rounds away everywhere (a control's near-invisible
    // background, there to take the pointer) costs a blend of every pixel.
    // Only the faintest fills can round away; the rest are drawn without asking.
    constexpr int FAINTEST = 8;
    const bool faint = blended && c.Tint.a < FAINTEST;
    const Uint32 targetFormat = faint || washed ? TargetFormat() : Uint32(SDL_PIXELFORMAT_UNKNOWN);
    if (faint && FillChangesNothing(targetFormat, c.Tint, washed))
        return;
    if (washed) {
        const SDL_Color& t = c.Tint;
        const Uint32 format = WithoutAlpha(targetFormat);
        if (format != SDL_PIXELFORMAT_UNKNOWN &&
            (!wash || washWidth != w || washHeight != h || washFormat != format || washColor.r != t.r ||
             washColor.g != t.g || washColor.b != t.b)) {
            if (!wash || washWidth != w || washHeight != h || washFormat != format) {
                if (wash)
                    SDL_DestroyTexture(wash);
                wash = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STATIC, w, h);
                washWidth = w;
                washHeight = h;
                washFormat = format;
            }
            // Kept between fills: only the alpha changes as a dimming fades in.
            SDL_PixelFormat* pf = SDL_AllocFormat(format);
            const bool mapped = pf != nullptr;
            const uint32_t pixel = mapped ? SDL_MapRGB(pf, t.r, t.g, t.b) : 0;
            if (mapped)
                SDL_FreeFormat(pf);
            const std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, pixel);
            if (wash && mapped && SDL_UpdateTexture(wash, nullptr, pixels.data(), w * 4) == 0) {
                SDL_SetTextureBlendMode(wash, SDL_BLENDMODE_BLEND);
                SDL_SetTextureColorMod(wash, 255, 255, 255);
                washColor = t;
            } else if (wash) {
                SDL_DestroyTexture(wash);
                wash = nullptr;
            }
        }
        if (wash && format == washFormat) {
            SDL_SetTextureAlphaMod(wash, t.a);
            const SDL_Rect dst{static_cast<int>(c.Dst.x), static_cast<int>(c.Dst.y), w, h};
            SDL_RenderCopy(renderer, wash, nullptr, &dst);
            return;
        }
    }
    SDL_SetRenderDrawBlendMode(renderer, c.Blend);
    SDL_SetRenderDrawColor(renderer, c.Tint.r, c.Tint.g, c.Tint.b, c.Tint.a);
    SDL_RenderFillRectF(renderer, &c.Dst);
}

// Tried on each 8-bit value in every channel at once,
// in one run (the blitters' wide loops) and pixel by pixel (their tails).
bool BlendChangesNothing(Uint32 format, SDL_Color tint, bool wash)
{
    constexpr int N = 256;
    SDL_Surface* probe = SDL_CreateRGBSurfaceWithFormat(0, N, 2, 32, format);
    if (!probe)
        return false;
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(probe);
    SDL_Texture* texture = nullptr;
    const Uint32 washFormat = WithoutAlpha(format);
    if (r && wash && washFormat != SDL_PIXELFORMAT_UNKNOWN) {
        texture = SDL_CreateTexture(r, washFormat, SDL_TEXTUREACCESS_STATIC, N, 1);
        SDL_PixelFormat* pf = SDL_AllocFormat(washFormat);
        if (texture && pf) {
            const std::vector<uint32_t> pixels(N, SDL_MapRGB(pf, tint.r, tint.g, tint.b));
            SDL_UpdateTexture(texture, nullptr, pixels.data(), N * 4);
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureAlphaMod(texture, tint.a);
        }
        if (pf)
            SDL_FreeFormat(pf);
    }
    bool unchanged = r && (!wash || texture);
    if (unchanged) {
        auto* px = static_cast<uint32_t*>(probe->pixels);
        const int stride = probe->pitch / 4;
        for (int y = 0; y < 2; ++y)
            for (int i = 0; i < N; ++i)
                px[y * stride + i] =
                    SDL_MapRGBA(probe->format, uint8_t(i), uint8_t(i), uint8_t(i), uint8_t(i));
        const std::vector<uint32_t> before(px, px + stride * 2);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r, tint.r, tint.g, tint.b, tint.a);
        auto blend = [&](const SDL_Rect& area) {
            if (texture) {
                const SDL_Rect src{0, 0, area.w, area.h};
                SDL_RenderCopy(r, texture, &src, &area);
            } else {
                SDL_RenderFillRect(r, &area);
            }
        };
        const SDL_Rect run{0, 0, N, 1};
        blend(run);
        for (int i = 0; i < N; ++i)
            blend(SDL_Rect{i, 1, 1, 1});
        SDL_RenderFlush(r);
        unchanged = std::equal(before.begin(), before.end(), px);
    }
    if (texture)
        SDL_DestroyTexture(texture);
    if (r)
        SDL_DestroyRenderer(r);
    SDL_FreeSurface(probe);
    return unchanged;
}

} // namespace platform
