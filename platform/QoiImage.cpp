/*
 * Reads QOI images: ReadHeaderSize checks the header, and DecodeRgba calls it before unpacking the
 * chunks into rows of RGBA bytes. Decoding carries the last pixel, a table of 64 seen pixels and a
 * run count from one pixel to the next, so it can only go from the start in order.
 */
#include "platform/QoiImage.h"

#include <array>
#include <cstring>

#include "platform/ImageDecode.h"

namespace platform::Qoi {

namespace {

constexpr uint8_t OP_RGB = 0xfe;
constexpr uint8_t OP_RGBA = 0xff;
constexpr uint8_t OP_INDEX = 0x00; // 00xxxxxx
constexpr uint8_t OP_DIFF = 0x40;  // 01xxxxxx
constexpr uint8_t OP_LUMA = 0x80;  // 10xxxxxx
constexpr uint8_t TAG_MASK = 0xc0;

struct Pixel {
    uint8_t R = 0, G = 0, B = 0, A = 0;
};

// The slot of a pixel in the table of seen ones. Opaque black gives 255 * 11 = 2805, and 2805 % 64
// = 53.
int Hash(const Pixel& p)
{
    return (p.R * 3 + p.G * 5 + p.B * 7 + p.A * 11) % 64;
}

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

// Leaves width and height alone on failure. The upper limit makes both fit an int.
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

// The caller provides height rows of pitch bytes, each with room for width * 4. When the data ends
// early it throws, with the pixels decoded so far already written.
void DecodeRgba(const uint8_t* data, size_t size, uint8_t* pixels, size_t pitch)
{
    int width = 0;
    int height = 0;
    if (!ReadHeaderSize(data, size, width, height))
        throw ImageDecodeError("not a QOI image");
    // Chunks never reach into the end marker; a stream that would is cut short.
    const size_t end = size >= HEADER_SIZE + END_MARKER_SIZE ? size - END_MARKER_SIZE : HEADER_SIZE;
    size_t at = HEADER_SIZE;
    std::array<Pixel, 64> seen{};
    Pixel px{0, 0, 0, 255};
    int run = 0;
    // Called before every read, so at never passes end and the unsigned subtraction cannot wrap.
    const auto need = [&](size_t bytes) {
        if (end - at < bytes)
            throw ImageDecodeError("QOI image data ends early");
    };
    for (int y = 0; y < height; ++y) {
        uint8_t* out = pixels + size_t(y) * pitch;
        for (int x = 0; x < width; ++x, out += 4) {
            // The count lives outside both loops, so a run carries on into the next row.
            if (run > 0) {
                --run;
            } else {
                need(1);
                const uint8_t op = data[at++];
                // The two full-byte codes also have 11 as top bits, so they must be tested before
                // the run.
                if (op == OP_RGB) {
                    need(3);
                    px.R = data[at];
                    px.G = data[at + 1];
                    px.B = data[at + 2];
                    at += 3;
                } else if (op == OP_RGBA) {
                    need(4);
                    px = {data[at], data[at + 1], data[at + 2], data[at + 3]};
                    at += 4;
                } else if ((op & TAG_MASK) == OP_INDEX) {
                    px = seen[op];
                } else if ((op & TAG_MASK) == OP_DIFF) {
                    // Two bits per channel, stored with 2 added: 0x5b changes R by -1, G by 0 and
                    // B by +1. The cast wraps, so 0 - 1 becomes 255.
                    px.R = uint8_t(px.R + ((op >> 4) & 3) - 2);
                    px.G = uint8_t(px.G + ((op >> 2) & 3) - 2);
                    px.B = uint8_t(px.B + (op & 3) - 2);
                } else if ((op & TAG_MASK) == OP_LUMA) {
                    need(1);
                    const uint8_t next = data[at++];
                    // Green's change is the base for the other two. Bytes 0xa5 0x97 give dg = 37 -
                    // 32 = 5, so R changes by 5 + 9 - 8 = 6 and B by 5 + 7 - 8 = 4.
                    const int dg = (op & 0x3f) - 32;
                    px.R = uint8_t(px.R + dg + ((next >> 4) & 0x0f) - 8);
                    px.G = uint8_t(px.G + dg);
                    px.B = uint8_t(px.B + dg + (next & 0x0f) - 8);
                } else { // 11xxxxxx, a run: this pixel and up to 61 more
                    run = op & 0x3f;
                }
                // Stored after every kind of chunk, runs included, since a later index chunk may
                // refer to it.
                seen[size_t(Hash(px))] = px;
            }
            out[0] = px.R;
            out[1] = px.G;
            out[2] = px.B;
            out[3] = px.A;
        }
    }
}

} // namespace platform::Qoi
