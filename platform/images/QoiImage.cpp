#include "platform/images/QoiImage.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/images/ImageDecode.h"

namespace platform::Qoi {

namespace {

constexpr uint8_t OP_RGB = 0xfe;
constexpr uint8_t OP_RGBA = 0xff;
constexpr uint8_t OP_INDEX = 0x00; // 00xxxxxx
constexpr uint8_t OP_DIFF = 0x40;  // 01xxxxxx
constexpr uint8_t OP_LUMA = 0x80;  // 10xxxxxx
constexpr uint8_t TAG_MASK = 0xc0;

// R, G, B and A in memory order, so a pixel is stored with one 4-byte copy.
struct Pixel {
    uint8_t R = 0, G = 0, B = 0, A = 0;
};
static_assert(sizeof(Pixel) == 4);

inline size_t Hash(const Pixel& p)
{
    return size_t(p.R * 3 + p.G * 5 + p.B * 7 + p.A * 11) & 63;
}

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

bool ReadHeaderSize(const uint8_t* data, size_t size, int& width, int& height)
{
    if (!data || size < HEADER_SIZE || std::memcmp(data, "qoif", 4) != 0)
        return false;
    const uint32_t w = BigEndian32(data + 4);
    const uint32_t h = BigEndian32(data + 8);
    const uint8_t channels = data[12];
    if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff || (channels != 3 && channels != 4))
        return false;
    width = int(w);
    height = int(h);
    return true;
}

bool DecodeRgba(const uint8_t* data, size_t size, uint8_t* pixels, size_t pitch)
{
    int width = 0;
    int height = 0;
    if (!ReadHeaderSize(data, size, width, height))
        throw ImageDecodeError("not a QOI image");
    // Chunks never reach into the end marker; a stream that would is cut short.
    const size_t end = size >= HEADER_SIZE + END_MARKER_SIZE ? size - END_MARKER_SIZE : HEADER_SIZE;
    // Below this offset every chunk (at most 5 bytes) is whole, so the hot loop
    // checks the length once per chunk rather than once per byte read.
    const size_t safeEnd = end >= 5 ? end - 4 : 0;
    size_t at = HEADER_SIZE;
    std::array<Pixel, 64> seen{};
    Pixel px{0, 0, 0, 255};
    int run = 0;
    // Only an RGBA chunk or a slot never written brings a pixel that is not
    // opaque: the other chunks keep the alpha, and the index holds their pixels.
    bool opaque = true;
    const auto need = [&](size_t bytes) {
        if (end - at < bytes)
            throw ImageDecodeError("QOI image data ends early");
    };
    for (int y = 0; y < height; ++y) {
        uint8_t* out = pixels + size_t(y) * pitch;
        uint8_t* const rowEnd = out + size_t(width) * 4;
        while (out < rowEnd) {
            if (run > 0) {
                // A run may cross rows; fill what this row holds of it.
                const size_t room = size_t(rowEnd - out) / 4;
                const size_t n = std::min(size_t(run), room);
                for (size_t i = 0; i < n; ++i, out += 4)
                    std::memcpy(out, &px, 4);
                run -= int(n);
                continue;
            }
            if (at >= safeEnd)
                need(1);
            const uint8_t op = data[at++];
            if ((op & TAG_MASK) == OP_INDEX) {
                // Most chunks of the generated art. A written slot holds a
                // pixel that hashes to it, so storing it back changes nothing;
                // a slot never written holds transparent black, whose slot is 0.
                px = seen[op];
                uint32_t bits;
                std::memcpy(&bits, &px, 4);
                if (bits == 0) {
                    seen[0] = px;
                    opaque = false;
                }
                std::memcpy(out, &px, 4);
                out += 4;
                continue;
            }
            if (op == OP_RGB) {
                if (at >= safeEnd)
                    need(3);
                px.R = data[at];
                px.G = data[at + 1];
                px.B = data[at + 2];
                at += 3;
            } else if (op == OP_RGBA) {
                if (at >= safeEnd)
                    need(4);
                std::memcpy(&px, data + at, 4);
                at += 4;
                opaque = opaque && px.A == 255;
            } else {
                switch (op & TAG_MASK) {
                case OP_DIFF:
                    px.R = uint8_t(px.R + ((op >> 4) & 3) - 2);
                    px.G = uint8_t(px.G + ((op >> 2) & 3) - 2);
                    px.B = uint8_t(px.B + (op & 3) - 2);
                    break;
                case OP_LUMA: {
                    if (at >= safeEnd)
                        need(1);
                    const uint8_t next = data[at++];
                    const int dg = (op & 0x3f) - 32;
                    px.R = uint8_t(px.R + dg + ((next >> 4) & 0x0f) - 8);
                    px.G = uint8_t(px.G + dg);
                    px.B = uint8_t(px.B + dg + (next & 0x0f) - 8);
                    break;
                }
                default: // 11xxxxxx, a run: this pixel and up to 61 more
                    run = op & 0x3f;
                    break;
                }
            }
            seen[Hash(px)] = px;
            std::memcpy(out, &px, 4);
            out += 4;
        }
    }
    return opaque;
}

} // namespace platform::Qoi
