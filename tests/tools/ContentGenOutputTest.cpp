// Checks the Content/ folder that tools/contentgen writes at build time, from
// the files themselves: font descriptors and their pages, textures and sounds.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector, which the size checks of the callers then
// reject.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The header of a generated texture (QOI).
struct TextureHeader {
    bool Valid = false;
    int Width = 0;
    int Height = 0;
    int Channels = 0;
};

// The caller makes sure that four bytes exist from `at`. QOI stores its sizes this way: 00 00 05
// 56 is 1366.
uint32_t BigEndian32(const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// The order WAV files use: 44 AC 00 00 is 44100. The bounds are the caller's to check, as above.
uint32_t LittleEndian32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

uint16_t LittleEndian16(const std::vector<uint8_t>& b, size_t at)
{
    return uint16_t(b[at] | (b[at + 1] << 8));
}

TextureHeader ReadTextureHeader(const std::filesystem::path& path)
{
    const auto bytes = ReadBytes(path);
    TextureHeader header;
    // A QOI file has a 14-byte header and an 8-byte end marker, so 22 bytes is the least a whole
    // one can have. The size is tested first, which keeps the reads of the magic and the fields
    // below inside the buffer.
    if (bytes.size() < 22 || std::string(bytes.begin(), bytes.begin() + 4) != "qoif") {
        return header;
    }
    header.Valid = true;
    header.Width = static_cast<int>(BigEndian32(bytes, 4));
    header.Height = static_cast<int>(BigEndian32(bytes, 8));
    header.Channels = bytes[12];
    return header;
}

// One descriptor line: its first word and its key=value tokens (quotes removed).
struct FntLine {
    std::string Kind;
    std::map<std::string, std::string> Values;

    bool Has(const std::string& key) const { return Values.count(key) != 0; }
    // Throws when the key is absent or its value is not a number, so the tests assert Has first
    // where they want a readable message.
    int Int(const std::string& key) const { return std::stoi(Values.at(key)); }
};

// Splits each line at white space: `page id=0 file="a.qoi"` becomes Kind "page" with id as 0 and
// file as a.qoi. A quoted value that holds a space keeps only its first word, so this suits keys
// such as file and the numbers, not free text.
std::vector<FntLine> ReadFnt(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::vector<FntLine> lines;
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream words(text);
        FntLine line;
        words >> line.Kind;
        std::string token;
        while (words >> token) {
            const auto eq = token.find('=');
            if (eq == std::string::npos) {
                continue;
            }
            std::string value = token.substr(eq + 1);
            value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
            line.Values[token.substr(0, eq)] = value;
        }
        // Blank lines are kept too, with an empty Kind, so positions in the result follow the
        // order of the lines in the file.
        lines.push_back(line);
    }
    return lines;
}

// The part after the slash becomes the test's name, so it must be unique in this list and hold
// only letters, digits or underscores.
const std::vector<std::string> FONT_KEYS = {
    "fonts/calibribold40", "fonts/calibribold", "fonts/smallbuttonfont",
    "fonts/buttonfont",    "fonts/chunkfive40", "fonts/myriardbold40",
    "fonts/segoeui22",     "fonts/segoeui32",   "fonts/myriardgameover72",
};

class GeneratedFont : public ::testing::TestWithParam<std::string> {};

// Sorts the descriptor's lines by kind, then checks them in an order where later steps lean on
// earlier ones: the common line gives the page size, the page size bounds the glyphs, and the
// glyphs decide which kerning pairs are valid. The steps that later ones index or look up are
// asserted, so a broken file stops the test there.
TEST_P(GeneratedFont, DescriptorMatchesItsSinglePage)
{
    const auto stem = testsupport::ContentDir() / GetParam();
    const auto fntPath = std::filesystem::path(stem.string() + ".fnt");
    ASSERT_TRUE(std::filesystem::exists(fntPath)) << fntPath;
    const auto lines = ReadFnt(fntPath);

    std::vector<FntLine> common, pages, chars, kernings;
    for (const auto& line : lines) {
        if (line.Kind == "common")
            common.push_back(line);
        if (line.Kind == "page")
            pages.push_back(line);
        if (line.Kind == "char")
            chars.push_back(line);
        if (line.Kind == "kerning")
            kernings.push_back(line);
    }
    // Asserted, since common[0] is read from here on.
    ASSERT_EQ(common.size(), 1u);
    for (const char* key : {"lineHeight", "base", "scaleW", "scaleH", "pages"}) {
        ASSERT_TRUE(common[0].Has(key)) << key;
    }
    const int lineHeight = common[0].Int("lineHeight");
    const int base = common[0].Int("base");
    EXPECT_GT(lineHeight, 0);
    EXPECT_GT(base, 0);
    // The base is the distance from the top of the line to the baseline, so it cannot exceed the
    // line's height.
    EXPECT_LE(base, lineHeight);
    EXPECT_EQ(common[0].Int("pages"), 1);

    // Exactly one page, named after the key, that exists with the stated size.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Int("id"), 0);
    // The descriptor names its page relative to its own folder, so the name is joined to that
    // folder, not to the content root.
    const auto pageFile = stem.parent_path() / pages[0].Values.at("file");
    EXPECT_EQ(pageFile, std::filesystem::path(stem.string() + ".qoi"));
    const TextureHeader page = ReadTextureHeader(pageFile);
    ASSERT_TRUE(page.Valid) << pageFile;
    const int scaleW = common[0].Int("scaleW");
    const int scaleH = common[0].Int("scaleH");
    EXPECT_EQ(page.Width, scaleW);
    EXPECT_EQ(page.Height, scaleH);
    EXPECT_EQ(page.Channels, 4) << "the page needs an alpha channel";

    // Every glyph is complete, on page 0 and inside the page; ids are unique.
    std::map<int, FntLine> glyphs;
    for (const auto& c : chars) {
        for (const char* key :
             {"id", "x", "y", "width", "height", "xoffset", "yoffset", "xadvance", "page"}) {
            ASSERT_TRUE(c.Has(key)) << key;
        }
        const int id = c.Int("id");
        // emplace keeps the first glyph of an id and reports false for a second one, which is how
        // duplicates show.
        EXPECT_TRUE(glyphs.emplace(id, c).second) << "duplicate glyph " << id;
        EXPECT_EQ(c.Int("page"), 0) << id;
        EXPECT_GE(c.Int("x"), 0) << id;
        EXPECT_GE(c.Int("y"), 0) << id;
        EXPECT_GE(c.Int("width"), 0) << id;
        EXPECT_GE(c.Int("height"), 0) << id;
        // Touching the edge is allowed: on a page 256 wide, x 250 with width 6 passes and width 7
        // does not.
        EXPECT_LE(c.Int("x") + c.Int("width"), scaleW) << id;
        EXPECT_LE(c.Int("y") + c.Int("height"), scaleH) << id;
        EXPECT_GT(c.Int("xadvance"), 0) << id;
    }
    // Printable ASCII, 95 ids, plus the 17 further code points listed below: 112 glyphs each font
    // must have. Others may be there as well.
    std::vector<int> wanted;
    for (int c = 32; c <= 126; ++c)
        wanted.push_back(c);
    for (int c : {0xA0, 0xC4, 0xC9, 0xD6, 0xDC, 0xDF, 0xE9, 0xF1, 0xFF, 0x2013, 0x2014, 0x2019, 0x201C,
                  0x201D, 0x2022, 0x2026, 0x20AC}) {
        wanted.push_back(c);
    }
    for (int c : wanted) {
        EXPECT_TRUE(glyphs.count(c)) << "no glyph for " << c;
    }
    // Visible letters have ink; the space has none but advances.
    ASSERT_TRUE(glyphs.count('A') && glyphs.count(' '));
    EXPECT_GT(glyphs.at('A').Int("width"), 0);
    EXPECT_GT(glyphs.at('A').Int("height"), 0);
    EXPECT_GT(glyphs.at(' ').Int("xadvance"), 0);

    // Kerning pairs follow the glyphs they name, carry an amount, and include
    // the classic pairs of capitals with a slanted neighbour.
    ASSERT_FALSE(kernings.empty());
    // Keyed by both ids in order, since A before V and V before A are different pairs.
    std::map<std::pair<int, int>, int> pairs;
    for (const auto& k : kernings) {
        const int first = k.Int("first"), second = k.Int("second"), amount = k.Int("amount");
        EXPECT_NE(amount, 0);
        EXPECT_TRUE(glyphs.count(first) && glyphs.count(second)) << first << "," << second;
        pairs[{first, second}] = amount;
    }
    // No single classic pair is required, but those present must be negative, and at least two of
    // the four must be there.
    int classic = 0;
    for (auto pair : {std::pair<int, int>{'A', 'V'}, {'T', 'o'}, {'A', 'W'}, {'V', 'a'}}) {
        if (pairs.count(pair)) {
            EXPECT_LT(pairs.at(pair), 0) << char(pair.first) << char(pair.second) << " should draw closer";
            ++classic;
        }
    }
    EXPECT_GE(classic, 2);

    // Kerning lines must come after the char lines for the reader to keep them.
    size_t lastChar = 0, firstKerning = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].Kind == "char")
            lastChar = i;
        if (lines[i].Kind == "kerning")
            firstKerning = std::min(firstKerning, i);
    }
    EXPECT_LT(lastChar, firstKerning);
}

// GoogleTest does not allow a slash in a test name, so "fonts/segoeui22" runs as "segoeui22".
INSTANTIATE_TEST_SUITE_P(AllKeys, GeneratedFont, ::testing::ValuesIn(FONT_KEYS),
                         [](const auto& info) { return info.param.substr(info.param.find('/') + 1); });

TEST(GeneratedFonts, SizeInKeyIsThePixelSize)
{
    // Text drawn at a key's size: a bigger number gives a taller line.
    const auto lineHeight = [](const std::string& key) {
        for (const auto& line : ReadFnt(testsupport::ContentDir() / (key + ".fnt"))) {
            if (line.Kind == "common")
                return line.Int("lineHeight");
        }
        return 0;
    };
    // Each font is compared with the next larger one, 22, 32, 40, 72, so the chain orders all
    // four. The button fonts carry no number and are compared only with each other.
    EXPECT_LT(lineHeight("fonts/segoeui22"), lineHeight("fonts/segoeui32"));
    EXPECT_LT(lineHeight("fonts/segoeui32"), lineHeight("fonts/calibribold40"));
    EXPECT_LT(lineHeight("fonts/calibribold40"), lineHeight("fonts/myriardgameover72"));
    EXPECT_LT(lineHeight("fonts/smallbuttonfont"), lineHeight("fonts/buttonfont"));
}

// The key is the path below the content folder without its extension; the sizes are in pixels.
struct TextureCase {
    const char* Key;
    int Width;
    int Height;
};

class GeneratedTexture : public ::testing::TestWithParam<TextureCase> {};

// A missing file reads as no bytes and gets an invalid header, so the Valid check covers existence
// as well as format.
TEST_P(GeneratedTexture, ExistsWithItsSize)
{
    const auto path = testsupport::ContentDir() / (std::string(GetParam().Key) + ".qoi");
    const TextureHeader texture = ReadTextureHeader(path);
    ASSERT_TRUE(texture.Valid) << path;
    EXPECT_EQ(texture.Width, GetParam().Width);
    EXPECT_EQ(texture.Height, GetParam().Height);
}

INSTANTIATE_TEST_SUITE_P(
    AllKeys, GeneratedTexture,
    ::testing::Values(TextureCase{"textures/white", 4, 4}, TextureCase{"background0", 1366, 768},
                      TextureCase{"background1", 1366, 768}, TextureCase{"background2", 1366, 768},
                      TextureCase{"background3", 1366, 768}, TextureCase{"title", 654, 406},
                      TextureCase{"buttons/button", 300, 80}, TextureCase{"buttons/buttongrey", 300, 80},
                      TextureCase{"buttons/buttonhighlight", 300, 80},
                      TextureCase{"buttons/smallbutton", 140, 60}, TextureCase{"buttons/back", 80, 80},
                      TextureCase{"dialog/panel", 440, 500}),
    [](const auto& info) {
        std::string name = info.param.Key;
        // The folder stays in the name here, since the keys come from several folders:
        // "buttons/back" runs as "buttons_back".
        std::replace(name.begin(), name.end(), '/', '_');
        return name;
    });

TEST(GeneratedTextures, BackgroundsDiffer)
{
    // A set of whole file contents: two identical backgrounds fall into one entry and leave the
    // count below four.
    std::set<std::vector<uint8_t>> contents;
    for (int i = 0; i < 4; ++i) {
        contents.insert(ReadBytes(testsupport::ContentDir() / ("background" + std::to_string(i) + ".qoi")));
    }
    EXPECT_EQ(contents.size(), 4u);
}

class GeneratedSound : public ::testing::TestWithParam<std::string> {};

// Checks the container first, then walks its chunks to find the format and the samples, and last
// measures the samples themselves. The measuring relies on the walk having found a data chunk that
// is not empty and lies inside the file.
TEST_P(GeneratedSound, IsShortAudibleMonoPcm)
{
    const auto path = testsupport::ContentDir() / (GetParam() + ".wav");
    const auto b = ReadBytes(path);
    // 12 bytes of RIFF header, 24 of format chunk and 8 of data header make 44. Asserted, so the
    // fixed offsets read next exist.
    ASSERT_GE(b.size(), 44u) << path;
    ASSERT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    ASSERT_EQ(std::string(b.begin() + 8, b.begin() + 12), "WAVE");
    // The RIFF size does not count the 8 bytes of its own tag and size field.
    EXPECT_EQ(LittleEndian32(b, 4), b.size() - 8);

    // Walk the chunks for "fmt " and "data".
    size_t at = 12, dataAt = 0, dataSize = 0;
    bool haveFormat = false;
    while (at + 8 <= b.size()) {
        const std::string id(b.begin() + at, b.begin() + at + 4);
        const size_t size = LittleEndian32(b, at + 4);
        // Must hold before the chunk's body is read: the sample loop below trusts dataAt and
        // dataSize without checking again.
        ASSERT_LE(at + 8 + size, b.size()) << id << " chunk runs past the end";
        if (id == "fmt ") {
            // The fields read below end 16 bytes into the chunk's body.
            ASSERT_GE(size, 16u);
            EXPECT_EQ(LittleEndian16(b, at + 8), 1) << "PCM";
            EXPECT_EQ(LittleEndian16(b, at + 10), 1) << "mono";
            EXPECT_EQ(LittleEndian32(b, at + 12), 44100u);
            // 44100 samples a second of 2 bytes each.
            EXPECT_EQ(LittleEndian32(b, at + 16), 88200u) << "byte rate";
            EXPECT_EQ(LittleEndian16(b, at + 20), 2) << "block align";
            EXPECT_EQ(LittleEndian16(b, at + 22), 16) << "bits";
            haveFormat = true;
        } else if (id == "data") {
            dataAt = at + 8;
            dataSize = size;
        }
        // RIFF chunks start at even offsets, with a pad byte that the size leaves out: a chunk of
        // 5 bytes moves on by 8 + 5 + 1 = 14. Unknown chunks are stepped over the same way.
        at += 8 + size + (size & 1);
    }
    ASSERT_TRUE(haveFormat);
    ASSERT_GT(dataSize, 0u);
    // An even size means whole 16-bit samples; with the check above there is at least one, so
    // front() and back() exist.
    ASSERT_EQ(dataSize % 2, 0u);

    const size_t count = dataSize / 2;
    const double seconds = count / 44100.0;
    // At this rate the limits are 4410 and 35280 samples.
    EXPECT_GE(seconds, 0.1);
    EXPECT_LE(seconds, 0.8);

    std::vector<int> samples(count);
    int peak = 0;
    for (size_t i = 0; i < count; ++i) {
        // The cast to int16_t restores the sign: FF FF reads as 65535 and becomes -1. Holding it
        // as int lets abs take -32768 as well.
        samples[i] = static_cast<int16_t>(LittleEndian16(b, dataAt + 2 * i));
        peak = std::max(peak, std::abs(samples[i]));
    }
    EXPECT_GT(peak, 32767 / 10) << "too quiet to hear";
    // Strictly below full scale, since a peak at the limit suggests that the wave was cut off
    // there.
    EXPECT_LT(peak, 32767) << "clipped";
    // Faded at both ends, so starting and stopping does not click.
    EXPECT_LT(std::abs(samples.front()), 300);
    EXPECT_LT(std::abs(samples.back()), 300);
}

INSTANTIATE_TEST_SUITE_P(AllKeys, GeneratedSound,
                         ::testing::Values("sounds/button", "sounds/move", "sounds/draw", "sounds/score",
                                           "sounds/win", "sounds/lose"),
                         [](const auto& info) { return info.param.substr(info.param.find('/') + 1); });

} // namespace
