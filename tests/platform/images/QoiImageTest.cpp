// The QOI textures: the decoder against hand-made streams and against the
// image library's own reader on every generated texture, damaged files, and
// the device's decode on first draw.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/drawing/ContentManager.h"
#include "platform/images/ImageDecode.h"
#include "platform/images/QoiImage.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/graphics/SdlGraphicsDevice.h"
#include "platform/drawing/SpriteBatch.h"
#include "support/TestSupport.h"

using namespace platform;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the 14 header bytes: magic, width and height high byte first, channel count, then a zero
// colour space byte. The channel count lands at offset 12, where a later test overwrites it.
Bytes Header(uint32_t w, uint32_t h, uint8_t channels = 4)
{
    Bytes b = {'q', 'o', 'i', 'f'};
    for (uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(uint8_t(v >> shift));
    b.push_back(channels);
    b.push_back(0);
    return b;
}

// Appends the eight-byte QOI end marker. A stream needs it to count as whole, even when all its
// pixels are present.
void End(Bytes& b)
{
    b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0, 1});
}

// A QOI file of the pixels (straight RGBA bytes), each written whole.
Bytes Plain(uint32_t w, uint32_t h, const Bytes& rgba)
{
    Bytes b = Header(w, h);
    // Each pixel becomes a five-byte RGBA chunk behind the tag 0xff, so no pixel depends on the
    // one before. Nothing compares w * h with the data here: the caller must pass w * h * 4 bytes.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        b.insert(b.end(), {0xff, rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]});
    End(b);
    return b;
}

// Reads the size first, because DecodeRgba writes into a buffer the caller has already sized. The
// stride is w * 4, so rows lie without gaps and the result compares directly with a flat list of
// bytes. A refused header throws ImageDecodeError, the type the damaged-data test expects from
// DecodeRgba too.
Bytes Decode(const Bytes& file)
{
    int w = 0;
    int h = 0;
    if (!Qoi::ReadHeaderSize(file.data(), file.size(), w, h))
        throw ImageDecodeError("no header");
    Bytes out(size_t(w) * size_t(h) * 4);
    Qoi::DecodeRgba(file.data(), file.size(), out.data(), size_t(w) * 4);
    return out;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    // The stream closes when the function returns, so the bytes are flushed before a test loads
    // the file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(Qoi, DecodesEveryKindOfChunk)
{
    // 4 x 2: RGBA, DIFF, LUMA, RGB, INDEX back to the first, then a run of three.
    Bytes file = Header(4, 2);
    file.insert(file.end(), {0xff, 10, 20, 30, 128}); // (10, 20, 30, 128)
    // Each two-bit field holds its difference plus 2, so 3 means +1, 0 means -2 and 2 means 0.
    file.push_back(0x40 | 3 << 4 | 0 << 2 | 2);       // dr +1, dg -2, db 0 -> (11, 18, 30, 128)
    // Green's difference is stored plus 32; red's and blue's are relative to green's and stored
    // plus 8. From (11, 18, 30): green 18 + 5 = 23, red 11 + 5 + 7 = 23, blue 30 + 5 - 8 = 27.
    file.insert(file.end(), {0x80 | (5 + 32), (7 + 8) << 4 | (-8 + 8)}); // dg +5, dr-dg +7, db-dg -8
    file.insert(file.end(), {0xfe, 200, 201, 202});                      // alpha kept: (200, 201, 202, 128)
    // The sum is 30 + 100 + 210 + 1408 = 1748, which leaves slot 20. An index chunk has its top
    // two bits clear, so the slot number is the whole byte.
    const int firstSlot = (10 * 3 + 20 * 5 + 30 * 7 + 128 * 11) % 64;
    file.push_back(uint8_t(firstSlot)); // (10, 20, 30, 128) again
    // A run stores its length minus one, so 2 means three pixels. With the five before it that
    // fills all eight.
    file.push_back(0xc0 | 2);           // three more of it
    End(file);
    const Bytes expected = {10, 20, 30, 128, 11, 18, 30, 128, 23, 23, 27, 128, 200, 201, 202, 128,
                            10, 20, 30, 128, 10, 20, 30, 128, 10, 20, 30, 128, 10,  20,  30,  128};
    EXPECT_EQ(Decode(file), expected);
}

TEST(Qoi, StartsFromOpaqueBlackAndAnEmptyIndex)
{
    Bytes file = Header(2, 1);
    // The start pixel hashes to slot 53 (255 * 11 % 64), so slot 0 stays unwritten whether or not
    // a run stores its pixel.
    file.push_back(0xc0); // a run of one of the start pixel
    file.push_back(0x00); // slot 0, never written: all zero
    End(file);
    EXPECT_EQ(Decode(file), (Bytes{0, 0, 0, 255, 0, 0, 0, 0}));
}

TEST(Qoi, AReadOfAnUnwrittenSlotStoresTransparentBlackInSlotZero)
{
    // (64, 0, 0, 0) hashes to slot 0. Reading slot 5, never written, gives
    // (0, 0, 0, 0), which the format stores at its own hash: slot 0 again.
    Bytes file = Header(3, 1);
    file.insert(file.end(), {0xff, 64, 0, 0, 0});
    // This read replaces (64, 0, 0, 0) in slot 0 with zeros. A decoder that did not store after an
    // index chunk would give 64 again for the third pixel.
    file.push_back(0x05);
    file.push_back(0x00);
    End(file);
    EXPECT_EQ(Decode(file), (Bytes{64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Qoi, RefusesWhatIsNoQoiAndDataThatEndsEarly)
{
    int w = 0;
    int h = 0;
    // The last entry is a full 14-byte header for a 1 x 1 image with four channels, so only its
    // capital letters can get it refused.
    for (const Bytes& header :
         {Bytes{'q', 'o', 'i'}, Header(0, 3), Header(3, 0), Header(2, 2, 5), Header(0x80000000u, 1),
          Bytes{'Q', 'O', 'I', 'F', 0, 0, 0, 1, 0, 0, 0, 1, 4, 0}})
        EXPECT_FALSE(Qoi::ReadHeaderSize(header.data(), header.size(), w, h));

    // 14 header bytes, six chunks of five and the end marker make 52 bytes. The pixels are
    // complete at byte 44, yet a cut inside the marker must fail as well. The uncut file is
    // decoded first, so the throws below can be put down to the cut.
    const Bytes whole = Plain(3, 2, Bytes(24, 7));
    ASSERT_NO_THROW(Decode(whole));
    // Cut anywhere, the data never reads past its end (the sanitizer watches) and fails.
    for (size_t size = Qoi::HEADER_SIZE; size < whole.size(); ++size) {
        // A copy of just the kept bytes puts the end of the vector at the cut. Passing a shorter
        // size over `whole` would hide an overrun, since the bytes behind it would still be valid
        // memory.
        Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
        Bytes out(24);
        EXPECT_THROW(Qoi::DecodeRgba(cut.data(), cut.size(), out.data(), 12), ImageDecodeError) << size;
    }
}

// The generator's files read the same through our decoder and the image library's.
TEST(Qoi, EveryGeneratedTextureMatchesTheImageLibrarysReading)
{
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testsupport::ContentDir())) {
        if (entry.path().extension() != ".qoi")
            continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), {});
        const Bytes ours = Decode(file);
        SDL_Surface* loaded = IMG_Load(entry.path().c_str());
        ASSERT_NE(loaded, nullptr) << entry.path() << ": " << IMG_GetError();
        // RGBA32 means the bytes R, G, B, A in memory on any byte order, the layout that Decode
        // returns.
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        ASSERT_NE(rgba, nullptr);
        // The size is compared first and `same` guards the loop, so memcmp never runs past a
        // buffer of the wrong size. Rows are compared one by one because SDL's pitch may be wider
        // than w * 4.
        bool same = ours.size() == size_t(rgba->w) * size_t(rgba->h) * 4;
        for (int y = 0; same && y < rgba->h; ++y)
            same = std::memcmp(ours.data() + size_t(y) * size_t(rgba->w) * 4,
                               static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch),
                               size_t(rgba->w) * 4) == 0;
        SDL_FreeSurface(rgba);
        EXPECT_TRUE(same) << entry.path();
    }
    // Without this count the test would pass with nothing compared if the content folder held no
    // textures.
    EXPECT_GT(files, 90);
}

class QoiTextureTest : public ::testing::Test {
protected:
    // Draws one whole frame with the texture at the origin. The black clear comes first, so a
    // pixel that the draw leaves alone reads back as 0xff000000.
    void Draw(SdlGraphicsDevice& device, const Texture2D& texture)
    {
        device.Clear(Color::Black());
        SpriteBatch batch(device);
        batch.Begin();
        batch.Draw(texture, Vector2(0, 0), Color::White());
        batch.End();
        device.Present();
    }

    testsupport::TempDir dir;
};

TEST_F(QoiTextureTest, DecodedWhenFirstDrawnAndDrawnAsTheFileSays)
{
    const auto file = dir.Path() / "tile.qoi";
    WriteFile(file, Plain(2, 1, {255, 0, 0, 255, 0, 0, 255, 255}));
    SdlGraphicsDevice device(2, 1);
    auto texture = device.LoadTexture(file, "tile");
    EXPECT_EQ(texture->Width(), 2);
    EXPECT_EQ(texture->Height(), 1);
    Draw(device, *texture);
    // ReadPixel gives alpha in the top byte and red in the lowest, so 0xff0000ff is red and
    // 0xffff0000 is blue.
    EXPECT_EQ(device.ReadPixel(0, 0), 0xff0000ffu);
    EXPECT_EQ(device.ReadPixel(1, 0), 0xffff0000u);
    // Copies decode their source too.
    auto right = device.CopyTextureRegion(*device.LoadTexture(file, "again"), {1, 0, 1, 1}, "right");
    // The region starts at x = 1, so the file's second pixel, blue, now lands at (0, 0). Its
    // source was loaded afresh and never drawn.
    Draw(device, *right);
    EXPECT_EQ(device.ReadPixel(0, 0), 0xffff0000u);
}

TEST_F(QoiTextureTest, ADamagedHeaderFailsTheLoadAndDamagedPixelsDrawNothing)
{
    SdlGraphicsDevice device(2, 1);
    RecordingGraphicsDevice recorder(2, 1);
    const auto badHeader = dir.Path() / "header.qoi";
    Bytes header = Header(2, 1);
    header[12] = 9; // no such channel count
    End(header);
    WriteFile(badHeader, header);
    // Both devices must refuse a bad header at load time, with the file's name in the message,
    // even though pixels are decoded later.
    for (GraphicsDevice* d :
         {static_cast<GraphicsDevice*>(&device), static_cast<GraphicsDevice*>(&recorder)}) {
        try {
            d->LoadTexture(badHeader);
            ADD_FAILURE() << "a damaged header loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("header.qoi"), std::string::npos) << e.what();
        }
    }

    const auto cut = dir.Path() / "cut.qoi";
    Bytes pixels = Header(2, 1);
    pixels.insert(pixels.end(), {0xff, 255, 255, 255, 255}); // the second pixel is missing
    // Zero bytes look like index chunks, so the decoder must not take the marker for the second
    // pixel. The throwing copy below shows that it does not.
    End(pixels);
    WriteFile(cut, pixels);
    auto texture = device.LoadTexture(cut, "cut");
    // The load succeeds on both devices because the header is intact; the missing pixel matters
    // only once the pixels are needed.
    EXPECT_EQ(recorder.LoadTexture(cut)->Width(), 2);
    Draw(device, *texture);
    EXPECT_EQ(device.ReadPixel(0, 0), 0xff000000u) << "nothing is drawn, the frame goes on";
    // A draw passes over the damage, but a copy has to report it to its caller.
    EXPECT_THROW(device.CopyTextureRegion(*texture, {0, 0, 1, 1}, "part"), std::runtime_error);
}

TEST_F(QoiTextureTest, ContentPrefersTheQoiFileOverAPng)
{
    {
        // SavePng writes the device's frame, so both PNG files are 6 wide. The QOI file is 3 wide,
        // and the loaded width therefore tells which file was chosen.
        SdlGraphicsDevice painter(6, 4);
        ASSERT_TRUE(painter.SavePng(dir.Path() / "both.png"));
        ASSERT_TRUE(painter.SavePng(dir.Path() / "png.png"));
    }
    WriteFile(dir.Path() / "both.qoi", Plain(3, 1, Bytes(12, 9)));
    RecordingGraphicsDevice graphics(10, 10);
    AudioDevice audio(false);
    ContentManager content(graphics, audio, dir.Path());
    EXPECT_EQ(content.LoadTexture("both")->Width(), 3);
    EXPECT_EQ(content.LoadTexture("png")->Width(), 6);
    EXPECT_THROW(content.LoadTexture("neither"), std::runtime_error);
}

} // namespace
