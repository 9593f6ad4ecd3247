/*
 * Checks the drawing helpers by what reaches a recording device: tests draw through a batch, end
 * it, then compare the recorded corners, positions and tints with numbers worked out by hand. The
 * rectangle helpers return their results, so they are compared directly. Asset lookup uses a store
 * shared by the whole process, which is why its test resets it before and after drawing.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/drawing/SpriteFont.h"

#include <cmath>

#include "FrameworkTestFiles.h"
#include "framework/AssetHelper.h"
#include "framework/BMFont.h"
#include "framework/DrawHelper.h"
#include "framework/DrawMode.h"
#include "framework/GraphicsUtil.h"
#include "framework/QuarloSpriteBatch.h"
#include "platform/graphics/RecordingGraphicsDevice.h"

using framework::DrawHelper;
using framework::GraphicsUtil;
using framework::QuarloSpriteBatch;
using platform::Color;
using platform::Point;
using platform::Rectangle;
using platform::Vector2;

namespace {

struct LineCase {
    const char* name;
    Point start, end;
    int width;
    // Corners of the band: beside start, beside end.
    Vector2 startLeft, startRight, endLeft;
};

class DrawLineCases : public testing::TestWithParam<LineCase> {};

// For the diagonal case the direction is (0.6, 0.8), so half the width of 4 across it is (-1.6,
// 1.2), rounded to (-2, 1). Only this starting corner is rounded: the other side is (-2 + 3.2, 1 -
// 2.4) = (1.2, -1.4), and the far end is (-2 + 30, 1 + 40) = (28, 41).
TEST_P(DrawLineCases, BandCentredOnTheSegment)
{
    platform::RecordingGraphicsDevice device(200, 200);
    GraphicsUtil util(device);
    QuarloSpriteBatch batch(device);
    batch.Begin();
    const auto& c = GetParam();
    util.DrawLine(batch, c.start, c.end, Color::White(), c.width);
    batch.End();
    // ASSERT stops the test here, as indexing an empty list on the next line would be undefined.
    ASSERT_EQ(device.Draws().size(), 1u);
    const auto& k = device.Draws()[0].Corners;
    // Corners: local (0,0) at the offset corner, (1,0) across, (0,1) along.
    auto near = [](Vector2 a, Vector2 b) {
        return std::abs(a.X - b.X) < 0.01f && std::abs(a.Y - b.Y) < 0.01f;
    };
    EXPECT_TRUE(near(k[0], c.startLeft)) << k[0].X << "," << k[0].Y;
    EXPECT_TRUE(near(k[1], c.startRight)) << k[1].X << "," << k[1].Y;
    // Corner 2 is not compared: in a rectangle it follows from the other three.
    EXPECT_TRUE(near(k[3], c.endLeft)) << k[3].X << "," << k[3].Y;
}

INSTANTIATE_TEST_SUITE_P(
    Segments, DrawLineCases,
    testing::Values(LineCase{"Horizontal", {10, 10}, {110, 10}, 4, {10, 12}, {10, 8}, {110, 12}},
                    LineCase{"Vertical", {50, 20}, {50, 80}, 6, {47, 20}, {53, 20}, {47, 80}},
                    // 3-4-5: length 50; the offset (-1.6, 1.2) rounds to (-2, 1).
                    LineCase{"Diagonal", {0, 0}, {30, 40}, 4, {-2, 1}, {1.2f, -1.4f}, {28, 41}}),
    [](const auto& info) { return info.param.name; });

TEST(GraphicsUtil, RectangleAndMessageBox)
{
    platform::RecordingGraphicsDevice device(200, 100);
    GraphicsUtil util(device);
    QuarloSpriteBatch batch(device);
    // Three glyphs 10 wide on lines of 20: "abc" measures 30 x 20.
    std::istringstream metrics("spritefont lineSpacing=20\n"
                               "glyph c=97 x=0 y=0 w=8 h=10 left=0 top=0 advance=10\n"
                               "glyph c=98 x=10 y=0 w=8 h=10 left=0 top=0 advance=10\n"
                               "glyph c=99 x=20 y=0 w=8 h=10 left=0 top=0 advance=10\n");
    auto font = platform::SpriteFont::Load(
        metrics, "test", device.CreateTexture(30, 10, std::vector<uint32_t>(300, ~0u), "sheet"));
    batch.Begin();
    util.DrawRectangle(batch, {5, 6, 30, 40}, Color(1, 2, 3, 4));
    // Odd sizes make the halving drop a fraction: (200 - 61) / 2 = 69.5 becomes 69. The border is
    // the box plus one pixel on each side, so 61 x 21 grows to 63 x 23.
    util.DrawSimpleMessage(batch, 61, 21, Color::Black(), Color(0, 0, 128, 255), *font, "abc");
    batch.End();
    const auto& d = device.Draws();
    // One rectangle, the border, the body and three glyphs.
    ASSERT_EQ(d.size(), 6u);
    EXPECT_EQ(d[0].Corners[0], (Vector2{5, 6}));
    EXPECT_EQ(d[0].Corners[2], (Vector2{35, 46}));
    EXPECT_EQ(d[0].Quad.Tint, Color(1, 2, 3, 4));
    // Border (200-63)/2 = 68, (100-23)/2 = 38; body (200-61)/2 = 69, (100-21)/2 = 39.
    EXPECT_EQ(d[1].Corners[0], (Vector2{68, 38}));
    EXPECT_EQ(d[1].Corners[2], (Vector2{68 + 63, 38 + 23}));
    EXPECT_EQ(d[2].Corners[0], (Vector2{69, 39}));
    // Text centred in the back buffer: (200 - 30) / 2, (100 - 20) / 2.
    EXPECT_EQ(d[3].Quad.Position, (Vector2{85, 40}));
    // Neither colour passed in is white, so the text colour comes from the helper itself.
    EXPECT_EQ(d[3].Quad.Tint, Color::White());
}

TEST(DrawHelper, RectangleArithmetic)
{
    // The amount is taken off the whole size, not off each side: 20 - 5 = 15, and the corner moves
    // by 5 / 2 = 2.
    EXPECT_EQ(DrawHelper::Shrink({10, 10, 20, 20}, 5), (Rectangle{12, 12, 15, 15}));
    // Truncation toward zero, not downward.
    EXPECT_EQ(DrawHelper::CenterRect(-5.0f, 3.0f, 3.0f, 3.0f), (Rectangle{-6, 1, 3, 3})); // -6.5
    // The corner is worked out from the uncut size, 10 - 2.95 = 7.05, and then cut to 7; the width
    // 5.9 is cut to 5.
    EXPECT_EQ(DrawHelper::CenterRect(Vector2{10, 10}, Vector2{5.9f, 4}), (Rectangle{7, 8, 5, 4}));
    // The arguments are two opposite corners. The width is the cut difference, 11.5 - 1.7 = 9.8 to
    // 9; cutting the corners first would give 10.
    EXPECT_EQ(DrawHelper::Rect(Vector2{1.7f, 2.2f}, Vector2{11.5f, 3.3f}), (Rectangle{1, 2, 9, 1}));
    // Rounding downward would give x = -1 here instead of 0.
    EXPECT_EQ(DrawHelper::Offseted({1, 1, 5, 5}, {-1.5f, 2.5f}), (Rectangle{0, 3, 5, 5}));
    EXPECT_EQ(DrawHelper::BottomRight({1, 2, 3, 4}), (Vector2{4, 6}));

    framework::DrawMode exact(1366, 768);
    exact.Scale = {1, 1};
    exact.Translate = {0, 0};
    // The visible area in design units, widened by one unit on every side: 1366 + 2 and 768 + 2.
    EXPECT_EQ(DrawHelper::Bounds(exact), (Rectangle{-1, -1, 1368, 770}));
    framework::DrawMode letterbox(1000, 500);
    letterbox.Scale = {2, 2};
    letterbox.Translate = {100, 0};
    // 100 pixels at scale 2 are 50 units of padding on each side, so x is -50 - 1 and the width is
    // 1000 + 100 + 2.
    EXPECT_EQ(DrawHelper::Bounds(letterbox), (Rectangle{-51, -1, 1102, 502}));
}

TEST(DrawHelper, AssetsByKeyAndTextByFontKey)
{
    framework::AssetHelper::Reset();
    platform::RecordingGraphicsDevice device(200, 100);
    QuarloSpriteBatch batch(device);
    framework::AssetHelper::Store("odd", device.CreateTexture(5, 3, std::vector<uint32_t>(15, ~0u), "odd"));
    auto font = testfiles::LoadFixtureFont("mono10");
    // The fixture font loads without textures, so it needs a page before it can be drawn.
    font->SetFontTextures({device.CreateTexture(160, 120, std::vector<uint32_t>(160 * 120, ~0u), "mono10")});
    framework::AssetHelper::Store("fonts/mono10", font);
    batch.Begin();
    DrawHelper::DrawAssetCentered(batch, "odd", {10, 10});
    DrawHelper::DrawAssetCentered(batch, "odd", {10, 10}, 1.0f);
    DrawHelper::DrawWrappedString(batch, "ab", {0, 0, 100, 40}, "fonts/mono10", false,
                                  framework::FontMode::Center);
    batch.End();
    // Done before the assertions, because a failing ASSERT returns at once and would leave this
    // test's assets in the shared store.
    framework::AssetHelper::Reset();
    const auto& d = device.Draws();
    // Two asset draws and one quad for each of the two letters.
    ASSERT_EQ(d.size(), 4u);
    // Exact float position without a scale, an integer rectangle with one.
    EXPECT_EQ(d[0].Corners[0], (Vector2{7.5f, 8.5f}));
    // The 5 x 3 image centred on (10, 10) starts at (7.5, 8.5). With a scale the corner is cut to
    // (7, 8) and the size stays whole, ending at (12, 11).
    EXPECT_EQ(d[1].Corners[0], (Vector2{7, 8}));
    EXPECT_EQ(d[1].Corners[2], (Vector2{12, 11}));
    // Centred both ways, white.
    EXPECT_EQ(d[2].Quad.Position, (Vector2{40, 10}));
    EXPECT_EQ(d[2].Quad.Tint, Color::White());
}

} // namespace
