/*
 * Draws sprite quads with an SDL renderer, onto a window or an offscreen back buffer. Clear and
 * DrawQuad turn each call into an SdlDrawCommand and hand it to Submit; DrawQuad chooses between a
 * fill, a copy and two triangles, and drops quads that cannot show. The back buffer is either the
 * renderer's own output or the target texture, and the size, resize and read-back methods depend
 * on which it is. Pixels are read back only after a pending clear has run.
 */
#include "platform/graphics/SdlGraphicsDevice.h"

#include <SDL.h>

#include <iostream>
#include <stdexcept>

#include "platform/graphics/QuadMapping.h"
#include "platform/images/SdlImageLibrary.h"
#include "platform/graphics/SdlTexture.h"

namespace platform {

SdlGraphicsDevice::SdlGraphicsDevice(SDL_Window* window, const SdlRendererFactory& makeRenderer)
    : window(window), life(std::make_shared<SdlTextureLife>())
{
    if (!window)
        throw std::invalid_argument("SdlGraphicsDevice needs a window");
    SetRenderHints();
    renderer = CreateWindowRenderer(window, makeRenderer);
    SDL_RendererInfo info;
    // When the renderer's info cannot be read, it is treated as neither software nor able to draw
    // into textures, so retained stays false and no target is made.
    const bool known = SDL_GetRendererInfo(renderer, &info) == 0;
    life->SoftwareRenderer = known && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // The window surface a software renderer draws on keeps its pixels; an
    // accelerated renderer's back buffer need not, so it draws into a texture.
    retained = life->SoftwareRenderer;
    shortcuts.Start(renderer, window, life->SoftwareRenderer,
                    life->SoftwareRenderer ? WithoutAlpha(SDL_GetWindowPixelFormat(window))
                                           : Uint32(SDL_PIXELFORMAT_UNKNOWN));
    if (!retained && known && (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0) {
        int w = 0;
        int h = 0;
        if (SDL_GetRendererOutputSize(renderer, &w, &h) == 0 && w > 0 && h > 0) {
            // A failure here is not fatal: CreateTarget throws before it changes any member, so
            // target stays null and drawing goes straight to the window.
            try {
                CreateTarget(w, h);
                retained = true;
            } catch (const std::exception& e) {
                std::cerr << e.what() << "; every changed frame is drawn whole\n";
            }
        }
    }
    SetScissorRectangle({0, 0, BackBufferWidth(), BackBufferHeight()});
    shortcuts.BackBufferSized(BackBufferWidth(), BackBufferHeight());
    SkipUnchangedFrames(true);
}

SdlGraphicsDevice::SdlGraphicsDevice(int width, int height) : life(std::make_shared<SdlTextureLife>())
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("offscreen back buffer needs a positive size");
    SetRenderHints();
    // One pixel is enough: a software renderer must have a surface to draw on, but the picture
    // goes into the target texture made below, so a resize never touches this surface.
    surface = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        throw std::runtime_error(std::string("cannot create an offscreen surface: ") + SDL_GetError());
    renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        // The destructor does not run for a constructor that throws, so the surface is freed by
        // hand.
        SDL_FreeSurface(surface);
        throw std::runtime_error(std::string("cannot create a software renderer: ") + SDL_GetError());
    }
    life->SoftwareRenderer = true;
    retained = true;
    // Opaque textures stay RGBA: on an RGBA back buffer no faster blitter pays
    // for keeping them in another format.
    shortcuts.Start(renderer, nullptr, true, SDL_PIXELFORMAT_UNKNOWN);
    CreateTarget(width, height);
    shortcuts.BackBufferSized(width, height);
}

SdlGraphicsDevice::~SdlGraphicsDevice()
{
    // Pending textures go while the renderer still exists. The flag drops before
    // SDL_DestroyRenderer because that call frees the remaining textures, and their handles must
    // not be destroyed again afterwards.
    DestroyPendingTextures();
    life->RendererAlive = false;
    if (target) {
        // Left to SDL_DestroyRenderer, a current target leaks its surface.
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_DestroyTexture(target);
    }
    if (renderer)
        SDL_DestroyRenderer(renderer); // frees every other texture
    // The renderer draws on this surface, so it has to outlive the renderer.
    if (surface)
        SDL_FreeSurface(surface);
}

void SdlGraphicsDevice::CreateTarget(int width, int height)
{
    SDL_Texture* created =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height);
    // The new texture is created and made current before the old one is touched, so a failure
    // throws with the old target and its size still in place.
    if (!created || SDL_SetRenderTarget(renderer, created) != 0) {
        if (created)
            SDL_DestroyTexture(created);
        throw std::runtime_error(std::string("cannot create the offscreen back buffer: ") + SDL_GetError());
    }
    if (target)
        SDL_DestroyTexture(target);
    target = created;
    targetWidth = width;
    targetHeight = height;
    // The remembered clip and the held-back clear belonged to the old back buffer.
    currentClip.reset();
    pendingClear.reset();
    // A new target's pixels are undefined until written, so it starts as opaque black.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SetScissorRectangle({0, 0, width, height});
}

void SdlGraphicsDevice::Clear(Color color)
{
    SdlDrawCommand command;
    command.Kind = SdlDrawCommand::Clear;
    // AlphaBlend is passed to keep the colour's alpha, which Opaque would force to 255:
    // premultiplied (64, 0, 0, 128) becomes (128, 0, 0, 128).
    command.Tint = StraightTint(color, BlendState::AlphaBlend);
    Submit(command);
}

// Tests that can drop the quad come first, then the placement, then the command. A quad at angle
// zero is clipped here where possible; turned and sheared ones leave the clip to SDL. Throws when
// the texture was made by another kind of device.
void SdlGraphicsDevice::DrawQuad(const SpriteQuad& quad)
{
    if (!quad.Texture)
        return;
    auto* texture = dynamic_cast<const SdlTexture*>(quad.Texture);
    if (!texture)
        throw std::invalid_argument("texture \"" + quad.Texture->Name() + "\" belongs to another device");
    Rectangle src = QuadSource(quad);
    if (src.Width <= 0 || src.Height <= 0)
        return;
    const Color& t = quad.Tint;
    if (quad.Blend == BlendState::AlphaBlend && (t.R > t.A || t.G > t.A || t.B > t.A)) {
        // A tint brighter than its alpha (white at alpha 135 over a pressed button)
        // brightens under premultiplied blending. SDL's straight-alpha blend cannot
        // say that in one copy: blend the part up to the alpha, add the rest.
        SpriteQuad blended = quad;
        // White at alpha 135 splits into 135 in every channel, which is straight white at alpha
        // 135, and an added (120, 120, 120) at full alpha.
        blended.Tint = Color(std::min(t.R, t.A), std::min(t.G, t.A), std::min(t.B, t.A), t.A);
        SpriteQuad added = quad;
        added.Blend = BlendState::Additive;
        added.Tint = Color(t.R - blended.Tint.R, t.G - blended.Tint.G, t.B - blended.Tint.B, 255);
        // The blend has to come first, or it would dim the light already added. Neither call
        // splits again: the first has no channel above its alpha and the second is additive.
        DrawQuad(blended);
        DrawQuad(added);
        return;
    }
    // An alpha-blended tint that gets here with alpha 0 has all channels 0, since brighter ones
    // were split above. An opaque quad ignores alpha and is still drawn.
    if (quad.Blend != BlendState::Opaque && quad.Tint.A == 0)
        return;

    std::optional<Rectangle> clip;
    if (quad.Scissor) {
        clip = Rectangle::Intersect(*quad.Scissor, {0, 0, BackBufferWidth(), BackBufferHeight()});
        if (clip->IsEmpty())
            return; // SDL would treat an empty clip as none
    }

    const std::optional<QuadPlacement> placed = PlaceQuad(quad, src);
    if (!placed)
        return;

    SdlDrawCommand command;
    command.Kind = SdlDrawCommand::Copy;
    // Asked for this late so that a quad dropped by the tests above never requests a handle.
    command.Handle = texture->Handle(renderer);
    if (!command.Handle)
        return; // its file could not be decoded
    command.TextureSerial = texture->Serial();
    command.Tint = StraightTint(quad.Tint, quad.Blend);
    command.Blend = ToSdl(quad.Blend);
    auto clipTo = [&command](const std::optional<Rectangle>& r) {
        command.Clipped = r.has_value();
        if (r)
            command.Clip = {r->X, r->Y, r->Width, r->Height};
    };

    SDL_Rect srcRect{src.X, src.Y, src.Width, src.Height};

    if (!placed->Sheared) {
        SDL_FRect dst = placed->Dst;
        const double angle = placed->Angle;
        const bool flipH = placed->FlipH;
        const bool flipV = placed->FlipV;
        command.Flip = (flipH ? SDL_FLIP_HORIZONTAL : 0) | (flipV ? SDL_FLIP_VERTICAL : 0);
        // The exact comparison is sound because SnapQuarterTurn turns angles close to zero into 0
        // and PlaceQuad turns a half turn into two flips.
        if (angle == 0) {
            if (!texture->Solid() && command.Flip == 0 && shortcuts.CopiedFromStretched(srcRect, dst)) {
                // Drawn unscaled from its stretched copy, which the clip cuts exactly.
                const SDL_FRect area = clip ? ToFRect(*clip) : dst;
                // The rectangle is left uncut in this branch, so one wholly outside the clip has
                // to be dropped here; the other branch learns that from ClipAxisAligned.
                if (!SDL_HasIntersectionF(&dst, &area))
                    return;
                clipTo(clip);
                shortcuts.MarkStretchedDrawn(command.TextureSerial, srcRect, dst);
            } else {
                // Shrinks dst and srcRect together, so the command needs no clip afterwards.
                if (clip && !ClipAxisAligned(*clip, src, flipH, flipV, dst, srcRect))
                    return;
                // Clipped here: the software renderer would cut a stretched copy in whole
                // texels, so a magnified texel at the clip edge would vanish.
                clipTo(std::nullopt);
            }
            // An opaque texture at full alpha: the software renderer copies rows
            // where it would blend every pixel, the same result.
            if (texture->Opaque() && command.Flip == 0 && command.Blend == SDL_BLENDMODE_BLEND &&
                command.Tint.a == 255)
                command.Blend = SDL_BLENDMODE_NONE;
            // One texel stretched (the dimming behind a dialog, panels) is a plain
            // fill: the software renderer blends a stretched copy pixel by pixel
            // through its slowest path, about ten times the time of a fill.
            if (texture->Solid() && dst.w >= 1 && dst.h >= 1) {
                const SDL_Color texel = *texture->Solid();
                // Scales the tint by the texel as the copy would have done: alpha 128 under a tint
                // alpha of 128 gives 64.
                auto mod = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a * b / 255); };
                command.Kind = SdlDrawCommand::Fill;
                // A fill reads no texture. With handle and serial cleared, solid textures of the
                // same colour give equal commands in the same place.
                command.Handle = nullptr;
                command.TextureSerial = 0;
                command.Tint = {mod(texel.r, command.Tint.r), mod(texel.g, command.Tint.g),
                                mod(texel.b, command.Tint.b), mod(texel.a, command.Tint.a)};
                command.Dst = dst;
                Submit(command);
                return;
            }
        } else {
            // A turned rectangle cannot be cut along the screen axes beforehand, so SDL clips it
            // while drawing.
            clipTo(clip);
        }
        command.Src = srcRect;
        command.Dst = dst;
        command.Angle = angle;
        Submit(command);
        return;
    }

    // Shear: two triangles.
    command.Kind = SdlDrawCommand::Geometry;
    clipTo(clip);
    // Corners keep the order of QuadPlacement: top-left, top-right, bottom-right, bottom-left. The
    // tint is repeated on each vertex, as triangles take their colour from there.
    for (int i = 0; i < 4; ++i)
        command.Vertices[i] = SDL_Vertex{placed->Corners[i], command.Tint, placed->TexCoords[i]};
    Submit(command);
}

int SdlGraphicsDevice::BackBufferWidth() const
{
    // A target can differ in size from the window, when a resize could not replace it, so its own
    // size counts. Without one the renderer is asked on each call.
    if (!window || target)
        return targetWidth;
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    return w;
}

int SdlGraphicsDevice::BackBufferHeight() const
{
    if (!window || target)
        return targetHeight;
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    return h;
}

void SdlGraphicsDevice::ResizeBackBuffer(int width, int height)
{
    Invalidate();
    // With a window the arguments are not used: the size comes from the renderer's output.
    if (window) {
        if (target) {
            // While a target is set, SDL reports the target's size as the output size, so it is
            // unset to learn the window's.
            SDL_SetRenderTarget(renderer, nullptr);
            int w = 0;
            int h = 0;
            SDL_GetRendererOutputSize(renderer, &w, &h);
            try {
                // An output of zero size keeps the old target, as does an unchanged one.
                if (w > 0 && h > 0 && (w != targetWidth || h != targetHeight))
                    CreateTarget(w, h);
            } catch (const std::exception& e) {
                std::cerr << e.what() << '\n'; // the old size is kept, stretched to the window
            }
            // Needed on every path: a kept target was unset above and would otherwise stay so,
            // sending later drawing to the window.
            SDL_SetRenderTarget(renderer, target);
        }
        // The remembered clip and SDL's own are dropped together so that they keep agreeing.
        currentClip.reset();
        SDL_RenderSetClipRect(renderer, nullptr);
        SetScissorRectangle({0, 0, BackBufferWidth(), BackBufferHeight()});
        shortcuts.BackBufferSized(BackBufferWidth(), BackBufferHeight());
        return;
    }
    if (width <= 0 || height <= 0)
        return;
    // Returning here keeps the picture; CreateTarget would clear it to black even at the same
    // size.
    if (width == targetWidth && height == targetHeight)
        return;
    CreateTarget(width, height);
    shortcuts.BackBufferSized(width, height);
}

// Returns a new RGBA surface that the caller must free, or null when it cannot be made or read.
SDL_Surface* SdlGraphicsDevice::ReadBackBuffer()
{
    // A clear may still be held back, and without this the old pixels would be read.
    RunPendingClear();
    SDL_RenderFlush(renderer);
    int w = BackBufferWidth();
    int h = BackBufferHeight();
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!shot)
        return nullptr;
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, shot->pixels, shot->pitch) != 0) {
        SDL_FreeSurface(shot);
        return nullptr;
    }
    return shot;
}

bool SdlGraphicsDevice::SavePng(const std::filesystem::path& path)
{
    SDL_Surface* shot = ReadBackBuffer();
    if (!shot) {
        std::cerr << "cannot read the back buffer: " << SDL_GetError() << '\n';
        return false;
    }
    // The error code is not looked at: if the folder could not be made, SavePNG fails and that is
    // reported.
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    const SdlImageLibrary* images = SdlImageLibrary::Get();
    bool ok = images && images->SavePNG(shot, path.string().c_str()) == 0;
    if (!ok)
        std::cerr << "cannot save \"" << path.string()
                  << "\": " << (images ? std::string(SDL_GetError()) : SdlImageLibrary::Error()) << '\n';
    SDL_FreeSurface(shot);
    return ok;
}

// Red is in the lowest byte, so opaque red is 0xFF0000FF. A failed read gives 0, the same value as
// a transparent black pixel.
uint32_t SdlGraphicsDevice::ReadPixel(int x, int y)
{
    RunPendingClear();
    SDL_RenderFlush(renderer);
    uint8_t rgba[4] = {};
    SDL_Rect r{x, y, 1, 1};
    if (SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_RGBA32, rgba, 4) != 0)
        return 0;
    return uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16 | uint32_t(rgba[3]) << 24;
}

std::vector<uint32_t> SdlGraphicsDevice::ReadPixels(Rectangle area)
{
    RunPendingClear();
    // The area is not cut to fit: one that is empty or reaches outside the back buffer gives an
    // empty vector.
    if (area.X < 0 || area.Y < 0 || area.Width <= 0 || area.Height <= 0 ||
        area.X + area.Width > BackBufferWidth() || area.Y + area.Height > BackBufferHeight())
        return {};
    SDL_RenderFlush(renderer);
    // Rows follow each other without padding: a 10 x 5 area gives 50 values, read with 40 bytes to
    // a row.
    std::vector<uint32_t> pixels(static_cast<size_t>(area.Width) * area.Height);
    SDL_Rect r{area.X, area.Y, area.Width, area.Height};
    if (SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_RGBA32, pixels.data(), area.Width * 4) != 0)
        return {};
    return pixels;
}

} // namespace platform
