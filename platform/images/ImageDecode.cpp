/*
 * Turns PNG or JPEG bytes into premultiplied pixels, and runs that work on a worker for images
 * that become textures. The header is parsed here first, so that the size caps apply before the
 * image library allocates a surface. PendingImage hands the result across threads: the worker
 * stores pixels or an error and then sets an atomic flag, and the polling thread takes the pixels
 * once it sees the flag and creates the texture.
 */
#include "platform/images/ImageDecode.h"

#include <SDL.h>

#include <cstring>
#include <mutex>

#include "platform/graphics/GraphicsDevice.h"
#include "platform/images/SdlImageLibrary.h"
#include "platform/system/WorkerPool.h"

namespace platform {

namespace {

// Each byte is widened to unsigned before the shift, as a first byte of 0x80 or more shifted by 24
// would not fit an int.
uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

int BigEndian16(const uint8_t* p)
{
    return int(p[0]) << 8 | int(p[1]);
}

// The fixed layout puts the IHDR name at byte 12, the width at 16 and the height at 20, hence the
// 24 bytes needed. A zero side passes here and is left to the caller.
bool PngHeaderSize(const uint8_t* d, size_t n, int& w, int& h)
{
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (n < 24 || std::memcmp(d, SIGNATURE, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0)
        return false;
    const uint32_t pw = BigEndian32(d + 16);
    const uint32_t ph = BigEndian32(d + 20);
    // Larger values would turn negative in the int results.
    if (pw > 0x7fffffff || ph > 0x7fffffff)
        return false;
    w = int(pw);
    h = int(ph);
    return true;
}

// The three codes left out lie within the range but carry tables or are reserved, so their bytes
// hold no frame size.
bool IsStartOfFrame(uint8_t m)
{
    return m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
}

// Walks from segment to segment until a frame header gives the size. After FF D8, a segment FF E0
// 00 10 starts at 2, has its length at 4, and the next marker is looked for at 4 + 16 = 20.
bool JpegHeaderSize(const uint8_t* d, size_t n, int& w, int& h)
{
    if (n < 4 || d[0] != 0xff || d[1] != 0xd8)
        return false;
    size_t i = 2;
    while (i + 1 < n) {
        if (d[i] != 0xff)
            return false;
        uint8_t marker = d[i + 1];
        if (marker == 0xff) { // fill byte
            ++i;
            continue;
        }
        i += 2;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // no length
        if (marker == 0xd9 || marker == 0xda)
            return false; // image data or end before any frame header
        if (i + 2 > n)
            return false;
        const int length = BigEndian16(d + i);
        // The length counts its own two bytes, so a smaller value cannot be right, and zero would
        // not move the walk past the field.
        if (length < 2)
            return false;
        if (IsStartOfFrame(marker)) {
            // From the length field on: two bytes of length, one of sample precision, two of
            // height, two of width. Height comes before width.
            if (i + 7 > n)
                return false;
            h = BigEndian16(d + i + 3);
            w = BigEndian16(d + i + 5);
            return true;
        }
        // A length that points past the data ends the loop, and the header counts as cut short.
        i += size_t(length);
    }
    return false;
}

void InitImageLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // SDL shares one record per pixel format, counted under a spin lock of
        // its own that ThreadSanitizer cannot see: a decode dropping the last
        // use of a format frees it while another decode makes it again. Held
        // here for the process (SDL's list keeps them reachable), the formats
        // that decoding meets are never freed. Palette formats are not shared.
        for (Uint32 format : {SDL_PIXELFORMAT_RGBA32, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB24,
                              SDL_PIXELFORMAT_BGR24, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR888})
            SDL_AllocFormat(format);
    });
}

} // namespace

// The outputs are written only on success, so a failed PNG check leaves nothing behind for the
// JPEG check.
bool ReadImageHeaderSize(const uint8_t* data, size_t size, int& width, int& height)
{
    if (!data)
        return false;
    return PngHeaderSize(data, size, width, height) || JpegHeaderSize(data, size, width, height);
}

DecodedImage DecodeImage(const std::vector<uint8_t>& bytes, const std::string& name)
{
    return DecodeImage(bytes, name, ImageDecodeLimits{});
}

DecodedImage DecodeImage(const std::vector<uint8_t>& bytes, const ImageDecodeLimits& limits)
{
    return DecodeImage(bytes, "image", limits);
}

DecodedImage DecodeImage(const std::vector<uint8_t>& bytes, const std::string& name,
                         const ImageDecodeLimits& limits)
{
    const auto fail = [&](const std::string& why) {
        return ImageDecodeError("image \"" + name + "\": " + why);
    };
    if (bytes.empty())
        throw fail("no data");
    if (bytes.size() > limits.MaxBytes)
        throw fail("larger than " + std::to_string(limits.MaxBytes) + " bytes");
    int w = 0;
    int h = 0;
    if (!ReadImageHeaderSize(bytes.data(), bytes.size(), w, h))
        throw fail("not a PNG or JPEG image");
    const auto tooLarge = [&](int side) { return side <= 0 || side > limits.MaxSide; };
    if (tooLarge(w) || tooLarge(h))
        throw fail(std::to_string(w) + "x" + std::to_string(h) + " pixels is outside 1.." +
                   std::to_string(limits.MaxSide) + " a side");

    InitImageLibraryOnce();
    const SdlImageLibrary* images = SdlImageLibrary::Get();
    if (!images)
        throw ImageDecoderUnavailable("image \"" + name + "\": cannot decode: " + SdlImageLibrary::Error());
    // The stream reads the vector's memory in place, so bytes must stay alive until the load
    // returns. The 1 passed to the loader has it close the stream, on failure too.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* loaded = rw ? images->Load_RW(rw, 1) : nullptr;
    if (!loaded)
        throw fail(std::string("cannot decode: ") + SDL_GetError());
    // Whatever the file's own format, the loop below then meets four bytes a pixel in the order R,
    // G, B, A.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba)
        throw fail(std::string("cannot convert: ") + SDL_GetError());
    // The first check trusted the header as parsed here; the buffer below is sized from what the
    // library really decoded.
    if (tooLarge(rgba->w) || tooLarge(rgba->h)) {
        SDL_FreeSurface(rgba);
        throw fail("decoded size is outside the limits");
    }
    DecodedImage image;
    image.Width = rgba->w;
    image.Height = rgba->h;
    image.Pixels.resize(size_t(rgba->w) * size_t(rgba->h));
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        // Rows are stepped by pitch, which may be more than width times 4.
        const auto* row = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch);
        for (int x = 0; x < rgba->w; ++x) {
            const uint8_t* p = row + size_t(x) * 4;
            const uint32_t a = p[3];
            // Rounds to the nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100. Alpha 255
            // keeps the colour as it is, and alpha 0 clears it. With green 100 and blue 0 the
            // packed pixel is 0x80003264.
            const auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
            image.Pixels[size_t(y) * size_t(rgba->w) + size_t(x)] =
                pre(p[0]) | pre(p[1]) << 8 | pre(p[2]) << 16 | a << 24;
        }
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return image;
}

// The task shares ownership of the image and its bytes, so a decode under way stays valid when the
// caller drops its pointer.
std::shared_ptr<PendingImage> PendingImage::Start(std::vector<uint8_t> bytes, std::string name,
                                                  WorkerPool& pool)
{
    std::shared_ptr<PendingImage> pending(new PendingImage(name));
    auto data = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    const bool posted = pool.Post([pending, data] {
        std::unique_ptr<DecodedImage> result;
        std::string error;
        bool refused = false;
        try {
            result = std::make_unique<DecodedImage>(DecodeImage(*data, pending->name));
        } catch (const ImageDecodeError& e) {
            // Only this type marks the bytes themselves as bad. A missing decoder falls to the
            // next handler and leaves refused false.
            error = e.what();
            refused = true;
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "image \"" + pending->name + "\": decoding failed";
        }
        {
            std::lock_guard guard(pending->lock);
            pending->decoded = std::move(result);
            pending->error = std::move(error);
            pending->refused = refused;
        }
        // Stored last, with release: a thread that reads true with acquire also sees the result,
        // error and refused written above.
        pending->done.store(true, std::memory_order_release);
    });
    // No task will touch the image now, so these writes need no lock. Poll returns Failed at once,
    // though done stays false.
    if (!posted) {
        pending->error = "image \"" + name + "\": no worker to decode it";
        pending->status = Status::Failed;
    }
    return pending;
}

PendingImage::Status PendingImage::Poll(GraphicsDevice& device)
{
    // A settled status is returned as it is, so the texture is made at most once.
    if (status != Status::Decoding || !done.load(std::memory_order_acquire))
        return status;
    std::unique_ptr<DecodedImage> image;
    {
        std::lock_guard guard(lock);
        // Moved out so that the pixels are freed when this call ends, whether or not the texture
        // could be made.
        image = std::move(decoded);
    }
    // No pixels means that the worker caught an exception and has already set error.
    if (!image) {
        status = Status::Failed;
        return status;
    }
    try {
        texture = device.CreateTexture(image->Width, image->Height, image->Pixels, name);
        status = Status::Ready;
    } catch (const std::exception& e) {
        // Here refused is still false, as the bytes did decode, so Refused() tells the caller that
        // the image itself was not at fault.
        error = e.what();
        status = Status::Failed;
    }
    return status;
}

} // namespace platform
