/*
 * Checks UTF-8 decoding, repair, encoding, conversion to UTF-16 and counting against bytes written
 * out by hand. The decoding table feeds two paths, DecodeUtf8 and ToValidUtf8, which must agree on
 * what is bad and how many replacements it gets. Other tests cover the limits: views that end
 * inside a sequence, surrogate pairs, and values that have no encoding.
 */
#include "platform/system/Utf8.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <ostream>
#include <string>

using platform::DecodeUtf8;

namespace {

constexpr char32_t R = platform::REPLACEMENT_CHARACTER;

// Name is also the suffix of the generated test's name, so it must be unique and hold only
// letters, digits or underscores.
struct DecodeCase {
    const char* Name;
    std::string Bytes;
    std::u32string CodePoints;
    friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.Name; }
};

class Utf8Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, GivesTheCodePointsOrOneReplacementPerBadByte)
{
    const DecodeCase& c = GetParam();
    EXPECT_EQ(DecodeUtf8(c.Bytes), c.CodePoints);
    // Repairing keeps every code point read and writes each bad byte as U+FFFD.
    std::string encoded;
    for (char32_t cp : c.CodePoints)
        platform::AppendUtf8(encoded, cp);
    EXPECT_EQ(platform::ToValidUtf8(c.Bytes), encoded);
}

// Malformed rows can look complete: E0 80 AF spells "/" in three bytes, ED A0 80 would be U+D800,
// and F4 90 80 80 would be 0x110000. Each of their bytes gets its own replacement. In GoodAfterBad
// only the first C3 is replaced, because decoding resumes at the very next byte and finds a valid
// pair. EmbeddedNul passes explicit lengths, as a plain literal would end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decode,
    ::testing::Values(DecodeCase{"Empty", "", U""}, DecodeCase{"Ascii", "Az\n", U"Az\n"},
                      DecodeCase{"EmbeddedNul", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
                      DecodeCase{"TwoByte", "\xC3\xA9", U"\u00E9"},
                      DecodeCase{"TwoByteLowest", "\xC2\x80", U"\u0080"},
                      DecodeCase{"ThreeByte", "\xE2\x82\xAC", U"\u20AC"},
                      DecodeCase{"ThreeByteHighest", "\xEF\xBF\xBF", U"\uFFFF"},
                      DecodeCase{"FourByte", "\xF0\x9F\x82\xA1", U"\U0001F0A1"},
                      DecodeCase{"FourByteHighest", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
                      DecodeCase{"ReplacementCharacterItself", "\xEF\xBF\xBD", U"\uFFFD"},
                      // Cut short, at the end or before an ASCII byte: every byte of the stub is replaced.
                      DecodeCase{"TruncatedAtEnd2", "a\xC3", U"a\uFFFD"},
                      DecodeCase{"TruncatedAtEnd3", "\xE2\x82", std::u32string{R, R}},
                      DecodeCase{"TruncatedAtEnd4", "\xF0\x9F\x82", std::u32string{R, R, R}},
                      DecodeCase{"TruncatedBeforeAscii", "\xE2\x82z", std::u32string{R, R, U'z'}},
                      DecodeCase{"StrayContinuation", "\x80\xBF", std::u32string{R, R}},
                      DecodeCase{"InvalidLeads", "\xF8\xFF\xFE", std::u32string{R, R, R}},
                      DecodeCase{"OverlongSlash", "\xC0\xAF", std::u32string{R, R}},
                      DecodeCase{"OverlongThree", "\xE0\x80\xAF", std::u32string{R, R, R}},
                      DecodeCase{"OverlongFour", "\xF0\x82\x82\xAC", std::u32string{R, R, R, R}},
                      DecodeCase{"SurrogateHigh", "\xED\xA0\x80", std::u32string{R, R, R}},
                      DecodeCase{"SurrogateLow", "\xED\xBF\xBF", std::u32string{R, R, R}},
                      DecodeCase{"PastUnicode", "\xF4\x90\x80\x80", std::u32string{R, R, R, R}},
                      DecodeCase{"GoodAfterBad", "\xC3\xC3\xA9", U"\uFFFD\u00E9"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.Name); });

TEST(Utf8, NextCodePointNeverMovesPastTheEnd)
{
    // The byte beyond the cut is a valid continuation, so reading it would give U+00E9 instead of
    // a replacement.
    const std::string text = "\xC3\xA9";
    // A view that stops inside the sequence: the byte after it must not be read.
    const std::string_view cut(text.data(), 1);
    std::size_t at = 0;
    EXPECT_EQ(platform::NextCodePoint(cut, at), R);
    EXPECT_EQ(at, 1u);
    // At the end the call still returns a replacement and leaves the position alone, so a caller's
    // loop must test the position, not the result.
    EXPECT_EQ(platform::NextCodePoint(cut, at), R);
    EXPECT_EQ(at, 1u);
}

TEST(Utf8, Utf16UnitsPairAboveTheBasicPlane)
{
    std::u16string units;
    // U+1F0A1 less 0x10000 is 0xF0A1: its upper bits 0x3C give D83C and its low ten bits 0xA1 give
    // DCA1. The encoded surrogate at the end becomes three replacements, not a lone surrogate
    // unit.
    platform::ForEachUtf16Unit("A\xC3\xA9\xF0\x9F\x82\xA1\xED\xA0\x80", [&](char16_t u) { units += u; });
    EXPECT_EQ(units, (std::u16string{u'A', u'\u00E9', 0xD83C, 0xDCA1, 0xFFFD, 0xFFFD, 0xFFFD}));
}

TEST(Utf8, EncodingIsAlwaysWellFormed)
{
    struct Case {
        char32_t CodePoint;
        std::string Bytes;
    };
    // The rows sit on both sides of each change in length (7F/80, 7FF/800, FFFF/10000). Surrogates
    // and values above 10FFFF are written as U+FFFD.
    for (const Case& c :
         {Case{U'A', "A"}, Case{0x7F, "\x7F"}, Case{0x80, "\xC2\x80"}, Case{0x7FF, "\xDF\xBF"},
          Case{0x800, "\xE0\xA0\x80"}, Case{0xFFFF, "\xEF\xBF\xBF"}, Case{0x10000, "\xF0\x90\x80\x80"},
          Case{0x10FFFF, "\xF4\x8F\xBF\xBF"}, Case{0xD800, "\xEF\xBF\xBD"}, Case{0xDFFF, "\xEF\xBF\xBD"},
          Case{0x110000, "\xEF\xBF\xBD"}, Case{0xFFFFFFFF, "\xEF\xBF\xBD"}}) {
        std::string out;
        platform::AppendUtf8(out, c.CodePoint);
        EXPECT_EQ(out, c.Bytes) << std::hex << uint32_t(c.CodePoint);
        // Rows written as the replacement cannot decode back to their input, so the round trip is
        // left out for them.
        if (c.Bytes != "\xEF\xBF\xBD") {
            EXPECT_EQ(DecodeUtf8(out), std::u32string(1, c.CodePoint));
        }
    }
    // Zero is tested apart from the table, where a string built from a literal would stop at the
    // zero and be empty.
    std::string nul;
    platform::AppendUtf8(nul, 0);
    EXPECT_EQ(nul, std::string(1, '\0'));
}

TEST(Utf8, LengthAndPrefixCountCodePoints)
{
    // Seven bytes but four code points, of 1, 2, 3 and 1 bytes: a prefix of 2 is three bytes long
    // and a prefix of 3 is six. Asking for more than there are gives the whole text.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC!";
    EXPECT_EQ(platform::Utf8Length(text), 4u);
    EXPECT_EQ(platform::Utf8Prefix(text, 0), "");
    EXPECT_EQ(platform::Utf8Prefix(text, 2), "a\xC3\xA9");
    EXPECT_EQ(platform::Utf8Prefix(text, 3), "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(platform::Utf8Prefix(text, 9), text);
}

} // namespace
