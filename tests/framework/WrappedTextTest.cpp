/*
 * Checks how WrappedText breaks text into lines, shrinks it to a box, places the lines and picks a
 * font. Three tables of cases cover WrapText, GetScale and Layout in turn, and each builds on the
 * one before: line breaks decide the height, the height helps decide the scale, and the scale
 * decides the positions. The numbers can be worked out by hand because the shared font gives its
 * characters one width. Separate tests cover what a table entry does not hold: a choice between
 * fonts, groups that share one scale, and boxes moved by the font's own offset.
 */
#include <gtest/gtest.h>

#include "FrameworkTestFiles.h"
#include "framework/BMFont.h"
#include "framework/WrappedText.h"

using framework::BMFont;
using framework::FontMode;
using framework::PlacedText;
using framework::VerticalAlign;
using framework::WrappedText;
using framework::WrappedTextCall;
using platform::Color;
using platform::Rectangle;
using platform::Vector2;

namespace {

// Every character 10 wide, the space included; LineHeight 20, Base 16.
const std::shared_ptr<BMFont>& Mono()
{
    // Loaded once and shared by the tests that only read it. A test that changes a font, such as
    // its LineHeight or culture offset, loads its own copy, since a change here would reach the
    // later users of Mono().
    static auto font = testfiles::LoadFixtureFont("mono10");
    return font;
}

// One call of WrapText and the lines it should give. The width is in box units and the scale
// applies to the characters, so at scale 0.5 each takes 5 units of the width.
struct WrapCase {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique within the
    // table and made of letters, digits or underscores.
    const char* name;
    const char* text;
    int width;
    float scale;
    std::vector<std::string> lines;
};

class WrapTextCases : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapTextCases, Lines)
{
    // Comparing whole vectors also checks the number and order of the lines, and that no empty or
    // space-padded line slips in.
    EXPECT_EQ(WrappedText::WrapText(GetParam().text, GetParam().width, *Mono(), GetParam().scale),
              GetParam().lines);
}

// A line takes another word as long as the result is not wider than the limit: 'aaa bbb' is 7
// characters, 70 units, and stays together at 75 and at exactly 70, while adding ' ccc' makes 110.
// A word wider than the limit is kept whole on its own line, as 'aaaa' (40) is in 35. Spaces at a
// break or at either end are dropped, so text of spaces alone gives no lines. At half scale four
// words take 23 * 5 = 115 of 140; the fifth would make 29 * 5 = 145.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapTextCases,
    testing::Values(
        WrapCase{"TwoLines", "aaa bbb ccc", 75, 1, {"aaa bbb", "ccc"}},
        WrapCase{"OneLine", "aaa bbb ccc", 1000, 1, {"aaa bbb ccc"}},
        WrapCase{"FitsExactly", "aaa bbb ccc", 70, 1, {"aaa bbb", "ccc"}},
        WrapCase{"EachWordTooWide", "aaa bbb ccc", 25, 1, {"aaa", "bbb", "ccc"}},
        WrapCase{"LastCandidateRunsToTheEnd", "aa bbbb", 65, 1, {"aa", "bbbb"}},
        WrapCase{"SingleWiderWord", "aaaa", 35, 1, {"aaaa"}}, WrapCase{"OnlySpaces", "   ", 35, 1, {}},
        WrapCase{"Empty", "", 35, 1, {}}, WrapCase{"DoubleSpace", "ab  cd", 35, 1, {"ab", "cd"}},
        WrapCase{"LeadingAndTrailingSpaces", " ab cd ", 35, 1, {"ab", "cd"}},
        // At half scale 140 units hold 28 characters.
        WrapCase{"Scaled", "aaaaa bbbbb ccccc ddddd eeeee", 140, 0.5f, {"aaaaa bbbbb ccccc ddddd", "eeeee"}},
        // Line breaks are ordinary characters.
        WrapCase{"NewlineIsNoBreak", "ab\ncd ef", 55, 1, {"ab\ncd", "ef"}},
        // A zero width still ends, one word per line.
        WrapCase{"ZeroWidth", "a b", 0, 1, {"a", "b"}}),
    [](const auto& info) { return info.param.name; });

// One call of GetScale. The flag picks between two ways of fitting: a single line shrinks by the
// exact ratio, multi-line text by repeated steps of 0.9, since shrinking can change where the
// lines break.
struct ScaleCase {
    const char* name;
    const char* text;
    Rectangle rect;
    bool multiline;
    float scale;
};

class GetScaleCases : public testing::TestWithParam<ScaleCase> {};

TEST_P(GetScaleCases, Scale)
{
    // The multi-line scale is a product of rounded floats, so it is compared within a few units in
    // the last place and not bit for bit.
    EXPECT_FLOAT_EQ(WrappedText::GetScale(GetParam().text, GetParam().rect, GetParam().multiline, *Mono()),
                    GetParam().scale);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetScaleCases,
    testing::Values(ScaleCase{"OneLineTooWide", "abcdefghij", {0, 0, 50, 40}, false, 0.5f},
                    ScaleCase{"OneLineFits", "abcdefghij", {0, 0, 200, 40}, false, 1},
                    ScaleCase{"OneLineTooTall", "ab", {0, 0, 200, 10}, false, 0.5f},
                    // Two lines need 40 > 30; at 0.9 one line 63 wide fits.
                    ScaleCase{"MultiLineOneShrinkStep", "aaa bbb", {0, 0, 65, 30}, true, 0.9f},
                    ScaleCase{"MultiLineFits", "aaa bbb", {0, 0, 200, 30}, true, 1},
                    // 'aaaaaaaaaa' (100) in 50 wide: 0.9^7 = 0.478 is the first power that fits.
                    ScaleCase{"MultiLineRepeated",
                              "aaaaaaaaaa",
                              {0, 0, 50, 100},
                              true,
                              0.9f * 0.9f * 0.9f * 0.9f * 0.9f * 0.9f * 0.9f},
                    ScaleCase{"EmptyMultiLine", "", {0, 0, 10, 10}, true, 1},
                    ScaleCase{"ZeroWidthBox", "abc", {0, 0, 0, 40}, true, 0},
                    ScaleCase{"NegativeHeightBox", "abc", {0, 0, 40, -5}, false, 0}),
    [](const auto& info) { return info.param.name; });

// Reduces the placed lines to their coordinates, in order, so one comparison covers count, order
// and place.
std::vector<Vector2> Positions(const std::vector<PlacedText>& placed)
{
    std::vector<Vector2> out;
    for (const auto& p : placed)
        out.push_back(p.Position);
    return out;
}

// Layout takes a span of font pointers. The array is static so that the returned pointer outlives
// the call, and the font it names is kept alive by the static shared pointer in Mono().
BMFont* const* MonoList()
{
    static BMFont* list[] = {Mono().get()};
    return list;
}

// One call of Layout with its expected result. The rectangle is x, y, width, height, and an empty
// list of positions means that nothing is placed.
struct PlaceCase {
    const char* name;
    const char* text;
    Rectangle rect;
    FontMode h;
    VerticalAlign v;
    bool multiline;
    std::vector<Vector2> positions;
    float scale;
};

class LayoutCases : public testing::TestWithParam<PlaceCase> {};

TEST_P(LayoutCases, Positions)
{
    const auto& c = GetParam();
    auto placed = WrappedText::Layout(c.text, c.rect, c.h, c.v, Color::White(), c.multiline,
                                      std::span<BMFont* const>(MonoList(), 1));
    // Compared exactly, which works because the expected coordinates are whole numbers.
    EXPECT_EQ(Positions(placed), c.positions);
    // Runs zero times for the cases that place nothing, so their scale of 1 is not tested.
    for (const auto& p : placed)
        EXPECT_FLOAT_EQ(p.Scale, c.scale);
}

// Left and top alignment give the box's own corner; later lines follow at LineHeight, so 7 is
// followed by 27. Centring halves the free space as an integer: 45 - 40 = 5 gives x 2, and 45 - 20
// = 25 gives 12. In 'LineShrunk' the line is 10 high at half scale, so y is 10 + (40 - 10) / 2 =
// 25. Bottom alignment counts from the baseline: the last of two lines starts at 100 - 16 = 84 and
// the first 20 higher, at 64. Right alignment works per line, hence x 25 and 5 for widths 20 and
// 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutCases,
    testing::Values(
        // One line, 50 x 20 in a 100 x 40 box.
        PlaceCase{"LineTopLeft",
                  "abcde",
                  {0, 0, 100, 40},
                  FontMode::LeftJustify,
                  VerticalAlign::Top,
                  false,
                  {{0, 0}},
                  1},
        PlaceCase{"LineCenter",
                  "abcde",
                  {0, 0, 100, 40},
                  FontMode::Center,
                  VerticalAlign::Center,
                  false,
                  {{25, 10}},
                  1},
        // Baseline on the bottom edge: 0 + (40 - 20) + (20 - 16).
        PlaceCase{"LineBottomRight",
                  "abcde",
                  {0, 0, 100, 40},
                  FontMode::RightJustify,
                  VerticalAlign::Bottom,
                  false,
                  {{50, 24}},
                  1},
        // Shrunk to fit: 200 wide in 100 gives 0.5, then centred in the remaining height.
        PlaceCase{"LineShrunk",
                  "abcdefghijklmnopqrst",
                  {10, 10, 100, 40},
                  FontMode::Center,
                  VerticalAlign::Center,
                  false,
                  {{10, 25}},
                  0.5f},
        // Two lines of 'aaaa bbbb' in 45 wide: each 40; centre y = 50 - 20.
        PlaceCase{"LinesCentered",
                  "aaaa bbbb",
                  {0, 0, 45, 100},
                  FontMode::Center,
                  VerticalAlign::Center,
                  true,
                  {{2, 30}, {2, 50}},
                  1},
        PlaceCase{"LinesTopLeft",
                  "aaaa bbbb",
                  {5, 7, 45, 100},
                  FontMode::LeftJustify,
                  VerticalAlign::Top,
                  true,
                  {{5, 7}, {5, 27}},
                  1},
        // Bottom: baseline of the last line on the bottom edge: 100 - (20 + 16).
        PlaceCase{"LinesBottomRight",
                  "aa bbbb",
                  {0, 0, 45, 100},
                  FontMode::RightJustify,
                  VerticalAlign::Bottom,
                  true,
                  {{25, 64}, {5, 84}},
                  1},
        // Odd sizes: the halves are integer divisions.
        PlaceCase{"OddBoxHalves",
                  "ab",
                  {0, 0, 45, 45},
                  FontMode::Center,
                  VerticalAlign::Center,
                  true,
                  {{12, 12}},
                  1},
        PlaceCase{"EmptyText", "", {0, 0, 45, 45}, FontMode::Center, VerticalAlign::Center, true, {}, 1},
        PlaceCase{"ZeroWidthBoxMultiLine",
                  "abc",
                  {0, 0, 0, 45},
                  FontMode::Center,
                  VerticalAlign::Center,
                  true,
                  {},
                  1},
        PlaceCase{"NegativeHeightBoxOneLine",
                  "abc",
                  {0, 0, 40, -1},
                  FontMode::Center,
                  VerticalAlign::Center,
                  false,
                  {},
                  1}),
    [](const auto& info) { return info.param.name; });

// The fonts are tried in the order given and the first that fits unshrunk wins, even if a later
// one would fit as well. Only when none does is the last font shrunk.
TEST(WrappedTextFonts, FirstFittingFontAtFullScale)
{
    auto big = testfiles::LoadFixtureFont("mono10");
    // Loaded a second time because the next line changes its LineHeight, which must not touch the
    // first font.
    auto small = testfiles::LoadFixtureFont("mono10");
    small->LineHeight = 10;
    // 'aaa bbb' as two lines needs 40 high with the first font; it fits 60.
    BMFont* fonts[] = {big.get(), small.get()};
    auto placed = WrappedText::Layout("aaa bbb", {0, 0, 35, 60}, FontMode::LeftJustify, VerticalAlign::Top,
                                      Color::White(), true, fonts);
    // The count is asserted before the elements are read, since indexing an empty result would be
    // undefined.
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].Font, big.get());
    EXPECT_FLOAT_EQ(placed[0].Scale, 1);

    // Neither fits 35 x 15: the second font shrinks until it fits. 'aaa' is 30
    // wide, so the lines are two until 0.9^k * 70 <= 35; height 10 * n * scale <= 15.
    placed = WrappedText::Layout("aaa bbb", {0, 0, 35, 15}, FontMode::LeftJustify, VerticalAlign::Top,
                                 Color::White(), true, fonts);
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(placed[0].Font, small.get());
    // Two lines need 20 * 0.9 = 18 > 15, then 16.2 > 15; at 0.729 they take 14.58.
    EXPECT_FLOAT_EQ(placed[0].Scale, 0.9f * 0.9f * 0.9f);
    // At 0.729 the whole text is still 70 * 0.729 = 51.03 wide, more than 35, so it stays on two
    // lines.
    EXPECT_EQ(placed.size(), 2u);
}

// For one line the width must be strictly below the box's, unlike in wrapping, where a line of
// exactly the limit still fits.
TEST(WrappedTextFonts, OneLinePicksTheFirstStrictlySmallerFont)
{
    auto wide = testfiles::LoadFixtureFont("mono10");
    // Built from text in memory. It knows only 'a' (97), 5 wide, so the texts in this test are
    // made of that letter alone.
    auto narrow =
        BMFont::LoadFont(std::string_view("common lineHeight=10 base=8\n"
                                          "char id=97 x=0 y=0 width=5 height=5 xadvance=5 page=0\n"),
                         "narrow");
    BMFont* fonts[] = {wide.get(), narrow.get()};
    // 'aaaa' is 40 in the first font: not strictly less than 40, so the second (20) is used.
    auto placed = WrappedText::Layout("aaaa", {0, 0, 40, 30}, FontMode::LeftJustify, VerticalAlign::Top,
                                      Color::White(), false, fonts);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].Font, narrow.get());
    // When none fits, the last font is used, shrunk.
    placed = WrappedText::Layout("aaaaaaaaaaaaaaaa", {0, 0, 40, 30}, FontMode::LeftJustify,
                                 VerticalAlign::Top, Color::White(), false, fonts);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].Font, narrow.get());
    // Sixteen characters of 5 are 80 wide, and 40 / 80 is 0.5; the height of 10 already fits in
    // 30.
    EXPECT_FLOAT_EQ(placed[0].Scale, 0.5f);
}

// The group is laid out in two passes in effect: the smallest scale among the items is found
// first, then each item is placed with it, even one that would fit larger.
TEST(WrappedTextGroup, CommonScaleIsTheSmallestNeeded)
{
    std::vector<WrappedTextCall> items{
        // 'abcdefghij' (100) in 50: 0.5; 'abcde' (50) in 40: 0.8.
        {std::string("abcdefghij"),
         {0, 0, 50, 40},
         FontMode::LeftJustify,
         VerticalAlign::Top,
         Color::White(),
         false},
        {std::string("abcde"),
         {100, 0, 40, 40},
         FontMode::LeftJustify,
         VerticalAlign::Top,
         Color(255, 0, 0),
         false},
        // A missing text and an empty box are skipped and do not shrink the group.
        {std::nullopt, {0, 0, 1, 1}, FontMode::LeftJustify, VerticalAlign::Top, Color::White(), false},
        {std::string("abc"), {0, 0, 0, 40}, FontMode::LeftJustify, VerticalAlign::Top, Color::White(), false},
        // Multi-line at the common scale: 'aa bb' in 30 at 0.5 is one line.
        {std::string("aa bb"),
         {0, 100, 30, 40},
         FontMode::LeftJustify,
         VerticalAlign::Top,
         Color::White(),
         true},
    };
    auto placed = WrappedText::LayoutGroup(Mono().get(), items);
    // Five items give three lines. The last one, 50 wide at full scale, would break in its 30; at
    // 0.5 it is 25 wide and stays whole.
    ASSERT_EQ(placed.size(), 3u);
    for (const auto& p : placed)
        EXPECT_FLOAT_EQ(p.Scale, 0.5f);
    // The results keep the order of the items, so index 1 is the second call with its own colour.
    EXPECT_EQ(placed[1].Color, Color(255, 0, 0));
    EXPECT_EQ(placed[2].Text, "aa bb");
}

// An empty string is not treated like a missing one: in one-line mode it still takes part in the
// scale and still yields an entry, so two are placed.
TEST(WrappedTextGroup, EmptyOneLineTextStillNeedsItsLineHeight)
{
    std::vector<WrappedTextCall> items{
        {std::string(""), {0, 0, 50, 10}, FontMode::LeftJustify, VerticalAlign::Top, Color::White(), false},
        {std::string("ab"), {0, 0, 50, 40}, FontMode::LeftJustify, VerticalAlign::Top, Color::White(), false},
    };
    auto placed = WrappedText::LayoutGroup(Mono().get(), items);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_FLOAT_EQ(placed[1].Scale, 0.5f); // 10 / LineHeight 20
}

TEST(WrappedTextGroup, NothingWithoutFontOrItems)
{
    std::vector<WrappedTextCall> items{{std::string("ab"),
                                        {0, 0, 50, 40},
                                        FontMode::LeftJustify,
                                        VerticalAlign::Top,
                                        Color::White(),
                                        false}};
    EXPECT_TRUE(WrappedText::LayoutGroup(nullptr, items).empty());
    // An empty list of items gives an empty result even with a usable font.
    EXPECT_TRUE(WrappedText::LayoutGroup(Mono().get(), {}).empty());
}

TEST(WrappedTextCulture, BoxesAreAdjustedBeforeLayout)
{
    // A copy of its own, because an offset set on the shared font would move the boxes of other
    // tests.
    auto font = testfiles::LoadFixtureFont("mono10");
    font->CultureYOffsetAndYScale = {4, 0.8f};
    BMFont* fonts[] = {font.get()};
    // (0, 100, 200, 50) becomes (0, 114, 200, 30).
    auto placed = WrappedText::Layout("ab", {0, 100, 200, 50}, FontMode::LeftJustify, VerticalAlign::Top,
                                      Color::White(), true, fonts);
    ASSERT_EQ(placed.size(), 1u);
    // With top alignment the line starts at the adjusted box's top, so y shows the shift from 100
    // to 114. The line of 20 fits the remaining 30 without shrinking.
    EXPECT_EQ(placed[0].Position, (Vector2{0, 114}));
}

} // namespace
