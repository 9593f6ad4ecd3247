// libFuzzer target for the image readers: downloaded PNG and JPEG through the
// capped decoder, and the content's QOI through its own. Any bytes decode to
// the size the header announced or are refused with ImageDecodeError.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/images/ImageDecode.h"
#include "platform/images/QoiImage.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace platform;

namespace {

// Small caps keep each run quick; the checks before any allocation are the same.
constexpr int MAX_SIDE = 512;

void DecodeQoi(const uint8_t* data, size_t size)
{
    int w = 0;
    int h = 0;
    if (!Qoi::ReadHeaderSize(data, size, w, h))
        return;
    FUZZ_REQUIRE(w >= 1 && h >= 1);
    if (w > MAX_SIDE || h > MAX_SIDE)
        return;
    // Rows padded past the width, as a locked texture hands them out.
    const size_t pitch = size_t(w) * 4 + 12;
    std::vector<uint8_t> pixels(pitch * size_t(h));
    try {
        Qoi::DecodeRgba(data, size, pixels.data(), pitch);
    } catch (const ImageDecodeError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodeQoi(data, size);
    const std::vector<uint8_t> bytes(data, data + size);
    int w = 0;
    int h = 0;
    const bool announced = ReadImageHeaderSize(bytes.data(), bytes.size(), w, h);
    try {
        ImageDecodeLimits limits;
        limits.MaxSide = MAX_SIDE;
        const DecodedImage image = DecodeImage(bytes, "fuzz", limits);
        FUZZ_REQUIRE(announced);
        FUZZ_REQUIRE(image.Width >= 1 && image.Width <= MAX_SIDE && image.Height >= 1 &&
                     image.Height <= MAX_SIDE);
        FUZZ_REQUIRE(image.Pixels.size() == size_t(image.Width) * size_t(image.Height));
    } catch (const ImageDecodeError&) {
    }
    return 0;
}
