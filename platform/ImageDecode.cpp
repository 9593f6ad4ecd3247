/*
 * Turns PNG or JPEG bytes into premultiplied pixels. The size is first read from the header by
 * hand and held against the limits, so an image that claims huge dimensions is refused before
 * SDL_image allocates anything for it. SDL_image then decodes, the result is converted to one byte
 * order, and its size must match the header's.
 */
#include "platform/ImageDecode.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <optional>
#include <string>

namespace platform {

namespace {

struct Size {
    int Width = 0;
    int Height = 0;
};

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Nothing returned means the bytes are not a PNG and another format may be tried; a PNG with a bad
// header throws instead.
std::optional<Size> PngSize(const std::vector<uint8_t>& b)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes cover the signature (8), the chunk's length and type (4 each), and the width and
    // height (4 each).
    if (b.size() < 24 || !std::equal(signature, signature + 8, b.begin()))
        return std::nullopt;
    if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R')
        throw ImageDecodeError("image: PNG without its header chunk");
    const uint32_t w = BigEndian32(&b[16]);
    const uint32_t h = BigEndian32(&b[20]);
    // Anything larger would turn negative in the casts to int below.
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        throw ImageDecodeError("image: PNG size out of range");
    return Size{static_cast<int>(w), static_cast<int>(h)};
}

// The size in the first start-of-frame segment.
std::optional<Size> JpegSize(const std::vector<uint8_t>& b)
{
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;
    size_t i = 2;
    while (i + 4 <= b.size()) {
        if (b[i] != 0xFF)
            throw ImageDecodeError("image: damaged JPEG segment");
        const uint8_t marker = b[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        // These markers stand alone, with no length field after them.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        // The length counts its own two bytes but not the two of the marker, so the next segment
        // starts at i + 2 + length. A length of 16 at i = 2 leads to 20.
        const size_t length = size_t(b[i + 2]) << 8 | b[i + 3];
        if (length < 2 || i + 2 + length > b.size())
            break;
        // C4, C8 and CC lie within the range but do not start a frame.
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // Seven bytes hold the length (2), the precision (1), the height (2) and the width
            // (2), so b[i + 8] is still inside the segment.
            if (length < 7)
                break;
            // The height comes first: 01 E0 02 80 is 480 high and 640 wide.
            const int h = b[i + 5] << 8 | b[i + 6];
            const int w = b[i + 7] << 8 | b[i + 8];
            return Size{w, h};
        }
        i += 2 + length;
    }
    // Reached when the data runs out and also from the breaks above, for a segment that is cut
    // short or too small.
    throw ImageDecodeError("image: JPEG without a frame header");
}

} // namespace

DecodedImage DecodeImage(const std::vector<uint8_t>& bytes, const ImageDecodeLimits& limits)
{
    if (bytes.empty())
        throw ImageDecodeError("image: no data");
    if (bytes.size() > limits.MaxBytes)
        throw ImageDecodeError("image: " + std::to_string(bytes.size()) + " bytes, more than the limit");
    std::optional<Size> size = PngSize(bytes);
    if (!size)
        size = JpegSize(bytes);
    if (!size)
        throw ImageDecodeError("image: neither PNG nor JPEG");
    if (size->Width <= 0 || size->Height <= 0 || size->Width > limits.MaxSide || size->Height > limits.MaxSide)
        throw ImageDecodeError("image: " + std::to_string(size->Width) + "x" + std::to_string(size->Height) +
                               " is outside the allowed size");

    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 makes IMG_Load_RW free rw, also when decoding fails.
    SDL_Surface* loaded = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!loaded)
        throw ImageDecodeError(std::string("image: cannot decode: ") + IMG_GetError());
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba)
        throw ImageDecodeError(std::string("image: cannot convert: ") + SDL_GetError());
    if (rgba->w != size->Width || rgba->h != size->Height) {
        SDL_FreeSurface(rgba);
        throw ImageDecodeError("image: decoded size differs from its header");
    }
    DecodedImage image;
    image.Width = rgba->w;
    image.Height = rgba->h;
    image.Pixels.resize(static_cast<size_t>(rgba->w) * static_cast<size_t>(rgba->h));
    for (int y = 0; y < rgba->h; ++y) {
        // Rows are pitch bytes apart, which may be more than four times the width.
        const auto* row = static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch;
        for (int x = 0; x < rgba->w; ++x) {
            const uint8_t* p = row + x * 4;
            const uint32_t a = p[3];
            // Adding 127 rounds to the nearest value: 201 at alpha 128 gives (25728 + 127) / 255 =
            // 101, where plain division gives 100. At alpha 255 the colour is unchanged.
            const uint32_t r = (p[0] * a + 127) / 255;
            const uint32_t g = (p[1] * a + 127) / 255;
            const uint32_t bl = (p[2] * a + 127) / 255;
            image.Pixels[static_cast<size_t>(y) * rgba->w + x] = r | g << 8 | bl << 16 | a << 24;
        }
    }
    SDL_FreeSurface(rgba);
    return image;
}

} // namespace platform
