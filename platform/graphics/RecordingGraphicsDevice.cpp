/*
 * Implements a graphics device that draws nothing: quads and clears are appended to lists,
 * presents are counted, and textures carry a size and a name. Sizes come from the image header
 * where possible; an in-memory image that is not a PNG is decoded once to learn its size and its
 * pixels are dropped. The lists grow from frame to frame until Reset empties them.
 */
#include "platform/graphics/RecordingGraphicsDevice.h"

#include <SDL.h>

#include <cstring>
#include <stdexcept>

#include "platform/files/ContentFile.h"
#include "platform/images/QoiImage.h"
#include "platform/images/SdlImageLibrary.h"

namespace platform {

namespace {

class RecordedTexture final : public Texture2D {
public:
    RecordedTexture(int w, int h, std::string name) : Texture2D(w, h, std::move(name)) {}
};

// Width and height from a PNG signature and IHDR chunk; false when not a PNG.
bool PngSize(const uint8_t* data, size_t size, int& w, int& h)
{
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The 24 bytes run up to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk
    // type, then width and height at 16 and 20.
    if (size < 24 || std::memcmp(data, SIGNATURE, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    // PNG stores numbers with the high byte first: 00 00 01 40 is 320.
    auto be32 = [](const uint8_t* p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    uint32_t width = be32(data + 16);
    uint32_t height = be32(data + 20);
    // Anything above the largest int would turn negative in the casts below.
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff)
        return false;
    w = static_cast<int>(width);
    h = static_cast<int>(height);
    return true;
}

} // namespace

RecordingGraphicsDevice::RecordingGraphicsDevice(int width, int height) : width(width), height(height)
{
    SetScissorRectangle({0, 0, width, height});
}

std::shared_ptr<Texture2D> RecordingGraphicsDevice::LoadTextureFile(const std::filesystem::path& png,
                                                                    std::string name)
{
    uint8_t header[24] = {};
    std::uintmax_t fileSize = 0;
    // Only the start of the file is read; got says how many bytes of header are real, so a file
    // that is too short fails the size check in PngSize.
    const size_t got = ContentFile::ReadStart(png, header, sizeof header, fileSize);
    int w = 0;
    int h = 0;
    if (!PngSize(header, got, w, h) && !Qoi::ReadHeaderSize(header, got, w, h))
        throw std::runtime_error("not a PNG or QOI texture: \"" + png.string() + "\"");
    return std::make_shared<RecordedTexture>(w, h, std::move(name));
}

std::shared_ptr<Texture2D> RecordingGraphicsDevice::LoadTextureFromMemory(const std::vector<uint8_t>& bytes,
                                                                          std::string name)
{
    int w = 0;
    int h = 0;
    if (PngSize(bytes.data(), bytes.size(), w, h))
        return std::make_shared<RecordedTexture>(w, h, std::move(name));
    // Other formats (JPEG banners): let the image library find the size.
    const SdlImageLibrary* images = SdlImageLibrary::Get();
    if (!images)
        throw std::runtime_error("cannot decode image \"" + name + "\": " + SdlImageLibrary::Error());
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 hands rw over to the loader, which closes it on failure too, so it must not be closed
    // here.
    SDL_Surface* surface = rw ? images->Load_RW(rw, 1) : nullptr;
    if (!surface)
        throw std::runtime_error("cannot decode image \"" + name + "\": " + SDL_GetError());
    w = surface->w;
    h = surface->h;
    SDL_FreeSurface(surface);
    return std::make_shared<RecordedTexture>(w, h, std::move(name));
}

std::shared_ptr<Texture2D> RecordingGraphicsDevice::MakeTexture(int w, int h, const std::vector<uint32_t>&,
                                                                std::string name)
{
    // Only this method heeds the switch; loading images and CopyRegion go on working while it is
    // set.
    if (failTextures)
        throw std::runtime_error("texture \"" + name + "\": the device cannot make it");
    return std::make_shared<RecordedTexture>(w, h, std::move(name));
}

std::shared_ptr<Texture2D> RecordingGraphicsDevice::CopyRegion(const Texture2D&, Rectangle sourceRect,
                                                               std::string name)
{
    // The source is not looked at: the new texture takes its size straight from the rectangle.
    return std::make_shared<RecordedTexture>(sourceRect.Width, sourceRect.Height, std::move(name));
}

void RecordingGraphicsDevice::Clear(Color color)
{
    clears.push_back(color);
}

void RecordingGraphicsDevice::DrawQuad(const SpriteQuad& quad)
{
    // The name and corners are stored with the quad, so a record can be checked by name without
    // following its texture pointer. A quad without a texture is recorded too, under an empty
    // name.
    draws.push_back({quad, quad.Texture ? quad.Texture->Name() : std::string(), QuadCorners(quad)});
}

void RecordingGraphicsDevice::Present()
{
    ++presentCount;
}

void RecordingGraphicsDevice::ResizeBackBuffer(int w, int h)
{
    // A zero or negative size is ignored and the old one stays.
    if (w <= 0 || h <= 0)
        return;
    width = w;
    height = h;
}

void RecordingGraphicsDevice::Reset()
{
    // The back-buffer size and the failTextures switch survive a reset.
    draws.clear();
    clears.clear();
    presentCount = 0;
}

} // namespace platform
