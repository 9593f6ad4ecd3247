/*
 * Checks the bitmap font reader and the text layout built on it. Short descriptors are parsed from
 * strings, and the tests look at the glyph map, the errors for malformed lines, the measured
 * widths and the quads that drawing leaves in a recording device. Measuring and drawing are
 * checked with the same two-glyph font, since both must treat kerning and missing glyphs alike.
 * The language lookup depends on environment variables and a static cache, so its test sets up and
 * clears both for each case.
 */
#include <gtest/gtest.h>

#include "FrameworkTestFiles.h"
#include "framework/BMFont.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/drawing/SpriteBatch.h"

using framework::BMFont;
using framework::FontFormatError;
using platform::Rectangle;
using platform::Vector2;

namespace {

// Glyph 65 is A and 86 is V, with one kerning pair that holds for A followed by V only. A has an x
// offset of 1 and V of 0, so a width shows whose offset went into it.
const char* AV_FONT = "common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1 packed=0\n"
                      "char id=65 x=0 y=0 width=15 height=18 xoffset=1 yoffset=5 xadvance=16 page=0\n"
                      "char id=86 x=20 y=0 width=14 height=18 xoffset=0 yoffset=4 xadvance=15 page=0\n"
                      "kerning first=65 second=86 amount=-2\n";

// The second argument is the name that error messages give for the descriptor, as in test.fnt:2.
std::shared_ptr<BMFont> Font(const std::string& descriptor)
{
    return BMFont::LoadFont(std::string_view(descriptor), "test.fnt");
}

TEST(BMFontReader, ReadsCommonAndCharLinesWithRepeatedSeparators)
{
    // Besides the runs of spaces, this has CRLF line ends and a page line whose image does not
    // exist, which the reader must accept without opening it.
    auto font = Font("info face=\"x\" size=32\r\n"
                     "common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1 packed=0\r\n"
                     "page id=0 file=\"whatever.png\"\r\n"
                     "char id=65   x=10     y=20     width=15    height=18    xoffset=1     yoffset=5     "
                     "xadvance=16    page=0  chnl=15\r\n"
                     "char id=65 x=99 y=99 width=1 height=1 xoffset=0 yoffset=0 xadvance=1 page=0\r\n");
    EXPECT_EQ(font->LineHeight, 32);
    EXPECT_EQ(font->Base, 26);
    ASSERT_EQ(font->CharMap().count(u'A'), 1u);
    const auto& a = font->CharMap().at(u'A');
    // The first glyph of a duplicated id stays.
    EXPECT_EQ(a.Rect, (Rectangle{10, 20, 15, 18}));
    EXPECT_EQ(a.XOffset, 1);
    EXPECT_EQ(a.YOffset, 5);
    EXPECT_EQ(a.XAdvance, 16);
    EXPECT_EQ(a.Page, 0);
    // Without a kerning line the table is unset, not empty.
    EXPECT_FALSE(a.Kernings.has_value());
}

TEST(BMFontReader, GlyphIdsAliasOnTheirLow16Bits)
{
    // 65601 - 65536 = 65, which is A.
    auto font = Font("char id=65601 x=1 y=2 width=3 height=4 xadvance=5 page=0\n"); // 0x10041
    ASSERT_EQ(font->CharMap().count(u'A'), 1u);
    EXPECT_EQ(font->CharMap().at(u'A').XAdvance, 5);
}

TEST(BMFontReader, GlyphOnAnotherPageIsMissing)
{
    auto font = Font("common lineHeight=10 base=8\n"
                     "char id=65 x=0 y=0 width=5 height=5 xadvance=7 page=0\n"
                     "char id=66 x=0 y=0 width=5 height=5 xadvance=7 page=1\n");
    EXPECT_EQ(font->CharMap().count(u'B'), 0u);
    // B is on page 1 and counts as missing, so the width is 7 + 0 + 7 = 14. The char lines give no
    // xoffset, which then counts as 0.
    EXPECT_EQ(font->MeasureString("ABA").X, 14);

    // Drawing it queues nothing for B, so no page past the first is ever read.
    platform::RecordingGraphicsDevice device(64, 64);
    font->SetFontTextures({device.CreateTexture(1, 1, {0xFFFFFFFF}, "page")});
    platform::SpriteBatch batch(device);
    batch.Begin();
    font->DrawString(batch, "B", {}, platform::Color::White(), 0, {}, Vector2::One(), platform::None, 0);
    batch.End();
    EXPECT_TRUE(device.Draws().empty());
}

struct MalformedCase {
    const char* name;
    const char* line;
    // Text the message must quote in addition to the file name and line number.
    const char* messagePart;
};

class BMFontMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(BMFontMalformed, FailsNamingTheLine)
{
    std::string descriptor = std::string("common lineHeight=10 base=8\n") + GetParam().line + "\n";
    try {
        Font(descriptor);
        FAIL() << "loaded a malformed descriptor";
    } catch (const FontFormatError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("test.fnt:2"), std::string::npos) << what;
        EXPECT_NE(what.find(GetParam().messagePart), std::string::npos) << what;
    }
}

// 65x must fail although it starts with a number, and 99999999999 because it does not fit in 32
// bits.
INSTANTIATE_TEST_SUITE_P(
    Lines, BMFontMalformed,
    testing::Values(MalformedCase{"KeyWithoutValue", "char x=1 y=2 id", "'id' has no value"},
                    MalformedCase{"ValueNotANumber", "char id=A x=1", "'A'"},
                    MalformedCase{"TrailingGarbage", "char id=65x x=1", "'65x'"},
                    MalformedCase{"EmptyValue", "common lineHeight= base=8", "''"},
                    MalformedCase{"Overflow", "kerning first=99999999999 second=1 amount=1", "99999999999"}),
    [](const auto& info) { return info.param.name; });

struct MeasureCase {
    const char* name;
    // Appended after the lines of AV_FONT, so a kerning line given here comes later than the
    // built-in pair.
    const char* extraLines;
    const char* text;
    float width;
};

class BMFontMeasure : public testing::TestWithParam<MeasureCase> {};

// The width is the sum of the advances and kernings plus twice the x offset of the first glyph. VA
// gives 15 + 16 + 0 = 31, as V has offset 0, while A?V gives 16 + 15 + 2 = 33.
TEST_P(BMFontMeasure, Width)
{
    auto font = Font(std::string(AV_FONT) + GetParam().extraLines);
    Vector2 m = font->MeasureString(GetParam().text);
    EXPECT_EQ(m.X, GetParam().width);
    // The height is one line height even for empty text or text with a line break.
    EXPECT_EQ(m.Y, 32);
}

// LaterPairReplaces gives 16 + (15 - 5) + 2 = 28, where adding up both amounts would give 26. In
// Utf8Char the two bytes decode to character 233, so the width is 16 + 9 + 2 = 27.
INSTANTIATE_TEST_SUITE_P(
    Cases, BMFontMeasure,
    testing::Values(
        // 16 + (15 - 2) + 2 * XOffset of A
        MeasureCase{"Kerned", "", "AV", 31}, MeasureCase{"NoKerningTheOtherWayRound", "", "VA", 31},
        MeasureCase{"Empty", "", "", 0}, MeasureCase{"NoGlyphs", "", "xyz", 0},
        // '?' takes no room and breaks the pair.
        MeasureCase{"MissingGlyphBreaksKerning", "", "A?V", 33},
        MeasureCase{"LeadingMissingGlyph", "", "?V", 15},
        MeasureCase{"ZeroAmountIgnored", "kerning first=86 second=65 amount=0\n", "VA", 31},
        MeasureCase{"LaterPairReplaces", "kerning first=65 second=86 amount=-5\n", "AV", 28},
        // Multi-byte UTF-8 is one character; line breaks have no meaning.
        MeasureCase{"LineBreakIsNoGlyph", "", "A\nV", 33},
        MeasureCase{"Utf8Char", "char id=233 x=0 y=0 width=5 height=5 xadvance=9 page=0\n", "A\xc3\xa9", 27}),
    [](const auto& info) { return info.param.name; });

// A kerning line is attached to a glyph that has already been read, so this one is dropped. The
// width is 16 + 15 + 2 = 33 instead of the kerned 31.
TEST(BMFontReader, KerningBeforeItsCharLineHasNoEffect)
{
    auto font = Font("kerning first=65 second=86 amount=-2\n"
                     "char id=65 x=0 y=0 width=15 height=18 xoffset=1 yoffset=5 xadvance=16 page=0\n"
                     "char id=86 x=20 y=0 width=14 height=18 xoffset=0 yoffset=4 xadvance=15 page=0\n");
    EXPECT_EQ(font->MeasureString("AV").X, 33);
}

TEST(BMFontDraw, PlacesGlyphsWithKerningOffsetsAndScale)
{
    auto font = Font(AV_FONT);
    platform::RecordingGraphicsDevice device(256, 256);
    font->SetFontTextures({device.CreateTexture(64, 64, std::vector<uint32_t>(64 * 64, 0xFFFFFFFF), "page")});
    platform::SpriteBatch batch(device);
    batch.Begin();
    font->DrawString(batch, "A?V", {100, 50}, platform::Color(10, 20, 30, 255), 0, {}, {2, 3}, platform::None,
                     0);
    font->DrawString(batch, "AV", {0, 0}, platform::Color::White(), 0, {}, Vector2::One(), platform::None, 0);
    batch.End();
    const auto& d = device.Draws();
    ASSERT_EQ(d.size(), 4u);
    // A at 100 + 2 * 1, 50 + 3 * 5; '?' is skipped and V gets no kerning from A.
    EXPECT_EQ(d[0].Quad.Position, (Vector2{102, 65}));
    EXPECT_EQ(d[0].Quad.Source, (Rectangle{0, 0, 15, 18}));
    EXPECT_EQ(d[0].Quad.Scale, (Vector2{2, 3}));
    EXPECT_EQ(d[0].Quad.Tint, platform::Color(10, 20, 30, 255));
    // This is (132, 62). Had the kerning been applied across the gap, x would be 100 + 2 * 14 =
    // 128.
    EXPECT_EQ(d[1].Quad.Position, (Vector2{100 + 2 * 16, 50 + 3 * 4}));
    // Kerned: V at cursor 16 - 2 = 14 plus its offset 0.
    EXPECT_EQ(d[3].Quad.Position, (Vector2{14, 4}));
}

TEST(BMFontCulture, AdjustsLayoutBoxes)
{
    BMFont font;
    // A default font has no adjustment, so the box comes back unchanged.
    EXPECT_EQ(BMFont::ModifyRectangleBasedOnOffset(font, {0, 100, 200, 50}), (Rectangle{0, 100, 200, 50}));
    // The scaled height is 50 * 0.8 = 40. The top moves to 100 + 4 + 10 = 114 and the height
    // becomes 50 - 2 * 10 = 30, so the box loses d at both ends.
    font.CultureYOffsetAndYScale = {4, 0.8f};
    // d = 50 - 40 = 10
    EXPECT_EQ(BMFont::ModifyRectangleBasedOnOffset(font, {0, 100, 200, 50}), (Rectangle{0, 114, 200, 30}));
}

struct CultureCase {
    const char* language;
    const char* expected;
};

class BMFontCultureLookup : public testing::TestWithParam<CultureCase> {};

TEST_P(BMFontCultureLookup, TwoLetterLanguage)
{
    // These variables take precedence over LANG, so a value set on the machine running the test
    // would hide the case's language.
    for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        unsetenv(v);
    setenv("LANG", GetParam().language, 1);
    // The cache is static and would still hold the answer of the previous case.
    BMFont::CultureCache::CultureForFont.clear();
    EXPECT_EQ(BMFont::CultureCache::GetCulture(), GetParam().expected);
    // Cached from then on.
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(BMFont::CultureCache::GetCulture(), GetParam().expected);
    BMFont::CultureCache::CultureForFont.clear();
    unsetenv("LANG");
}

// C, POSIX and an empty value name no language and fall back to en. Simply cutting the value to
// two letters would turn POSIX into PO.
INSTANTIATE_TEST_SUITE_P(Languages, BMFontCultureLookup,
                         testing::Values(CultureCase{"de_DE.UTF-8", "de"}, CultureCase{"C", "en"},
                                         CultureCase{"POSIX", "en"}, CultureCase{"C.UTF-8", "en"},
                                         CultureCase{"", "en"}));

// Seven characters, the space included, at ten units each. The asset loader's tests rely on this
// width as well.
TEST(BMFontFixture, MonoFontIsTenWide)
{
    auto font = testfiles::LoadFixtureFont("mono10");
    EXPECT_EQ(font->MeasureString("aaa bbb").X, 70);
    EXPECT_EQ(font->LineHeight, 20);
    EXPECT_EQ(font->Base, 16);
}

} // namespace
