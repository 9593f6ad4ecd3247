/*
 * Checks sprite fonts from parsing to drawn text, then models, stream copies and tile extraction
 * through the asset registry. Tests that only need numbers or draw calls use the recording device,
 * while those that look at pixels use the SDL one. The font drawing tests read the generated
 * content; the registry tests point a content manager at a temporary folder they fill themselves.
 * The registry is static, so its fixture resets it before and after each test to keep entries from
 * leaking into the next.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "framework/AssetHelper.h"
#include "framework/GraphicsUtil.h"
#include "framework/QuarloSpriteBatch.h"
#include "platform/audio/Audio.h"
#include "platform/drawing/ContentManager.h"
#include "platform/drawing/Model.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/graphics/SdlGraphicsDevice.h"
#include "platform/drawing/SpriteFont.h"
#include "support/TestSupport.h"

using framework::AssetHelper;
using framework::AssetType;
using framework::FontMode;
using framework::LoadType;
using framework::QuarloSpriteBatch;
using platform::Color;
using platform::Vector2;

namespace {

constexpr const char* FONT = "fonts/spritefont22";

TEST(SpriteFontTest, MetricsMeasureAndErrors)
{
    // Three glyphs are enough for the cases below: 65 is 'A', 233 is 'é', and 63 is '?', which the
    // header names as the default for characters the font lacks.
    std::istringstream metrics("spritefont lineSpacing=20 spacing=1 default=63\n"
                               "glyph c=65 x=0 y=0 w=8 h=10 left=1 top=4 advance=10\n"
                               "glyph c=63 x=10 y=0 w=6 h=10 left=0 top=4 advance=7\n"
                               "glyph c=233 x=20 y=0 w=6 h=12 left=0 top=2 advance=9\n");
    platform::RecordingGraphicsDevice device(100, 100);
    auto font = platform::SpriteFont::Load(metrics, "t",
                                           device.CreateTexture(30, 12, std::vector<uint32_t>(360), "s"));
    // Width is the sum of the advances plus a spacing of 1 between neighbours, and height is 20
    // per line; the glyphs' own box sizes do not enter. "Az" falls back to '?' for the z: 10 + 1 +
    // 7 = 18. An empty string has no height either, not even that of one line.
    const std::pair<const char*, Vector2> cases[] = {
        {"", {0, 0}},
        {"A", {10, 20}},
        {"AA", {21, 20}},        // spacing between characters
        {"A\xc3\xa9", {20, 20}}, // UTF-8
        {"Az", {18, 20}},        // unknown: the default character
        {"AA\nA", {21, 40}},     // widest line, two lines
        {"\xff", {7, 20}},       // broken UTF-8 counts as one unknown character
    };
    for (auto [text, size] : cases)
        EXPECT_EQ(font->MeasureString(text), size) << text;

    // In order: a glyph before any header, a line spacing that is no number, a glyph with most of
    // its fields missing, and a negative character code.
    const char* bad[] = {"glyph c=65 x=0 y=0 w=8 h=10 left=1 top=4 advance=10\n", // no header
                         "spritefont lineSpacing=x\n", "spritefont lineSpacing=20\nglyph c=65 x=0\n",
                         "spritefont lineSpacing=20\nglyph c=-5 x=0 y=0 w=1 h=1 left=0 top=0 advance=1\n"};
    for (const char* text : bad) {
        std::istringstream in(text);
        // The null texture is enough here because parsing has to fail. The exact exception type is
        // checked, so an error escaping from a number conversion would not pass.
        EXPECT_THROW(platform::SpriteFont::Load(in, "bad", nullptr), platform::SpriteFontFormatError) << text;
    }
}

// The generated sprite font drawn with every alignment and fitted, over
// guides marking each anchor.
TEST(SpriteFontTest, GoldenAlignments)
{
    // Comparing with a golden image needs real pixels, which is why this test uses the software
    // renderer and not the recorder.
    platform::SdlGraphicsDevice device(480, 300);
    platform::AudioDevice audio(false);
    platform::ContentManager content(device, audio, testsupport::ContentDir());
    auto font = content.LoadSpriteFont(FONT);
    framework::GraphicsUtil util(device);
    QuarloSpriteBatch batch(device);
    device.Clear(Color(20, 28, 60, 255));
    batch.Begin();
    const Color guide(90, 110, 170, 255);
    // The upright guide at x = 240 is the horizontal anchor of the strings below, and each level
    // guide marks the y passed to one of the first five. The fitted string at y = 270 has no level
    // guide.
    util.DrawRectangle(batch, {240, 0, 1, 300}, guide);
    for (int y : {30, 80, 130, 180, 230})
        util.DrawRectangle(batch, {0, y, 480, 1}, guide);
    batch.DrawString(*font, "Left at the guide", {240, 30}, Color::White());
    batch.DrawRightJustifiedString(*font, "Right justified", {240, 80}, Color(255, 210, 120, 255));
    batch.DrawCenteredString(*font, "Centred both ways", {240, 130}, Color(150, 230, 150, 255));
    batch.DrawXCenteredString(*font, "Centred across", {240, 180}, Color(140, 200, 255, 255));
    batch.DrawYCenteredString(*font, "Centred down", {240, 230}, Color(255, 150, 150, 255));
    // Holds a borrowed pointer only; the font variable keeps the font alive while the string is
    // drawn.
    platform::SpriteFont* fonts[] = {font.get()};
    EXPECT_TRUE(batch.DrawFittedString("A line much too long for its little box", {240, 270},
                                       FontMode::Center, 200, Color::White(), fonts));
    batch.End();
    testsupport::ExpectMatchesGolden(device, "spritefont_alignments");
}

// Works out where the first letter must land from the font's own measurements, so the test does
// not depend on the size of the generated glyphs.
TEST(SpriteFontTest, MessageBoxCentresSpriteFontText)
{
    platform::RecordingGraphicsDevice device(480, 300);
    platform::AudioDevice audio(false);
    platform::ContentManager content(device, audio, testsupport::ContentDir());
    auto font = content.LoadSpriteFont(FONT);
    framework::GraphicsUtil util(device);
    QuarloSpriteBatch batch(device);
    batch.Begin();
    util.DrawSimpleMessage(batch, 200, 60, Color::Black(), Color::White(), *font, "Hi");
    batch.End();
    Vector2 m = font->MeasureString("Hi");
    const auto& draws = device.Draws();
    ASSERT_EQ(draws.size(), 4u); // border, body, two glyphs
    const auto& h = font->Glyphs().at(U'H');
    // Draw 2 is the 'H'. The text block is centred in the 480 x 300 device, and the glyph's left
    // and top bearings are added because the recorded position is that of the glyph image, not of
    // the text block.
    EXPECT_FLOAT_EQ(draws[2].Quad.Position.X, (480 - m.X) * 0.5f + float(h.Left));
    EXPECT_FLOAT_EQ(draws[2].Quad.Position.Y, (300 - m.Y) * 0.5f + float(h.Top));
}

class RegistryKindsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A 2 x 1 quad facing +z, its corners numbered from 1 as OBJ requires. Each face entry is
        // position/texture/normal, so the four corners share normal 1.
        std::ofstream(dir.Path() / "tile.obj") << "o tile\n"
                                                  "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\n"
                                                  "vn 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                                  "f 1/1/1 2/2/1 3/3/1 4/4/1\n";
        // The face refers to vertices 2 and 9 although the file defines just one, so loading has
        // to be refused.
        std::ofstream(dir.Path() / "broken.obj") << "v 0 0 0\nf 1 2 9\n";
        AssetHelper::Reset();
    }
    void TearDown() override { AssetHelper::Reset(); }
    testsupport::TempDir dir;
};

TEST_F(RegistryKindsTest, ModelsAndSpriteFontsByKey)
{
    platform::RecordingGraphicsDevice device(100, 100);
    platform::AudioDevice audio(false);
    platform::ContentManager content(device, audio, dir.Path());
    // The content root is the temporary folder, so the generated fonts must be copied in before
    // the font key can be loaded. Copying a directory without options takes its files but not its
    // subfolders.
    std::filesystem::copy(testsupport::ContentDir() / "fonts", dir.Path() / "fonts");
    AssetHelper::DefineAssets(
        nullptr, content,
        {{"tile", AssetType::Model, LoadType::Normal}, {FONT, AssetType::SpriteFont, LoadType::Normal}});
    // LoadOne returns true once nothing is left to load, so the loop needs no body.
    while (!AssetHelper::LoadOne()) {
    }
    platform::Model* model = AssetHelper::GetModel("tile");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->Meshes.size(), 1u);
    EXPECT_EQ(model->Meshes[0].Name, "tile");
    EXPECT_EQ(model->Meshes[0].Indices.size(), 6u); // the quad as two triangles
    EXPECT_FLOAT_EQ(model->BoundsMax[0], 2);
    // Vertex 1 comes from the face entry 2/2/1 and so takes the second texture coordinate, "1 0".
    EXPECT_FLOAT_EQ(model->Meshes[0].Vertices[1].TexCoord[0], 1);
    EXPECT_FLOAT_EQ(model->Meshes[0].Vertices[0].Normal[2], 1);
    ASSERT_NE(AssetHelper::GetFont(FONT), nullptr);
    EXPECT_GT(AssetHelper::GetFont(FONT)->LineSpacing, 0);
    // Another kind under the key gives none.
    EXPECT_EQ(AssetHelper::GetTexture("tile"), nullptr);
    EXPECT_EQ(AssetHelper::GetModel(FONT), nullptr);
    EXPECT_EQ(AssetHelper::GetFont("tile"), nullptr);

    // A malformed file has its own exception type; for a missing one the test only asks for some
    // standard exception.
    EXPECT_THROW(content.LoadModel("broken"), platform::ModelFormatError);
    EXPECT_THROW(content.LoadModel("missing"), std::exception);
}

TEST_F(RegistryKindsTest, CacheStreamCopiesTheRestOfAStream)
{
    std::string big(4000, '\0');
    // Since 7 is odd, i * 7 runs through all 256 byte values, zero and 0xFF among them. A copy
    // that stopped at a zero byte or took 0xFF for the end of the stream would come out short.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    std::istringstream source("head" + big);
    char head[4];
    source.read(head, 4);
    auto copy = AssetHelper::CacheStream(source);
    std::string got((std::istreambuf_iterator<char>(*copy)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, big); // from where the source stood, across several chunks
    std::istringstream empty;
    // Nothing to copy still gives a stream, not null, and it is at its end from the start.
    auto none = AssetHelper::CacheStream(empty);
    EXPECT_EQ(none->peek(), std::char_traits<char>::eof());
}

TEST_F(RegistryKindsTest, ExtractTileCopiesOneCellOfASheet)
{
    platform::SdlGraphicsDevice device(64, 32);
    platform::AudioDevice audio(false);
    platform::ContentManager content(device, audio, dir.Path());
    // ExtractTile is passed neither a device nor a content manager; this call hands the registry
    // one. The list is empty because nothing has to be loaded.
    AssetHelper::DefineAssets(nullptr, content, {});
    // A 4 x 2 sheet of 8 x 8 tiles, each a colour of its own.
    std::vector<uint32_t> px(32 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            px[y * 32 + x] =
                Color(uint8_t(40 * (x / 8) + 10), uint8_t(100 * (y / 8) + 20), 200, 255).PackedValue();
    auto sheet = device.CreateTexture(32, 16, px, "sheet");
    // Column 2, row 1 covers x 16 to 23 and y 8 to 15 of the sheet, whose colour is red 40 x 2 +
    // 10 = 90 and green 100 + 20 = 120.
    auto tile = AssetHelper::ExtractTile(*sheet, 2, 1, 8, 8);
    ASSERT_EQ(tile->Width(), 8);
    ASSERT_EQ(tile->Height(), 8);
    auto edge = AssetHelper::ExtractTile(*sheet, 2, 1, 12, 8); // x 24 to 35: four columns beyond the sheet

    QuarloSpriteBatch batch(device);
    device.Clear(Color::Black());
    batch.Begin();
    // The qualified name calls the base class's Draw directly, whatever the derived batch declares
    // under that name.
    batch.platform::SpriteBatch::Draw(*tile, Vector2{0, 0}, Color::White());
    batch.platform::SpriteBatch::Draw(*edge, Vector2{20, 0}, Color::White());
    batch.End();
    EXPECT_EQ(device.ReadPixel(4, 4), Color(90, 120, 200, 255).PackedValue());
    EXPECT_EQ(device.ReadPixel(7, 7), Color(90, 120, 200, 255).PackedValue());
    EXPECT_EQ(device.ReadPixel(10, 4), Color::Black().PackedValue());            // nothing beyond the tile
    // The second tile is drawn from x = 20, so screen x 22 is its column 2, sheet x 24 + 2 = 26.
    // That lies in sheet column 3, with red 40 x 3 + 10 = 130.
    EXPECT_EQ(device.ReadPixel(22, 4), Color(130, 120, 200, 255).PackedValue()); // sheet (26, 12)
    // Column 10 of the tile would be sheet x 34, past the width of 32, so the cleared black shows
    // through.
    EXPECT_EQ(device.ReadPixel(30, 4), Color::Black().PackedValue());            // beyond: transparent
    EXPECT_THROW(AssetHelper::ExtractTile(*sheet, 0, 0, 0, 8), std::invalid_argument);
}

} // namespace
