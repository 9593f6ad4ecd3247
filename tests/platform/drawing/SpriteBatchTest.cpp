/*
 * Checks how SpriteBatch turns its draw calls into quads on a graphics device, and what the
 * recording device keeps of them. Quads go from Draw through the batch into the device's list of
 * draws, where the tests read back texture names, state, scale and transformed corners. Drawing is
 * valid only between Begin and End, and the sort mode decides whether a quad reaches the device at
 * once or at End. The last two tests use the device directly: loading images, refusing bad ones,
 * and resetting its record.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/graphics/SdlGraphicsDevice.h"
#include "platform/drawing/SpriteBatch.h"
#include "support/TestSupport.h"

using namespace platform;

namespace {

// GoogleTest builds a new fixture for each TEST_F, so every test starts with an empty record and a
// batch that has not begun.
class SpriteBatchTest : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in declaration order, and the textures
    // and the batch below are built from it.
    RecordingGraphicsDevice device{800, 480};
    // The pixel count matches the size, 4 * 2 = 8. The unequal sides let a swapped width and
    // height show up in the corner checks.
    std::shared_ptr<Texture2D> a = device.CreateTexture(4, 2, std::vector<uint32_t>(8), "a");
    std::shared_ptr<Texture2D> b = device.CreateTexture(1, 1, {0}, "b");
    SpriteBatch batch{device};

    std::vector<std::string> DrawnNames() const
    {
        std::vector<std::string> names;
        for (const auto& d : device.Draws())
            names.push_back(d.TextureName);
        return names;
    }
};

TEST_F(SpriteBatchTest, DeferredSubmitsAtEndInCallOrderWithBeginState)
{
    Matrix transform = Matrix::CreateTranslation(5, 6, 0);
    batch.Begin(SpriteSortMode::Deferred, BlendState::Additive, {}, transform);
    batch.Draw(*b, Vector2(1, 1), std::nullopt, Color::White(), 0, {}, Vector2::One(), SpriteEffects::None,
               0.9f);
    batch.Draw(*a, Vector2(2, 2), Color::Black());
    batch.Draw(*b, Vector2(3, 3), std::nullopt, Color::White(), 0, {}, Vector2::One(), SpriteEffects::None,
               0.1f);
    EXPECT_TRUE(device.Draws().empty()) << "deferred quads are drawn only at End";
    batch.End();

    // Call order, not depth order.
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"b", "a", "b"}));
    // State given once to Begin must reach each quad of the batch, not just the first.
    for (const auto& d : device.Draws()) {
        EXPECT_EQ(d.Quad.Transform, transform);
        EXPECT_EQ(d.Quad.Blend, BlendState::Additive);
        EXPECT_FALSE(d.Quad.Scissor.has_value());
    }
    EXPECT_EQ(device.Draws()[1].Quad.Tint, Color::Black());
    // Corners are recorded after the transform: position (2, 2) plus translation (5, 6) gives (7,
    // 8), and the 4x2 texture puts the opposite corner at (11, 10).
    EXPECT_EQ(device.Draws()[1].Corners[0], Vector2(7, 8));
    EXPECT_EQ(device.Draws()[1].Corners[2], Vector2(11, 10));
}

TEST_F(SpriteBatchTest, ImmediateDrawsAtOnce)
{
    batch.Begin(SpriteSortMode::Immediate, BlendState::AlphaBlend, {}, Matrix::Identity());
    batch.Draw(*a, Vector2(0, 0), Color::White());
    EXPECT_EQ(device.Draws().size(), 1u);
    batch.End();
    // The count is unchanged, so End does not submit an immediate quad a second time.
    EXPECT_EQ(device.Draws().size(), 1u);
}

TEST_F(SpriteBatchTest, ScissorIsTheDevicesAtEndOnlyWhenTheTestIsOn)
{
    device.SetScissorRectangle({1, 2, 3, 4});
    batch.Begin(SpriteSortMode::Deferred, BlendState::AlphaBlend, {true}, Matrix::Identity());
    batch.Draw(*a, Vector2(0, 0), Color::White());
    // Changed between Draw and End on purpose: the quad must carry this rectangle, not the one set
    // when it was queued.
    device.SetScissorRectangle({10, 20, 30, 40});
    batch.End();
    batch.Begin();
    batch.Draw(*a, Vector2(0, 0), Color::White());
    batch.End();
    ASSERT_EQ(device.Draws().size(), 2u);
    EXPECT_EQ(device.Draws()[0].Quad.Scissor, (Rectangle{10, 20, 30, 40}));
    // The device still holds its rectangle here, but a default Begin leaves the scissor test off,
    // so the quad has none.
    EXPECT_FALSE(device.Draws()[1].Quad.Scissor.has_value());
}

TEST_F(SpriteBatchTest, DestinationRectangleStretchesTheSource)
{
    batch.Begin();
    batch.Draw(*a, Rectangle{10, 20, 40, 10}, std::nullopt, Color::White());
    batch.Draw(*a, Rectangle{0, 0, 6, 6}, Rectangle{1, 0, 2, 2}, Color::White());
    batch.End();
    const auto& whole = device.Draws()[0];
    // Scale is destination size over source size: 40 / 4 = 10 and 10 / 2 = 5.
    EXPECT_EQ(whole.Quad.Scale, Vector2(10, 5));
    EXPECT_EQ(whole.Corners[0], Vector2(10, 20));
    EXPECT_EQ(whole.Corners[2], Vector2(50, 30));
    const auto& part = device.Draws()[1];
    // Here the divisor is the 2x2 source rectangle, not the whole 4x2 texture: 6 / 2 = 3 on both
    // axes.
    EXPECT_EQ(part.Quad.Scale, Vector2(3, 3));
    EXPECT_EQ(part.Corners[2], Vector2(6, 6));
}

TEST_F(SpriteBatchTest, CornersFollowOriginRotationAndScale)
{
    batch.Begin();
    // 4x2 texture, origin at its centre, scale 2, a quarter turn clockwise, at (100, 100).
    batch.Draw(*a, Vector2(100, 100), std::nullopt, Color::White(), 3.14159265f / 2, Vector2(2, 1), 2.0f,
               SpriteEffects::FlipVertically, 0);
    batch.End();
    const auto& c = device.Draws()[0].Corners;
    // Compared with a tolerance because the quarter turn is a rounded float. The turned offset is
    // added to the position: 100 + 2 = 102 and 100 - 4 = 96.
    EXPECT_NEAR(c[0].X, 102, 1e-4); // top-left (-4, -2) turns to (2, -4)
    EXPECT_NEAR(c[0].Y, 96, 1e-4);
    EXPECT_NEAR(c[2].X, 98, 1e-4); // bottom-right (4, 2) turns to (-2, 4)
    EXPECT_NEAR(c[2].Y, 104, 1e-4);
    // A flip travels as an effect and does not reorder corners; swapping top and bottom would have
    // put corner 0 at (98, 96).
    EXPECT_EQ(device.Draws()[0].Quad.Effects, SpriteEffects::FlipVertically);
}

TEST_F(SpriteBatchTest, MisuseThrowsAndLeavesTheBatchUsable)
{
    EXPECT_THROW(batch.End(), std::logic_error);
    EXPECT_THROW(batch.Draw(*a, Vector2(0, 0), Color::White()), std::logic_error);
    EXPECT_THROW(batch.Draw(*a, Rectangle{0, 0, 1, 1}, std::nullopt, Color::White()), std::logic_error);
    batch.Begin();
    EXPECT_TRUE(batch.IsBegun());
    // The refused second Begin must leave the first batch open, since the Draw and End below still
    // belong to it.
    EXPECT_THROW(batch.Begin(), std::logic_error);
    batch.Draw(*a, Vector2(0, 0), Color::White());
    batch.End();
    EXPECT_FALSE(batch.IsBegun());
    // Just one quad: the draws refused before Begin left nothing queued.
    EXPECT_EQ(device.Draws().size(), 1u);
    EXPECT_THROW(batch.End(), std::logic_error);
}

TEST(RecordingGraphicsDevice, ReadsPngSizesAndKeepsTheFrameRecord)
{
    testsupport::TempDir dir;
    auto png = dir.Path() / "tile.png";
    {
        // Paints a real 7x3 PNG to load; the scope ends this device before the recording one is
        // made.
        SdlGraphicsDevice painter(7, 3);
        ASSERT_TRUE(painter.SavePng(png));
    }
    RecordingGraphicsDevice device(100, 50);
    auto tex = device.LoadTexture(png, "textures/tile");
    EXPECT_EQ(tex->Width(), 7);
    EXPECT_EQ(tex->Height(), 3);
    EXPECT_EQ(tex->Name(), "textures/tile");

    std::ifstream in(png, std::ios::binary);
    // Stream buffer iterators copy raw bytes without skipping white space, which would corrupt
    // binary data; the empty braces are the end iterator.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(device.LoadTextureFromMemory(bytes, "banner")->Height(), 3);

    device.Clear(Color::Black());
    SpriteBatch batch(device);
    batch.Begin();
    batch.Draw(*tex, Vector2(1, 2), Color::White());
    batch.End();
    device.Present();
    EXPECT_EQ(device.Clears(), std::vector<Color>{Color::Black()});
    ASSERT_EQ(device.Draws().size(), 1u);
    EXPECT_EQ(device.Draws()[0].TextureName, "textures/tile");
    // Position (1, 2) plus the loaded size 7x3 gives (8, 5), so the size read from the PNG reaches
    // the quad.
    EXPECT_EQ(device.Draws()[0].Corners[2], Vector2(8, 5));
    EXPECT_EQ(device.PresentCount(), 1);

    device.Reset();
    EXPECT_TRUE(device.Draws().empty());
    EXPECT_TRUE(device.Clears().empty());
    EXPECT_EQ(device.PresentCount(), 0);
}

TEST(RecordingGraphicsDevice, RefusesWhatIsNoImage)
{
    testsupport::TempDir dir;
    auto fake = dir.Path() / "fake.png";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load.
    std::ofstream(fake) << "not an image at all, just text";
    RecordingGraphicsDevice device(10, 10);
    // Caught by hand rather than with EXPECT_THROW because the message must also name the
    // offending file.
    try {
        device.LoadTexture(fake);
        FAIL() << "a text file loaded as a texture";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("fake.png"), std::string::npos) << e.what();
    }
    EXPECT_THROW(device.LoadTexture(dir.Path() / "missing.png"), std::runtime_error);
    EXPECT_THROW(device.LoadTextureFromMemory({0x89, 'P', 'N'}, "cut"), std::runtime_error);
    // A zero width is a bad argument, reported with a different exception type from unreadable
    // image data.
    EXPECT_THROW(device.CreateTexture(0, 1, {}, "none"), std::invalid_argument);
}

} // namespace
