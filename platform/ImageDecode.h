#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace platform {

// An image decoded from bytes in memory, ready for CreateTexture.
struct DecodedImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels; // 0xAABBGGRR, premultiplied, row by row
};

struct ImageDecodeLimits {
    size_t MaxBytes = 5 * 1024 * 1024;
    int MaxSide = 4096;
};

class ImageDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes PNG or JPEG bytes on the calling thread (any thread: no renderer is
// touched). The size in the header is checked against the limits before any
// pixel is decoded; anything else, damaged or too large, throws ImageDecodeError.
DecodedImage DecodeImage(const std::vector<uint8_t>& bytes, const ImageDecodeLimits& limits = {});

} // namespace platform
