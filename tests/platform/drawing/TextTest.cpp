#include "platform/drawing/Text.h"

#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(Text, SplitLinesBreaksAtCrLfLfAndLoneCr)
{
    struct Case {
        std::string Text;
        Lines Expected;
    };
    for (const Case& c : {
             Case{"", {}}, Case{"a", {"a"}}, Case{"a\n", {"a"}}, // a final break starts no empty line
             Case{"\n", {""}}, Case{"a\r\nb\nc\rd", {"a", "b", "c", "d"}}, Case{"a\n\nb\r\n", {"a", "", "b"}},
             Case{"a\r\r\nb", {"a", "", "b"}}, Case{"a\n\r\nb", {"a", "", "b"}}, Case{"\r\n\r\n", {"", ""}},
             Case{" a \t\r\n", {" a \t"}}, // lines are not trimmed
         }) {
        EXPECT_EQ(platform::SplitLines(c.Text), c.Expected) << '"' << c.Text << '"';
    }
}

// A range over a temporary string would view freed bytes: it does not compile.
static_assert(!std::is_constructible_v<platform::LineRange, std::string>);
static_assert(!std::is_constructible_v<platform::LineRange, const std::string&&>);
static_assert(std::is_constructible_v<platform::LineRange, std::string&>);
static_assert(std::is_constructible_v<platform::LineRange, const std::string&>);
static_assert(std::is_constructible_v<platform::LineRange, const char*>);
static_assert(std::is_constructible_v<platform::LineRange, std::string_view>);

TEST(Text, TrimTakesTheCLocaleWhiteSpaceOrTheGivenSet)
{
    EXPECT_EQ(platform::Trim(""), "");
    EXPECT_EQ(platform::Trim(" \t\n\v\f\r"), "");
    EXPECT_EQ(platform::Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(platform::Trim("\v\fx\f\v"), "x");
    EXPECT_EQ(platform::Trim("x"), "x");
    // NUL and bytes above ASCII are text, not space.
    EXPECT_EQ(platform::Trim(std::string_view("\0x\0", 3)), std::string_view("\0x\0", 3));
    EXPECT_EQ(platform::Trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
    // A narrower set leaves the rest in place.
    EXPECT_EQ(platform::Trim("\v 5\t\n", " \t\n\r"), "\v 5");
    EXPECT_EQ(platform::Trim(" \r\n", " \t\n\r"), "");
    // The result is a view into the argument.
    const std::string text = "  kept  ";
    const std::string_view trimmed = platform::Trim(text);
    EXPECT_EQ(trimmed.data(), text.data() + 2);
    EXPECT_EQ(trimmed.size(), 4u);
}

} // namespace
