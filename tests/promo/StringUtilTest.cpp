#include <gtest/gtest.h>

#include "promo/StringUtil.h"

using namespace promo;

namespace {

struct LoggableCase {
    const char* name;
    std::string text;
    size_t maxBytes;
    std::string logged;
};

class LoggableTextTest : public ::testing::TestWithParam<LoggableCase> {};

TEST_P(LoggableTextTest, EscapesControlBytesAndCutsWithAMarker)
{
    EXPECT_EQ(LoggableText(GetParam().text, GetParam().maxBytes), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoggableTextTest,
    ::testing::Values(LoggableCase{"Plain", "invalid key", 64, "invalid key"},
                      LoggableCase{"LineBreaksAndTab", "a\r\nb\tc", 64, "a\\r\\nb\\tc"},
                      LoggableCase{"EscapeBellDelete", std::string("\x1B[31m\x07\x7F\0z", 9), 64,
                                   "\\x1B[31m\\x07\\x7F\\x00z"},
                      LoggableCase{"ExactlyAtTheLimit", "abcd", 4, "abcd"},
                      LoggableCase{"OnePast", "abcde", 4, "abcd [cut: 5 bytes in all]"},
                      // "é" is two bytes: a cut inside it keeps neither half.
                      LoggableCase{"CutInsideACharacter", "abc\xC3\xA9z", 4, "abc [cut: 6 bytes in all]"},
                      LoggableCase{"CutAfterACharacter", "ab\xC3\xA9z", 4,
                                   "ab\xC3\xA9 [cut: 5 bytes in all]"},
                      LoggableCase{"ControlPastTheCutIsDropped", "abcd\x1B", 4, "abcd [cut: 5 bytes in all]"},
                      LoggableCase{"Empty", "", 4, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
