/*
 * Draws through QuarloSpriteBatch onto a RecordingGraphicsDevice and checks the recorded quads:
 * corners, position, scissor, tint and depth. The first tests cover the transform stack and
 * clipping, the later ones text that is fitted, aligned, offset or wrapped. Text is checked by
 * where its glyph quads land or by turning their source rectangles back into characters. Drawing
 * and context calls belong between Begin and End. The fixture's font has glyphs 10 wide and 20
 * high, which the expected numbers rest on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FrameworkTestFiles.h"
#include "framework/AssetHelper.h"
#include "framework/BMFont.h"
#include "framework/FontHelper.h"
#include "framework/QuarloSpriteBatch.h"
#include "platform/graphics/RecordingGraphicsDevice.h"

using framework::AssetHelper;
using framework::BMFont;
using framework::FontMode;
using framework::QuarloSpriteBatch;
using framework::VerticalAlign;
using platform::Color;
using platform::Matrix;
using platform::Rectangle;
using platform::Vector2;

namespace {

class SpriteBatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The asset registry is static, so it is emptied before and after a test. Storing the font
        // under its key is what later lets a global offset be matched to it.
        AssetHelper::Reset();
        font = testfiles::LoadFixtureFont("mono10");
        font->SetFontTextures(
            {device.CreateTexture(160, 120, std::vector<uint32_t>(160 * 120, ~0u), "mono10")});
        tex = device.CreateTexture(8, 4, std::vector<uint32_t>(32, ~0u), "box");
        AssetHelper::Store("box", tex);
        AssetHelper::Store("fonts/mono10", font);
    }
    void TearDown() override { AssetHelper::Reset(); }

    // The text a run of glyph quads spells, from their source rectangles.
    std::string Spelled(size_t from = 0) const
    {
        // Inverts the font sheet's layout: 16 cells of 10 by 20 per row, starting at character 32.
        // A source at (80, 40) gives 32 + 8 + 2 * 16 = 72, which is 'H'. Quads from another
        // texture, or without a source rectangle, are skipped.
        std::string s;
        for (size_t i = from; i < device.Draws().size(); ++i) {
            const auto& q = device.Draws()[i].Quad;
            if (q.Texture == font->FontTextures()[0].get() && q.Source)
                s += char(32 + q.Source->X / 10 + q.Source->Y / 20 * 16);
        }
        return s;
    }

    // Must be declared before batch, which is constructed from it; members are initialised in
    // declaration order.
    platform::RecordingGraphicsDevice device{800, 600};
    QuarloSpriteBatch batch{device};
    std::shared_ptr<BMFont> font;
    std::shared_ptr<platform::Texture2D> tex;
};

TEST_F(SpriteBatchTest, SaveTranslateRestore)
{
    batch.Begin();
    // Saving pushes the current transform, so the restore below undoes the translation: the same
    // draw lands at (11, 22) and then at (1, 2).
    batch.SaveContext();
    batch.TranslateContext({10, 20});
    batch.Draw(*tex, Vector2{1, 2}, Color::White());
    batch.RestoreContext();
    batch.Draw(*tex, Vector2{1, 2}, Color::White());
    batch.End();
    ASSERT_EQ(device.Draws().size(), 2u);
    EXPECT_EQ(device.Draws()[0].Corners[0], (Vector2{11, 22}));
    EXPECT_EQ(device.Draws()[1].Corners[0], (Vector2{1, 2}));
    EXPECT_EQ(batch.Transform(), Matrix::Identity());
    EXPECT_TRUE(batch.ContextList().empty());
}

TEST_F(SpriteBatchTest, TranslateAndScaleApplyInLocalCoordinatesMatrixAfter)
{
    batch.Begin();
    // MatrixContext applies after what is already there, while the two calls below go in front of
    // it, so the last call acts first on a point. If the calls applied in the order written, the
    // corner would land at (205, 5).
    batch.MatrixContext(Matrix::CreateTranslation(100, 0, 0));
    batch.ScaleContext({2, 3});     // before the translation
    batch.TranslateContext({5, 5}); // before the scale
    batch.Draw(*tex, Vector2{0, 0}, Color::White());
    batch.End();
    // (0,0) + (5,5) -> scaled (10, 15) -> + (100, 0)
    EXPECT_EQ(device.Draws()[0].Corners[0], (Vector2{110, 15}));
    // The scale leaves Z at 0.
    EXPECT_EQ(batch.Transform().M33, 0);
}

TEST_F(SpriteBatchTest, ClippingMapsTheBoxThroughTheTransform)
{
    batch.Begin();
    batch.MatrixContext(Matrix::CreateScale(2, 2, 1));
    batch.MatrixContext(Matrix::CreateTranslation(100, 0, 0));
    // The box is given in local coordinates and stored in pixels: x = 10 * 2 + 100 = 120, y = 10 *
    // 2 = 20, and the size doubles to 100 by 40.
    batch.StartClipping({10, 10, 50, 20});
    EXPECT_EQ(device.ScissorRectangle(), (Rectangle{120, 20, 100, 40}));
    batch.Draw(*tex, Vector2{0, 0}, Color::White());
    // A transform change while clipping keeps the pixel scissor.
    batch.TranslateContext({50, 50});
    batch.Draw(*tex, Vector2{0, 0}, Color::White());
    batch.StopClipping();
    batch.Draw(*tex, Vector2{0, 0}, Color::White());
    batch.End();
    ASSERT_EQ(device.Draws().size(), 3u);
    EXPECT_EQ(device.Draws()[0].Quad.Scissor, (Rectangle{120, 20, 100, 40}));
    EXPECT_EQ(device.Draws()[1].Quad.Scissor, (Rectangle{120, 20, 100, 40}));
    EXPECT_FALSE(device.Draws()[2].Quad.Scissor.has_value());
}

struct RoundCase {
    float translateX;
    int scissorX;
};

class ScissorRounding : public testing::TestWithParam<RoundCase> {};

// 12.5 + 0.5 = 13 stays 13, and 12.49 + 0.5 = 12.99 is cut to 12. For -3.7 the sum is -3.2, cut to
// -3; flooring or rounding to nearest would give -4. The width stays 10 whatever the fraction.
TEST_P(ScissorRounding, AddsHalfThenTruncatesTowardZero)
{
    platform::RecordingGraphicsDevice device(100, 100);
    QuarloSpriteBatch batch(device);
    batch.Begin();
    batch.MatrixContext(Matrix::CreateTranslation(GetParam().translateX, 0, 0));
    batch.StartClipping({0, 0, 10, 10});
    batch.End();
    EXPECT_EQ(device.ScissorRectangle().X, GetParam().scissorX);
    EXPECT_EQ(device.ScissorRectangle().Width, 10);
}

INSTANTIATE_TEST_SUITE_P(Corners, ScissorRounding,
                         testing::Values(RoundCase{12.5f, 13}, RoundCase{12.49f, 12}, RoundCase{-3.7f, -3}));

TEST_F(SpriteBatchTest, RestoreWithoutSaveFailsAndLeavesTheBatchBegun)
{
    batch.Begin();
    EXPECT_THROW(batch.RestoreContext(), std::logic_error);
    EXPECT_TRUE(batch.IsBegun());
    // The failed restore did not end the batch, so it still has to be closed. After that a context
    // call throws, because no batch is begun.
    batch.End();
    EXPECT_THROW(batch.TranslateContext({1, 1}), std::logic_error);
}

TEST_F(SpriteBatchTest, TextureByKeyIsCentred)
{
    batch.Begin();
    // The position is the centre: the 8 by 4 box at scale 2 covers 16 by 8, so it reaches from
    // (92, 96) to (108, 104).
    batch.Draw("box", Vector2{100, 100}, 2.0f, Color(0, 0, 128, 128));
    batch.End();
    const auto& d = device.Draws()[0];
    EXPECT_EQ(d.Corners[0], (Vector2{92, 96}));
    EXPECT_EQ(d.Corners[2], (Vector2{108, 104}));
    EXPECT_EQ(d.Quad.Tint, Color(0, 0, 128, 128));
    batch.Begin();
    EXPECT_THROW(batch.Draw("missing", Vector2{}, 1.0f), framework::AssetNotFoundError);
    batch.End();
}

struct FitCase {
    // Becomes the suffix of the test's name, so it must be unique and made of characters
    // googletest accepts there.
    const char* name;
    const char* text;
    int width;
    const char* drawn;
    bool truncated;
};

// SpriteBatchTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FittedString : public SpriteBatchTest, public testing::WithParamInterface<FitCase> {};

TEST_P(FittedString, Truncation)
{
    BMFont* fonts[] = {font.get()};
    batch.Begin();
    bool truncated = batch.DrawFittedString(GetParam().text, {0, 0}, FontMode::LeftJustify, GetParam().width,
                                            Color::White(), fonts);
    batch.End();
    EXPECT_EQ(truncated, GetParam().truncated);
    EXPECT_EQ(Spelled(), GetParam().drawn);
}

// At width 50 the whole "Hello" is refused, yet "He...", also 50 wide, is accepted. At 45, "ab..."
// would take 50, so seven letters go and "a..." remains. The dots themselves are kept even where
// they are wider than the limit.
INSTANTIATE_TEST_SUITE_P(Cases, FittedString,
                         testing::Values(FitCase{"Fits", "Hello", 1000, "Hello", false},
                                         // Strictly narrower: 50 is not less than 50.
                                         FitCase{"ExactWidthDoesNotFit", "Hello", 50, "He...", true},
                                         FitCase{"SevenSteps", "abcdefgh", 45, "a...", true},
                                         FitCase{"OnlyDotsLeft", "abcdefgh", 5, "...", true},
                                         // Four characters or fewer lose exactly one, whatever it measures.
                                         FitCase{"ShortTextLosesOne", "abc", 5, "ab...", true},
                                         FitCase{"OneCharacter", "a", 5, "...", true},
                                         FitCase{"Empty", "", 0, "", false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(SpriteBatchTest, FittedStringTakesTheFirstFontThatFits)
{
    // Defines just the letter 'a', with an advance of 5, so the text below may hold nothing else.
    // "aaaa" takes 40 in the first font and 20 in this one, and only the latter is under the limit
    // of 30, so nothing is truncated.
    auto narrow =
        BMFont::LoadFont(std::string_view("common lineHeight=10 base=8\n"
                                          "char id=97 x=0 y=0 width=5 height=5 xadvance=5 page=0\n"),
                         "narrow");
    narrow->SetFontTextures(font->FontTextures());
    BMFont* fonts[] = {font.get(), narrow.get()};
    batch.Begin();
    EXPECT_FALSE(batch.DrawFittedString("aaaa", {30, 0}, FontMode::RightJustify, 30, Color::White(), fonts));
    batch.End();
    ASSERT_EQ(device.Draws().size(), 4u);
    // Right-justified on x = 30 in the 20-wide font.
    EXPECT_EQ(device.Draws()[0].Quad.Position.X, 10);
}

TEST_F(SpriteBatchTest, AlignedStrings)
{
    batch.Begin();
    batch.DrawCenteredString(*font, "abcd", {100, 100}, Color::White());
    batch.DrawXCenteredString(*font, "abcd", {100, 100}, Color::White());
    batch.DrawYCenteredString(*font, "abcd", {100, 100}, Color::White());
    batch.DrawRightJustifiedString(*font, "abcd", {100, 100}, Color::White());
    batch.DrawCenteredString(*font, "", {100, 100}, Color::White());
    batch.End();
    const auto& d = device.Draws();
    // Four calls of four glyphs; the empty string adds none. The text measures 40 by 20, so
    // centring moves it by 20 and 10, and right-justifying by the full 40. Indices 0, 4, 8 and 12
    // are the first glyphs of the calls.
    ASSERT_EQ(d.size(), 16u);
    EXPECT_EQ(d[0].Quad.Position, (Vector2{80, 90}));
    EXPECT_EQ(d[4].Quad.Position, (Vector2{80, 100}));
    EXPECT_EQ(d[8].Quad.Position, (Vector2{100, 90}));
    EXPECT_EQ(d[12].Quad.Position, (Vector2{60, 100}));
}

TEST_F(SpriteBatchTest, GlobalFontOffsetIsScaledWithTheText)
{
    framework::FontHelper::GlobalFontOffset = {{"fonts/mono10", {4, 6}}};
    // The same font file loaded again but not stored as an asset, which shows that the offset goes
    // with the registered object and not with the font's content.
    auto other = testfiles::LoadFixtureFont("mono10");
    other->SetFontTextures(font->FontTextures());
    batch.Begin();
    batch.DrawString(*font, "a", {10, 10}, Color::White());
    batch.DrawString(*font, "a", {10, 10}, Color::White(), 0, {}, 0.5f, platform::None, 1);
    batch.DrawString(*other, "a", {10, 10}, Color::White()); // not registered: no offset
    batch.End();
    // The map is static and would shift text in later tests. It is cleared ahead of the assertions
    // because a failing ASSERT_EQ leaves the test at once.
    framework::FontHelper::GlobalFontOffset.clear();
    const auto& d = device.Draws();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].Quad.Position, (Vector2{14, 16}));
    // Half scale halves the offset too: 10 + 4 * 0.5 = 12 and 10 + 6 * 0.5 = 13.
    EXPECT_EQ(d[1].Quad.Position, (Vector2{12, 13}));
    EXPECT_EQ(d[2].Quad.Position, (Vector2{10, 10}));
}

TEST_F(SpriteBatchTest, WrappedStringDrawsThroughTheScaledString)
{
    BMFont* fonts[] = {font.get()};
    batch.Begin();
    // "aaa bbb" takes 70 of the 75 available, so "ccc" moves to a second line and the space at the
    // break is not drawn.
    batch.DrawWrappedString("aaa bbb ccc", {0, 0, 75, 100}, FontMode::LeftJustify, VerticalAlign::Top,
                            Color::White(), true, fonts);
    // Neither a zero-width box nor, in the next call, an empty font list draws anything or throws.
    batch.DrawWrappedString("abc", {0, 0, 0, 100}, FontMode::Center, VerticalAlign::Center, Color::White(),
                            true, fonts);
    batch.DrawWrappedString("abc", {0, 0, 100, 100}, FontMode::Center, VerticalAlign::Center, Color::White(),
                            true, {});
    batch.End();
    EXPECT_EQ(Spelled(), "aaa bbbccc");
    const auto& d = device.Draws();
    // Still the last 'c' of the first call: third glyph, x = 20, on the second line, y = 20.
    EXPECT_EQ(d.back().Quad.Position, (Vector2{20, 20}));
    EXPECT_EQ(d.back().Quad.Depth, 1);
}

} // namespace
