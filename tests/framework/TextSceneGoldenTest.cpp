/*
 * Draws one scene of text and textures on two devices and compares both results with stored
 * fixtures: the SDL renderer's pixels with a golden image, the recorder's draw calls with a text
 * list. The recorder test first checks properties that do not depend on the fonts' metrics, then
 * compares the list line by line. It finds some draws by their distance from the end and others by
 * their tint or scissor, so a change to the scene's order or colours must be carried over to those
 * checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>

#include "framework/AssetHelper.h"
#include "framework/BMFont.h"
#include "framework/GraphicsUtil.h"
#include "framework/QuarloSpriteBatch.h"
#include "platform/audio/Audio.h"
#include "platform/drawing/ContentManager.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/graphics/SdlGraphicsDevice.h"
#include "support/TestSupport.h"

using framework::Asset;
using framework::AssetHelper;
using framework::AssetType;
using framework::BMFont;
using framework::FontMode;
using framework::LoadType;
using framework::QuarloSpriteBatch;
using framework::VerticalAlign;
using framework::WrappedTextCall;
using platform::Color;
using platform::Rectangle;
using platform::Vector2;

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 400;
const char* const SCENE = "text_scene";

// An arrow pointing right, light at its tip, so rotation and flips show.
std::shared_ptr<platform::Texture2D> MakeArrow(platform::GraphicsDevice& device)
{
    const int w = 48, h = 24;
    // Starts fully transparent; pixels outside the shape keep the value 0.
    std::vector<uint32_t> px(w * h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int dy = std::abs(y - h / 2);
            bool shaft = x < 30 && dy < 4;
            // The head narrows from dy < 12 at x = 30 to a single pixel at x = 46, where 2 * 2 / 3
            // = 1. At x = 47 the integer division gives 0, so the last column stays empty.
            bool head = x >= 30 && dy < (w - x) * 2 / 3;
            bool mark = x < 8 && y < 6; // top-left notch: tells a vertical flip apart
            if (shaft || head || mark) {
                // Runs from 120 at the left to 120 + 47 * 135 / 48 = 252 at the right, within a
                // byte. The notch drops the blue channel, which makes it yellow against the grey
                // of the arrow.
                int shade = 120 + x * 135 / w;
                px[y * w + x] = Color(shade, shade, mark ? 0 : shade, 255).PackedValue();
            }
        }
    }
    return device.CreateTexture(w, h, px, "arrow");
}

// The scene: text in two generated fonts wrapped in every alignment, shrunk to
// fit inside a translated, scaled and clipped context, a group at one scale,
// a fitted string, and textures with rotation, tint and flips.
void DrawScene(platform::GraphicsDevice& device)
{
    // Starts from an empty registry, whatever an earlier test has left in it.
    AssetHelper::Reset();
    platform::AudioDevice audio(false);
    platform::ContentManager content(device, audio, testsupport::ContentDir());
    AssetHelper::DefineAssets(nullptr, content,
                              {Asset("fonts/segoeui22", AssetType::BMFont, LoadType::PreLoad),
                               Asset("fonts/chunkfive40", AssetType::BMFont, LoadType::Normal)});
    // The scene relies on this call leaving both fonts loaded, the Normal one included; the
    // asserts that follow stop it otherwise.
    AssetHelper::LoadFirst();
    // A failed ASSERT leaves only this function, not the test that called it, which is why both
    // callers look at HasFatalFailure() afterwards.
    ASSERT_TRUE(AssetHelper::Loaded());
    BMFont* body = AssetHelper::GetBMFont("fonts/segoeui22");
    BMFont* title = AssetHelper::GetBMFont("fonts/chunkfive40");
    ASSERT_NE(body, nullptr);
    ASSERT_NE(title, nullptr);
    // The text calls take a list of candidate fonts. With a single entry they cannot switch to
    // another font, so the result shows only wrapping, scaling and cutting.
    BMFont* bodyOnly[] = {body};
    BMFont* titleOnly[] = {title};

    framework::GraphicsUtil util(device);
    QuarloSpriteBatch batch(device);
    auto arrow = MakeArrow(device);
    device.Clear(Color(24, 32, 64, 255));
    batch.Begin();

    // Nine boxes: each horizontal with each vertical alignment, wrapped.
    const FontMode hs[] = {FontMode::LeftJustify, FontMode::Center, FontMode::RightJustify};
    const VerticalAlign vs[] = {VerticalAlign::Top, VerticalAlign::Center, VerticalAlign::Bottom};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Boxes of 122 x 76 on a grid of 130 x 84 leave gaps of 8, so text that strays out of
            // its box shows against the background.
            Rectangle box{10 + col * 130, 10 + row * 84, 122, 76};
            util.DrawRectangle(batch, box, Color(48, 64, 112, 255));
            batch.DrawWrappedString("Text wraps here", box, hs[col], vs[row], Color::White(), true, bodyOnly);
        }
    }

    // Translated and scaled, clipped: a title shrunk to fit and a line cut by the scissor.
    batch.SaveContext();
    // Moving before scaling keeps the move at full size: a local point p lands at (410, 20) + 0.75
    // p. The recorder test checks for exactly this.
    batch.TranslateContext({410, 20});
    batch.ScaleContext({0.75f, 0.75f});
    util.DrawRectangle(batch, {0, 0, 280, 200}, Color(96, 40, 40, 255));
    // The rectangle is given in local units and becomes (410, 20, 210, 150) on the device. It
    // equals the panel just drawn, which itself is not clipped.
    batch.StartClipping({0, 0, 280, 200});
    batch.DrawWrappedString("Shrunk to fit", {10, 10, 200, 40}, FontMode::Center, VerticalAlign::Center,
                            Color(255, 220, 120, 255), false, titleOnly);
    batch.DrawWrappedString("A longer title that must shrink to fit", {10, 60, 260, 90}, FontMode::Center,
                            VerticalAlign::Center, Color::White(), true, titleOnly);
    batch.DrawString(*body, "This line runs past the clipping edge", {10, 165}, Color(160, 255, 160, 255));
    // Clipping ends before the context is restored, the reverse of the order in which they were
    // set up. From here on coordinates are plain device pixels again.
    batch.StopClipping();
    batch.RestoreContext();

    // A group of captions at one common scale, and a fitted string.
    std::vector<WrappedTextCall> group{
        {std::string("Play"),
         {410, 190, 70, 30},
         FontMode::Center,
         VerticalAlign::Center,
         Color::White(),
         false},
        {std::string("Options"),
         {490, 190, 70, 30},
         FontMode::Center,
         VerticalAlign::Center,
         Color::White(),
         false},
        {std::string("Statistics"),
         {570, 190, 60, 30},
         FontMode::Center,
         VerticalAlign::Center,
         Color::White(),
         false},
    };
    // The backgrounds are drawn before the captions, since the group call draws all its text at
    // once and later draws cover earlier ones.
    for (const auto& item : group)
        util.DrawRectangle(batch, item.rect, Color(40, 96, 40, 255));
    batch.DrawWrappedString(body, group);
    // The tint is used nowhere else in the scene; the recorder test picks out this string's glyphs
    // by it.
    batch.DrawFittedString("Velmora Dominoes, the classic game", {410, 235}, FontMode::LeftJustify, 220,
                           Color(200, 200, 255, 255), bodyOnly);

    // Textures: plain, rotated, tinted (premultiplied half-transparent red), flipped.
    batch.Draw(*arrow, Vector2{420, 280}, Color::White());
    // Turns by 30 degrees about the image's centre, (24, 12). The position is where that centre
    // goes, so without rotation the top left corner would be at (486, 280).
    batch.Draw(*arrow, Vector2{510, 292}, std::nullopt, Color::White(), std::numbers::pi_v<float> / 6,
               {24, 12}, Vector2::One(), platform::None, 0);
    batch.Draw(*arrow, Vector2{560, 280}, std::nullopt, Color(128, 0, 0, 128), 0, {}, Vector2{1.5f, 1.5f},
               platform::None, 0);
    batch.Draw(*arrow, Vector2{420, 340}, std::nullopt, Color::White(), 0, {}, Vector2::One(),
               platform::FlipHorizontally, 0);
    batch.Draw(*arrow, Vector2{490, 340}, std::nullopt, Color::White(), 0, {}, Vector2::One(),
               platform::FlipVertically, 0);
    // Has to remain the last draw: the recorder test expects the line at the end of the list and
    // the arrows just before it, counting backwards.
    util.DrawLine(batch, {560, 340}, {620, 380}, Color(255, 160, 0, 255), 3);
    batch.End();
    // Empties the registry while the content manager and audio device still exist; both are
    // destroyed when the function returns.
    AssetHelper::Reset();
}

// Writes one line per draw, so that a difference can be reported by draw number. Rounding to one
// to three decimals keeps tiny floating-point differences out of the comparison.
std::string DrawList(const platform::RecordingGraphicsDevice& device)
{
    std::ostringstream out;
    char line[400];
    for (const auto& d : device.Draws()) {
        const auto& q = d.Quad;
        // The textures are gone with the scene: only the recorded values are read.
        Rectangle src = q.Source.value_or(Rectangle{-1, -1, -1, -1});
        // A draw without a source rectangle is written as src=-1,-1,-1,-1. A line too long for the
        // buffer is cut at 399 characters rather than written past its end.
        std::snprintf(
            line, sizeof line,
            "%s src=%d,%d,%d,%d pos=%.2f,%.2f scale=%.3f,%.3f rot=%.3f org=%.1f,%.1f tint=%d,%d,%d,%d fx=%d "
            "m=%.3f,%.3f,%.1f,%.1f",
            d.TextureName.c_str(), src.X, src.Y, src.Width, src.Height, q.Position.X, q.Position.Y, q.Scale.X,
            q.Scale.Y, q.Rotation, q.Origin.X, q.Origin.Y, q.Tint.R, q.Tint.G, q.Tint.B, q.Tint.A,
            int(q.Effects), q.Transform.M11, q.Transform.M22, q.Transform.M41, q.Transform.M42);
        out << line;
        // The clip part appears only on clipped draws, so gaining or losing a scissor also changes
        // the line.
        if (q.Scissor)
            out << " clip=" << q.Scissor->X << ',' << q.Scissor->Y << ',' << q.Scissor->Width << ','
                << q.Scissor->Height;
        out << '\n';
    }
    return out.str();
}

TEST(TextSceneGolden, SdlOffscreenMatchesTheFixture)
{
    platform::SdlGraphicsDevice device(WIDTH, HEIGHT);
    DrawScene(device);
    if (HasFatalFailure())
        return;
    // Allows a difference of 3, half of what the screenshot test of the sample game accepts.
    testsupport::ExpectMatchesGolden(device, SCENE, 3);
}

TEST(TextSceneGolden, RecorderGivesTheExpectedDrawList)
{
    platform::RecordingGraphicsDevice device(WIDTH, HEIGHT);
    DrawScene(device);
    if (HasFatalFailure())
        return;
    const auto& draws = device.Draws();

    // What the scene must hold whatever the fonts' metrics.
    int clipped = 0;
    for (const auto& d : draws) {
        if (!d.Quad.Scissor)
            continue;
        ++clipped;
        // (0, 0, 280, 200) at scale 0.75 after a move by (410, 20).
        EXPECT_EQ(*d.Quad.Scissor, (Rectangle{410, 20, 210, 150}));
        // Exact comparison works here because 0.75 and 410 have exact binary floating-point forms.
        EXPECT_EQ(d.Quad.Transform.M11, 0.75f);
        EXPECT_EQ(d.Quad.Transform.M41, 410);
    }
    // Keeps the loop above from passing with nothing to check: the three strings drawn under the
    // scissor hold well over 20 letters.
    EXPECT_GT(clipped, 20);
    ASSERT_GE(draws.size(), 6u);
    const auto& line = draws.back();
    EXPECT_EQ(line.TextureName, "framework/pixel");
    EXPECT_EQ(draws[draws.size() - 2].Quad.Effects, platform::FlipVertically);
    EXPECT_EQ(draws[draws.size() - 3].Quad.Effects, platform::FlipHorizontally);
    EXPECT_EQ(draws[draws.size() - 4].Quad.Tint, Color(128, 0, 0, 128));
    EXPECT_FLOAT_EQ(draws[draws.size() - 5].Quad.Rotation, std::numbers::pi_v<float> / 6);
    // The fitted string is cut: it ends in three equal glyphs (the dots) inside its width.
    std::vector<const platform::RecordedDraw*> fitted;
    for (const auto& d : draws) {
        if (d.Quad.Tint == Color(200, 200, 255, 255))
            fitted.push_back(&d);
    }
    // Three dots and at least one glyph before them, so the index n - 4 is valid.
    ASSERT_GE(fitted.size(), 4u);
    size_t n = fitted.size();
    // Equal source rectangles mean the same glyph of the font. The fourth from the end must
    // differ, which shows that the run of dots is exactly three long.
    EXPECT_EQ(fitted[n - 1]->Quad.Source, fitted[n - 2]->Quad.Source);
    EXPECT_EQ(fitted[n - 1]->Quad.Source, fitted[n - 3]->Quad.Source);
    EXPECT_NE(fitted[n - 1]->Quad.Source, fitted[n - 4]->Quad.Source);
    // The string starts at x = 410 and may be 220 wide, so its last dot has to end by 630.
    EXPECT_LE(fitted[n - 1]->Corners[1].X, 410 + 220);

    auto expected = testsupport::FixturePath(std::string("golden/") + SCENE + ".draws.txt");
    std::string list = DrawList(device);
    // In update mode the list becomes the new fixture and the test ends without comparing. Binary
    // mode keeps the line ends as '\n' on every platform.
    if (testsupport::UpdateExpected()) {
        std::ofstream(expected, std::ios::binary) << list;
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(expected))
        << expected << " is missing; run with VELMORA_UPDATE_EXPECTED=1";
    std::string want = testsupport::ReadFile(expected);
    auto actual = testsupport::FixturePath(std::string("golden/") + SCENE + ".draws.actual.txt");
    if (list == want) {
        // Clears away the list a failed run may have left; removing a file that does not exist is
        // no error.
        std::filesystem::remove(actual);
        return;
    }
    std::ofstream(actual, std::ios::binary) << list;
    // Report the first differing draw, not the whole list.
    std::istringstream a(list), b(want);
    std::string la, lb;
    int drawNumber = 1;
    // Stops at the first unequal pair or at the end of either list. With two equal lines the
    // number is 3. If the expected list ends first, la holds the extra draw and lb is empty.
    while (std::getline(a, la) && std::getline(b, lb) && la == lb)
        ++drawNumber;
    ADD_FAILURE() << "draw " << drawNumber << " differs (the whole list is in " << actual
                  << ")\n  actual:   " << la << "\n  expected: " << lb;
}

} // namespace
