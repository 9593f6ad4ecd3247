/*
 * Produces the asset files that framework tests load: PNGs assembled byte by byte, WAVs, and
 * fixture fonts with a generated page image. Pixels from WriteSolidPng or InstallFixtureFont go to
 * WritePng, which wraps the rows in a zlib stream, puts that into checksummed chunks and hands the
 * bytes to WriteFile. Wrong pixel counts, failed writes and missing fixtures throw.
 */
#include "FrameworkTestFiles.h"

#include <array>
#include <fstream>
#include <stdexcept>

#include "framework/BMFont.h"
#include "support/TestSupport.h"

namespace testfiles {

namespace {

// The CRC-32 that PNG requires, with a table built on the first call. The inversions on entry and
// exit cancel between calls, so passing an earlier result as crc continues it over more bytes.
uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0)
{
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Most significant byte first, as PNG fields and the zlib checksum need.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

// The length counts the body alone, but the CRC covers type and body, hence the joined buffer.
// Exactly four characters of type are read.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body)
{
    PutU32(out, uint32_t(body.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutU32(out, Crc32(typed.data(), typed.size()));
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one test covers opening and
    // writing.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

void WritePng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    // The row copies below step through rgba by width * 4 and would run past its end if it were
    // shorter.
    if (rgba.size() != size_t(width) * size_t(height) * 4)
        throw std::invalid_argument("WritePng: pixel count does not match the size");
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // filter: none
        auto row = rgba.begin() + ptrdiff_t(y) * width * 4;
        raw.insert(raw.end(), row, row + width * 4);
    }
    // zlib stream of stored deflate blocks.
    std::vector<uint8_t> z{0x78, 0x01};
    // The pos == 0 case lets empty data still produce one block, since the stream must end with a
    // block marked last.
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        // A stored block has a 16-bit length: 70000 bytes become blocks of 65535 and 4465.
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        // Bit 0 marks the last block and zero type bits mean stored. The length and its complement
        // follow, low byte first.
        z.push_back(last ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + ptrdiff_t(pos), raw.begin() + ptrdiff_t(pos + n));
        pos += n;
        if (last)
            break;
    }
    // Adler-32 over the uncompressed bytes, not over the blocks. A single 0 byte gives a = 1, b =
    // 1, stored as 0x00010001.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    PutU32(z, b << 16 | a);

    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutU32(ihdr, uint32_t(width));
    PutU32(ihdr, uint32_t(height));
    // 8 bits per channel, colour type 6 (RGBA), no interlacing.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    WriteFile(path, png);
}

void WriteSolidPng(const std::filesystem::path& path, int width, int height, uint32_t rgbaPacked)
{
    std::vector<uint8_t> px;
    // The lowest byte is red and the highest alpha: 0x800000FF gives the bytes 255, 0, 0, 128, a
    // half-transparent red.
    for (int i = 0; i < width * height; ++i)
        for (int s = 0; s < 32; s += 8)
            px.push_back(uint8_t(rgbaPacked >> s));
    WritePng(path, width, height, px);
}

void WriteWav(const std::filesystem::path& path)
{
    testsupport::WriteWav(path, 10, 44100);
}

void InstallFixtureFont(const std::filesystem::path& root, const std::string& name)
{
    // copy_file does not create the folder. Installing the same font twice is allowed and replaces
    // both files.
    std::filesystem::create_directories(root / "fonts");
    std::filesystem::copy_file(testsupport::FixturePath("fonts/" + name + ".fnt"),
                               root / "fonts" / (name + ".fnt"),
                               std::filesystem::copy_options::overwrite_existing);
    auto font = LoadFixtureFont(name);
    // The page: each glyph's rectangle filled white on transparent.
    int w = 1, h = 1;
    // The page reaches to the furthest right and bottom glyph edges. Starting from 1 keeps the
    // image at least 1 x 1 when no glyph has an area.
    for (const auto& [id, c] : font->CharMap()) {
        w = std::max(w, c.Rect.X + c.Rect.Width);
        h = std::max(h, c.Rect.Y + c.Rect.Height);
    }
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 0);
    for (const auto& [id, c] : font->CharMap())
        for (int y = c.Rect.Y; y < c.Rect.Y + c.Rect.Height; ++y)
            for (int x = c.Rect.X; x < c.Rect.X + c.Rect.Width; ++x)
                for (int k = 0; k < 4; ++k)
                    px[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(k)] = 255;
    WritePng(root / "fonts" / (name + ".png"), w, h, px);
}

std::shared_ptr<framework::BMFont> LoadFixtureFont(const std::string& name)
{
    auto path = testsupport::FixturePath("fonts/" + name + ".fnt");
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("missing fixture " + path.string());
    return framework::BMFont::LoadFont(in, path.string());
}

} // namespace testfiles
