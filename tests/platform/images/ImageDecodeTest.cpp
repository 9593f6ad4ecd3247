/*
 * Checks in-memory image decoding in two ways: directly through DecodeImage, and through
 * PendingImage, which decodes on a WorkerPool and hands out a texture once it has been polled with
 * a device. Inputs are PNG and JPEG bytes built in memory, a few junk byte runs, and bare headers
 * that announce a size without pixel data. The PendingImage tests start an image, poll it until it
 * leaves Decoding, and only then look at its texture, error or refusal.
 */
#include <gtest/gtest.h>

#include "platform/images/ImageDecode.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/system/WorkerPool.h"
#include "harness/PngBytes.h"
#include "support/TestSupport.h"

using namespace platform;

namespace {

// Pixels with an odd x + y are opaque red and the others half-transparent blue, so (0, 0) is blue
// and (1, 0) is red. Premultiplying leaves the red alone and changes the blue, which lets one
// image check both.
std::vector<uint8_t> Checker(int w, int h)
{
    return testsupport::PngBytes(w, h, [](int x, int y) {
        return (x + y) % 2 ? Color(255, 0, 0, 255) : Color(0, 0, 255, 128);
    });
}

// A PNG signature and IHDR announcing w x h, with nothing after it.
std::vector<uint8_t> PngHeaderOnly(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG stores sizes high byte first: 4097 becomes 0, 0, 16, 1.
    for (uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(uint8_t(v >> shift));
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

TEST(ImageDecode, PngAndJpegBecomePremultipliedPixels)
{
    DecodedImage png = DecodeImage(Checker(3, 2), "checker");
    ASSERT_EQ(png.Width, 3);
    ASSERT_EQ(png.Height, 2);
    EXPECT_EQ(png.Pixels[1], Color(255, 0, 0, 255).PackedValue());
    // Half-transparent blue is stored premultiplied: blue 255 at alpha 128 is 128.
    EXPECT_EQ(png.Pixels[0], Color(0, 0, 128, 128).PackedValue());

    auto jpeg = testsupport::JpegBytes(16, 8, [](int, int) { return Color(0, 200, 0); });
    int w = 0, h = 0;
    ASSERT_TRUE(ReadImageHeaderSize(jpeg.data(), jpeg.size(), w, h));
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    DecodedImage j = DecodeImage(jpeg, "green");
    EXPECT_EQ(j.Width, 16);
    // JPEG is lossy, so green may be off by up to 6. It sits in bits 8 to 15 of the packed value.
    EXPECT_NEAR(int(j.Pixels[0] >> 8 & 0xff), 200, 6);
}

TEST(ImageDecode, RefusesGarbageAndOversizedImagesBeforeDecoding)
{
    std::vector<uint8_t> cut = Checker(4, 4);
    cut.resize(cut.size() / 2);
    std::vector<uint8_t> huge(DecodedImage::MAX_BYTES + 1, 0);
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
    };
    // 4097 is one past the side that still decodes in the check after the loop. 0x80000000 does
    // not fit a positive int, so it must be refused rather than wrap to a negative width.
    const Case cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"cut-off png", cut},
        {"six megabytes", huge},
        {"gif", gif},
        {"wider than 4096", PngHeaderOnly(4097, 10)},
        {"taller than 4096", PngHeaderOnly(10, 4097)},
        {"zero wide", PngHeaderOnly(0, 10)},
        {"2^31 wide", PngHeaderOnly(0x80000000u, 10)},
        {"jpeg header only", {0xff, 0xd8, 0xff}},
    };
    // The name passed to DecodeImage must come back in the error text. ADD_FAILURE does not throw,
    // so the remaining cases still run after one wrongly decodes.
    for (const Case& c : cases) {
        try {
            DecodeImage(c.Bytes, c.Name);
            ADD_FAILURE() << c.Name << " decoded";
        } catch (const ImageDecodeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Name), std::string::npos) << e.what();
        }
    }
    // The largest allowed side still decodes.
    EXPECT_EQ(DecodeImage(testsupport::PngBytes(4096, 1, [](int, int) { return Color::White(); }), "edge").Width,
              4096);
}

TEST(PendingImage, DecodesOnAWorkerAndMakesTheTextureOnPoll)
{
    WorkerPool pool(1, "decode-test");
    RecordingGraphicsDevice device(100, 100);
    auto good = PendingImage::Start(Checker(5, 7), "good", pool);
    auto bad = PendingImage::Start({1, 2, 3}, "bad", pool);
    ASSERT_TRUE(testsupport::WaitFor([&] { return good->Poll(device) != PendingImage::Status::Decoding; }));
    ASSERT_TRUE(testsupport::WaitFor([&] { return bad->Poll(device) != PendingImage::Status::Decoding; }));
    // Polling again after the end must repeat the final status.
    EXPECT_EQ(good->Poll(device), PendingImage::Status::Ready);
    ASSERT_TRUE(good->Texture());
    EXPECT_EQ(good->Texture()->Width(), 5);
    EXPECT_EQ(good->Texture()->Height(), 7);
    // Bad bytes do not throw out of Start or Poll: they show up as Failed, with no texture and the
    // image's name in the error.
    EXPECT_EQ(bad->Poll(device), PendingImage::Status::Failed);
    EXPECT_FALSE(bad->Texture());
    EXPECT_NE(bad->Error().find("bad"), std::string::npos);
}

// Only bytes that are no image are refused; a missing worker or texture is no
// fault of the image, so its owner may try it again later.
TEST(PendingImage, OnlyBytesThatAreNoImageAreRefused)
{
    // PoolStopped and DeviceFails break the surroundings rather than the bytes; Refused is the
    // answer expected for them.
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        bool PoolStopped;
        bool DeviceFails;
        bool Refused;
    };
    const Case cases[] = {
        {"not an image", {1, 2, 3}, false, false, true},
        {"past the pixel cap", PngHeaderOnly(5000, 1), false, false, true},
        {"no worker to decode it", Checker(2, 2), true, false, false},
        {"no texture for it", Checker(2, 2), false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WorkerPool pool(1, "decode-test");
        // The pool stops before Start, so the status must leave Decoding without a worker's help,
        // or the wait below would not succeed.
        if (c.PoolStopped)
            pool.Shutdown();
        RecordingGraphicsDevice device(10, 10);
        device.FailTextureCreation(c.DeviceFails);
        auto image = PendingImage::Start(c.Bytes, "case", pool);
        ASSERT_TRUE(
            testsupport::WaitFor([&] { return image->Poll(device) != PendingImage::Status::Decoding; }));
        // All four cases end as Failed, so the status alone cannot tell an owner whether another
        // try makes sense; Refused() does.
        EXPECT_EQ(image->Poll(device), PendingImage::Status::Failed);
        EXPECT_EQ(image->Refused(), c.Refused);
        EXPECT_FALSE(image->Error().empty());
    }
}

} // namespace
