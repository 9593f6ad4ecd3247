#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// The "Quite OK Image" format, which the content generator writes for every
// texture: lossless, straight alpha, and several times quicker to decode than
// PNG, which is most of what a start-up waits for.
namespace Qoi {

constexpr size_t HEADER_SIZE = 14;
constexpr size_t END_MARKER_SIZE = 8;

// True when the data starts with a QOI header; its size is then read into
// width and height (both at least 1, else false).
bool ReadHeaderSize(const uint8_t* data, size_t size, int& width, int& height);

// The most bytes a QOI file of that size needs: each pixel in a chunk of its
// own, the longest (5 bytes), between the header and the end marker.
constexpr size_t MaxFileBytes(int width, int height)
{
    return HEADER_SIZE + size_t(width) * size_t(height) * 5 + END_MARKER_SIZE;
}

// Decodes the pixels of a QOI file into rows of width x 4 bytes (R, G, B, A,
// straight alpha), `pitch` bytes apart, which the caller has made for the
// width and height ReadHeaderSize gave. True when every pixel is opaque.
// Throws ImageDecodeError when the data is not QOI, or its pixels end before
// the picture does.
bool DecodeRgba(const uint8_t* data, size_t size, uint8_t* pixels, size_t pitch);

} // namespace Qoi

} // namespace platform
