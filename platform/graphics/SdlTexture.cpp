/*
 * Keeps a picture as an SDL texture, either around a handle made elsewhere or as the path of a QOI
 * file whose pixels Decode turns into a handle later. The textures share an SdlTextureLife, which
 * tells the destructor whether the renderer still lives and whether a handle must wait in
 * PendingDestroy. The free functions turn image files into RGBA32 surfaces and judge opacity and
 * pixel formats for the texture making.
 */
#include "platform/graphics/SdlTexture.h"

#include <SDL.h>

#include <iostream>
#include <stdexcept>
#include <utility>

#include "platform/files/ContentFile.h"
#include "platform/images/QoiImage.h"
#include "platform/images/SdlImageLibrary.h"

namespace platform {

// Owns the handle from here on. The serial is counted up for each texture, so two stay distinct
// even when SDL reuses a freed handle's address.
SdlTexture::SdlTexture(SDL_Texture* handle, int w, int h, std::string name,
                       std::shared_ptr<SdlTextureLife> life, std::optional<SDL_Color> solid, bool opaque)
    : Texture2D(w, h, std::move(name)), handle(handle), serial(++nextSerial), life(std::move(life)),
      solid(solid), opaque(opaque)
{
}

// No handle yet; w and h come from the file's header, and Decode holds the file to them.
SdlTexture::SdlTexture(std::filesystem::path qoi, int w, int h, std::string name,
                       std::shared_ptr<SdlTextureLife> life)
    : Texture2D(w, h, std::move(name)), handle(nullptr), serial(++nextSerial), life(std::move(life)),
      source(std::move(qoi))
{
}

// A QOI picture never decoded, or one that failed, has no handle to free. The shared life can
// still be asked after the device is gone.
SdlTexture::~SdlTexture()
{
    // SDL_DestroyRenderer already freed the texture when the device went first.
    if (!handle || !life->RendererAlive)
        return;
    // A frame not drawn yet may still name it.
    if (life->DeferDestroy)
        life->PendingDestroy.push_back(handle);
    else
        SDL_DestroyTexture(handle);
}

// The path is moved out before anything can fail, so a failed file is not read a second time.
// Failures caught here leave handle null.
void SdlTexture::Decode(SDL_Renderer* renderer) const
{
    // Read once: the pixels stay, so a file changed or removed later changes nothing.
    const std::filesystem::path file = std::exchange(source, {});
    SDL_Texture* made = nullptr;
    try {
        const std::string read = ContentFile::Read(file, Qoi::MaxFileBytes(Width(), Height()));
        if (read.empty())
            throw std::runtime_error("the file is empty now");
        const auto* data = reinterpret_cast<const uint8_t*>(read.data());
        int w = 0;
        int h = 0;
        // Width and height were given out at loading, so a file replaced by one of another size is
        // refused.
        if (!Qoi::ReadHeaderSize(data, read.size(), w, h) || w != Width() || h != Height())
            throw std::runtime_error("the file changed since it was loaded");
        const bool software = life->SoftwareRenderer;
        // The software renderer's texture is plain memory: decode straight into it.
        // Elsewhere a streaming texture would keep a second copy, so upload once.
        made = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                 software ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, w, h);
        if (!made)
            throw std::runtime_error(SDL_GetError());
        if (software) {
            void* pixels = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(made, nullptr, &pixels, &pitch) != 0)
                throw std::runtime_error(SDL_GetError());
            // The texture must be unlocked before the outer handler destroys it. Rows are written
            // pitch bytes apart, which may be more than w * 4.
            try {
                opaque = Qoi::DecodeRgba(data, read.size(), static_cast<uint8_t*>(pixels), size_t(pitch));
            } catch (...) {
                SDL_UnlockTexture(made);
                throw;
            }
            SDL_UnlockTexture(made);
        } else {
            std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
            opaque = Qoi::DecodeRgba(data, read.size(), rgba.data(), size_t(w) * 4);
            if (SDL_UpdateTexture(made, nullptr, rgba.data(), w * 4) != 0)
                throw std::runtime_error(SDL_GetError());
        }
        SDL_SetTextureBlendMode(made, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(made, SDL_ScaleModeLinear);
        // Set last, so the handler below never destroys a texture that handle already names.
        handle = made;
    } catch (const std::exception& e) {
        if (made)
            SDL_DestroyTexture(made);
        // Drawn as nothing from now on; the game goes on.
        std::cerr << "texture \"" << Name() << "\" cannot be decoded (" << file.string() << "): " << e.what()
                  << '\n';
    }
}

// Alpha is the fourth byte of a pixel only in RGBA32; any other format answers false, which merely
// keeps the alpha channel.
bool AllOpaque(const SDL_Surface* rgba)
{
    if (!rgba || rgba->format->format != SDL_PIXELFORMAT_RGBA32)
        return false;
    const auto* row = static_cast<const uint8_t*>(rgba->pixels);
    for (int y = 0; y < rgba->h; ++y, row += rgba->pitch)
        for (int x = 0; x < rgba->w; ++x)
            if (row[x * 4 + 3] != 255)
                return false;
    return true;
}

// The 32-bit format with the same colour masks and no alpha: ARGB8888 gives RGB888, whose top byte
// is unused. A 16-bit format such as RGB565 gives UNKNOWN.
Uint32 WithoutAlpha(Uint32 format)
{
    int bpp = 0;
    Uint32 r = 0, g = 0, b = 0, a = 0;
    if (format == SDL_PIXELFORMAT_UNKNOWN || !SDL_PixelFormatEnumToMasks(format, &bpp, &r, &g, &b, &a) ||
        bpp != 32)
        return SDL_PIXELFORMAT_UNKNOWN;
    return SDL_MasksToPixelFormatEnum(32, r, g, b, 0);
}

// Gives either a surface the caller must free, or null with the failed step as a verb for the
// caller's message and the reason.
DecodedSurface DecodeFile(const std::filesystem::path& png)
{
    const SdlImageLibrary* images = SdlImageLibrary::Get();
    if (!images)
        return {nullptr, "load", SdlImageLibrary::Error()};
    std::string bytes;
    try {
        bytes = ContentFile::Read(png);
    } catch (const std::exception& e) {
        return {nullptr, "read", e.what()};
    }
    // The stream reads from bytes without copying, so bytes must outlive the load.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* loaded = rw ? images->Load_RW(rw, 1) : nullptr;
    if (!loaded)
        return {nullptr, "load", SDL_GetError()};
    if (loaded->format->format == SDL_PIXELFORMAT_RGBA32)
        return {loaded, {}, {}}; // already what the texture takes: no second copy
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba)
        return {nullptr, "convert", SDL_GetError()};
    return {rgba, {}, {}};
}

} // namespace platform
