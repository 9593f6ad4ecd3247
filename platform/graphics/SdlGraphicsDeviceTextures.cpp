// The device's texture making and loading; the textures themselves are in SdlTexture.cpp.
#include "platform/graphics/SdlGraphicsDevice.h"

#include <SDL.h>

#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/files/ContentFile.h"
#include "platform/images/QoiImage.h"
#include "platform/graphics/QuadMapping.h"
#include "platform/images/SdlImageLibrary.h"
#include "platform/graphics/SdlTexture.h"

namespace platform {

// The pixels at rgba are RGBA32 whatever the texture's own format, in rows pitch bytes apart. The
// shortcuts' opaque format is taken only when the caller vouches that no pixel needs its alpha and
// the shortcuts name such a format. The handle belongs to the caller until an SdlTexture takes it.
SDL_Texture* SdlGraphicsDevice::CreateStaticTexture(int w, int h, const void* rgba, int pitch, bool opaque)
{
    const Uint32 format = opaque && shortcuts.OpaqueFormat() != SDL_PIXELFORMAT_UNKNOWN
                              ? shortcuts.OpaqueFormat()
                              : Uint32(SDL_PIXELFORMAT_RGBA32);
    SDL_Texture* handle = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!handle)
        return nullptr;
    int failed = 0;
    if (format == SDL_PIXELFORMAT_RGBA32) {
        failed = SDL_UpdateTexture(handle, nullptr, rgba, pitch);
    } else {
        // Four bytes a pixel, so the opaque format has to be a 32-bit one. The converted rows are
        // packed at w * 4, whatever pitch the source had.
        std::vector<uint32_t> converted(static_cast<size_t>(w) * static_cast<size_t>(h));
        failed =
            SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, rgba, pitch, format, converted.data(), w * 4);
        if (failed == 0)
            failed = SDL_UpdateTexture(handle, nullptr, converted.data(), w * 4);
    }
    // A texture without its pixels is not handed out: the callers see only null and report SDL's
    // error.
    if (failed != 0) {
        SDL_DestroyTexture(handle);
        return nullptr;
    }
    // The same two settings as in CopyRegion and SdlTexture::Decode, so a picture blends and
    // scales alike however it was made.
    SDL_SetTextureBlendMode(handle, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(handle, SDL_ScaleModeLinear);
    return handle;
}

// Takes over the surface and frees it before looking at the outcome, so the caller must not use or
// free it again, even when the texture could not be made. The text in what is for the error
// message only; name goes to the texture.
std::shared_ptr<Texture2D> SdlGraphicsDevice::UploadSurface(SDL_Surface* rgba, const std::string& what,
                                                            std::string name)
{
    const int w = rgba->w;
    const int h = rgba->h;
    const bool opaque = AllOpaque(rgba);
    SDL_Texture* handle = nullptr;
    // A failed lock leaves handle null and so ends in the same exception as a failed texture.
    if (SDL_LockSurface(rgba) == 0) {
        handle = CreateStaticTexture(w, h, rgba->pixels, rgba->pitch, opaque);
        SDL_UnlockSurface(rgba);
    }
    SDL_FreeSurface(rgba);
    if (!handle)
        throw std::runtime_error("cannot create texture \"" + what + "\": " + SDL_GetError());
    return std::make_shared<SdlTexture>(handle, w, h, std::move(name), life, std::nullopt, opaque);
}

// The kind of file is told by its first bytes, not its extension. A QOI file becomes a texture
// without pixels; anything else is decoded and uploaded before this returns.
std::shared_ptr<Texture2D> SdlGraphicsDevice::LoadTextureFile(const std::filesystem::path& png,
                                                              std::string name)
{
    // Generated content: only the header now, the pixels when first drawn.
    uint8_t header[Qoi::HEADER_SIZE] = {};
    std::uintmax_t fileSize = 0;
    const size_t got = ContentFile::ReadStart(png, header, sizeof header, fileSize);
    if (fileSize == 0)
        throw std::runtime_error("cannot load texture \"" + png.string() + "\": an empty file");
    // With fewer bytes than a whole header the file goes to the image library, even if it starts
    // with the QOI mark.
    if (got == sizeof header && std::memcmp(header, "qoif", 4) == 0) {
        int w = 0;
        int h = 0;
        // The size read here becomes the texture's for good, as Decode refuses a file whose header
        // gives another. A file too short for a header and an end marker is turned away before its
        // pixels are ever asked for.
        if (!Qoi::ReadHeaderSize(header, sizeof header, w, h) || w > MAX_CONTENT_SIDE ||
            h > MAX_CONTENT_SIDE || fileSize < Qoi::HEADER_SIZE + Qoi::END_MARKER_SIZE)
            throw std::runtime_error("cannot load texture \"" + png.string() + "\": a damaged QOI file");
        // The same bound Decode reads under, so an oversized file fails here, at loading, and not
        // at the first draw.
        if (fileSize > Qoi::MaxFileBytes(w, h))
            throw std::runtime_error("cannot load texture \"" + png.string() +
                                     "\": a damaged QOI file, holding more than its picture can need");
        // From here on, damage in the pixel data no longer throws: Decode reports it on stderr and
        // leaves the texture without a handle.
        return std::make_shared<SdlTexture>(png, w, h, std::move(name), life);
    }
    DecodedSurface image = DecodeFile(png);
    if (!image.Surface)
        throw std::runtime_error("cannot " + image.FailedStep + " texture \"" + png.string() +
                                 "\": " + image.Error);
    return UploadSurface(image.Surface, png.string(), std::move(name));
}

// Decodes at once, so the bytes need to live only as long as the call.
std::shared_ptr<Texture2D> SdlGraphicsDevice::LoadTextureFromMemory(const std::vector<uint8_t>& bytes,
                                                                    std::string name)
{
    if (bytes.empty())
        throw std::runtime_error("cannot decode image \"" + name + "\": no data");
    const SdlImageLibrary* images = SdlImageLibrary::Get();
    if (!images)
        throw std::runtime_error("cannot decode image \"" + name + "\": " + SdlImageLibrary::Error());
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 has the loader close rw, on failure too.
    SDL_Surface* loaded = rw ? images->Load_RW(rw, 1) : nullptr;
    if (!loaded)
        throw std::runtime_error("cannot decode image \"" + name + "\": " + SDL_GetError());
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba)
        throw std::runtime_error("cannot convert image \"" + name + "\": " + SDL_GetError());
    // UploadSurface takes this text by reference while name is moved in the same call; passing
    // name for both would leave the message a moved-from string.
    const std::string what = name;
    return UploadSurface(rgba, what, std::move(name));
}

// Each pixel holds red in its lowest byte and alpha in its highest: 0x80400020 splits into r 0x20,
// g 0, b 0x40 and a 0x80. The bytes are written out in the order R, G, B, A, which is what RGBA32
// means on either byte order. The vector must hold at least w * h pixels, as the upload reads that
// many.
std::shared_ptr<Texture2D> SdlGraphicsDevice::MakeTexture(int w, int h, const std::vector<uint32_t>& pixels,
                                                          std::string name)
{
    std::vector<uint8_t> straight(pixels.size() * 4);
    bool opaque = true;
    for (size_t i = 0; i < pixels.size(); ++i) {
        uint32_t p = pixels[i];
        auto r = static_cast<uint8_t>(p);
        auto g = static_cast<uint8_t>(p >> 8);
        auto b = static_cast<uint8_t>(p >> 16);
        auto a = static_cast<uint8_t>(p >> 24);
        straight[i * 4 + 0] = Unpremultiply(r, a);
        straight[i * 4 + 1] = Unpremultiply(g, a);
        straight[i * 4 + 2] = Unpremultiply(b, a);
        straight[i * 4 + 3] = a;
        // One pixel below 255 settles it for the whole picture, since the opaque format would lose
        // its alpha.
        opaque = opaque && a == 255;
    }
    SDL_Texture* handle = CreateStaticTexture(w, h, straight.data(), w * 4, opaque);
    if (!handle)
        throw std::runtime_error("cannot create texture \"" + name + "\": " + SDL_GetError());
    // A picture of one pixel also carries its colour, already in straight alpha.
    std::optional<SDL_Color> solid;
    if (pixels.size() == 1)
        solid = SDL_Color{straight[0], straight[1], straight[2], straight[3]};
    return std::make_shared<SdlTexture>(handle, w, h, std::move(name), life, solid, opaque);
}

// Draws the region into a new target texture of the region's full size, then puts back the render
// target, the clip and the source's blend and colour settings. All the checks that throw come
// before the first of these is changed.
std::shared_ptr<Texture2D> SdlGraphicsDevice::CopyRegion(const Texture2D& source, Rectangle sourceRect,
                                                         std::string name)
{
    const auto* src = dynamic_cast<const SdlTexture*>(&source);
    if (!src)
        throw std::invalid_argument("texture \"" + name + "\": the source is not this device's");
    SDL_Texture* sourceHandle = src->Handle(renderer);
    if (!sourceHandle)
        throw std::runtime_error("texture \"" + name + "\": the source could not be decoded");
    SDL_Texture* handle = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                                            sourceRect.Width, sourceRect.Height);
    if (!handle)
        throw std::runtime_error("cannot create texture \"" + name + "\": " + SDL_GetError());
    SDL_Texture* previous = SDL_GetRenderTarget(renderer);
    // Read before the target changes, as the clip goes with the target being left. The flag is
    // kept apart because an empty rectangle does not tell whether clipping was on.
    SDL_Rect oldClip;
    SDL_RenderGetClipRect(renderer, &oldClip);
    SDL_bool clipped = SDL_RenderIsClipEnabled(renderer);
    SDL_SetRenderTarget(renderer, handle);
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
    // A new target's pixels are undefined; clearing makes whatever the copy does not cover
    // transparent.
    SDL_RenderClear(renderer);
    // Copied, not blended: the tile keeps the sheet's own pixels and alpha.
    SDL_BlendMode mode;
    SDL_GetTextureBlendMode(sourceHandle, &mode);
    SDL_SetTextureBlendMode(sourceHandle, SDL_BLENDMODE_NONE);
    Uint8 r, g, b, a;
    // A tint or fade left on the source by an earlier draw would otherwise be multiplied into the
    // copy.
    SDL_GetTextureColorMod(sourceHandle, &r, &g, &b);
    SDL_GetTextureAlphaMod(sourceHandle, &a);
    SDL_SetTextureColorMod(sourceHandle, 255, 255, 255);
    SDL_SetTextureAlphaMod(sourceHandle, 255);
    // Only the part of the region that lies on the sheet.
    SDL_Rect s{sourceRect.X, sourceRect.Y, sourceRect.Width, sourceRect.Height};
    SDL_Rect whole{0, 0, source.Width(), source.Height()};
    SDL_Rect on;
    if (SDL_IntersectRect(&s, &whole, &on)) {
        // The overlap keeps its place within the region. For a 16 x 16 region at X -4, Y 0 on a 64
        // x 64 sheet, on is {0, 0, 12, 16} and d is {4, 0, 12, 16}: the left four columns stay
        // transparent.
        SDL_Rect d{on.x - s.x, on.y - s.y, on.w, on.h};
        SDL_RenderCopy(renderer, sourceHandle, &on, &d);
    }
    SDL_SetTextureBlendMode(sourceHandle, mode);
    SDL_SetTextureColorMod(sourceHandle, r, g, b);
    SDL_SetTextureAlphaMod(sourceHandle, a);
    // Target first, then clip, since SDL sets the clip on the current target.
    SDL_SetRenderTarget(renderer, previous);
    if (clipped)
        SDL_RenderSetClipRect(renderer, &oldClip);
    SDL_SetTextureBlendMode(handle, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(handle, SDL_ScaleModeLinear);
    return std::make_shared<SdlTexture>(handle, sourceRect.Width, sourceRect.Height, std::move(name), life);
}

// Frees what ~SdlTexture put aside while destruction was deferred. It needs a living renderer and
// no undrawn command that still names one of these handles. The list is emptied so that no handle
// is destroyed twice.
void SdlGraphicsDevice::DestroyPendingTextures()
{
    for (SDL_Texture* handle : life->PendingDestroy)
        SDL_DestroyTexture(handle);
    life->PendingDestroy.clear();
}

} // namespace platform
