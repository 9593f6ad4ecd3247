/*
 * Pins down how LoggableText turns arbitrary bytes into text fit for one log line. A table fixes
 * the exact output for chosen inputs, among them control characters, malformed UTF-8 and cuts. A
 * seeded random sweep then checks what must hold for whatever bytes, with the platform's own UTF-8
 * routines as the judge.
 */
#include <gtest/gtest.h>

#include "platform/system/Utf8.h"
#include "promo/StringUtil.h"

#include <random>

using namespace promo;

namespace {

struct LoggableCase {
    const char* name;
    std::string text;
    // Counts input bytes before escaping, and the marker comes on top: with a limit of 4, six \x80
    // bytes give four escapes (16 characters) and then the marker.
    size_t maxBytes;
    std::string logged;
    // GoogleTest finds this by argument-dependent lookup, so a failure shows the case's name
    // instead of the struct's raw bytes.
    friend void PrintTo(const LoggableCase& c, std::ostream* os) { *os << c.name; }
};

class LoggableTextTest : public ::testing::TestWithParam<LoggableCase> {};

TEST_P(LoggableTextTest, EscapesControlBytesAndCutsWithAMarker)
{
    EXPECT_EQ(LoggableText(GetParam().text, GetParam().maxBytes), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoggableTextTest,
    ::testing::Values(
        LoggableCase{"Plain", "invalid key", 64, "invalid key"},
        LoggableCase{"LineBreaksAndTab", "a\r\nb\tc", 64, "a\\r\\nb\\tc"},
        LoggableCase{"EscapeBellDelete", std::string("\x1B[31m\x07\x7F\0z", 9), 64,
                     "\\x1B[31m\\x07\\x7F\\x00z"},
        LoggableCase{"ExactlyAtTheLimit", "abcd", 4, "abcd"},
        LoggableCase{"OnePast", "abcde", 4, "abcd [cut: 5 bytes in all]"},
        // "é" is two bytes: a cut inside it keeps neither half.
        LoggableCase{"CutInsideACharacter", "abc\xC3\xA9z", 4, "abc [cut: 6 bytes in all]"},
        LoggableCase{"CutAfterACharacter", "ab\xC3\xA9z", 4, "ab\xC3\xA9 [cut: 5 bytes in all]"},
        LoggableCase{"ControlPastTheCutIsDropped", "abcd\x1B", 4, "abcd [cut: 5 bytes in all]"},
        LoggableCase{"Empty", "", 4, ""},
        // U+009B is a terminal's escape-sequence start, as ESC [ is.
        LoggableCase{"C1Controls",
                     "\xC2\x9B"
                     "2J\xC2\x80\xC2\x9F\xC2\xA0",
                     64, "\\u009B2J\\u0080\\u009F\xC2\xA0"},
        LoggableCase{"StrayAndTruncatedBytes", "a\xFF\xC3(\x80z\xE2\x82", 64, "a\\xFF\\xC3(\\x80z\\xE2\\x82"},
        LoggableCase{"OverlongAndSurrogate", "\xC0\xAF\xED\xA0\x80", 64, "\\xC0\\xAF\\xED\\xA0\\x80"},
        LoggableCase{"WellFormedKept", "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD\xF0\x9F\x98\x80", 64,
                     "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        // Bytes that are no character are cut like any other.
        LoggableCase{"CutAmongStrayBytes", "\x80\x80\x80\x80\x80\x80", 4,
                     "\\x80\\x80\\x80\\x80 [cut: 6 bytes in all]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the bytes, the line is valid UTF-8 with no control character.
TEST(LoggableTextTest, AnyBytesGiveValidTextWithoutControls)
{
    // The fixed seed and plain remainders give the same strings on each run, so a failing round
    // can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 39, so the limit of 32 is tried from both sides.
        std::string text(random() % 40, '\0');
        for (char& c : text)
            c = static_cast<char>(random() % 256);
        const std::string logged = LoggableText(text, 32);
        ASSERT_EQ(platform::ToValidUtf8(logged), logged) << "round " << round;
        // Checked on decoded characters, not bytes: the euro sign is E2 82 AC, and its 82 is no
        // control.
        for (char32_t c : platform::DecodeUtf8(logged))
            ASSERT_FALSE(c < 0x20 || (c >= 0x7F && c <= 0x9F))
                << "round " << round << ": U+" << std::hex << +c;
    }
}

} // namespace
