/*
 * These tests run ContentManager on real files in a temporary directory, while textures are
 * created on a recording device. Keys are paths relative to a root. The tests check caching,
 * refusal of keys that would leave the root, and errors that name the missing key. The exception
 * type matters throughout: a refused key throws invalid_argument, missing content a runtime_error.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/drawing/ContentManager.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/graphics/SdlGraphicsDevice.h"
#include "support/TestSupport.h"

using namespace platform;

namespace {

class ContentManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.Path() / "textures");
        // Used only to write a real PNG; its width of 6 is what the loading test expects of the
        // texture.
        SdlGraphicsDevice painter(6, 4);
        ASSERT_TRUE(painter.SavePng(dir.Path() / "textures" / "tile.png"));
        std::ofstream(dir.Path() / "strings.txt") << "hello\nworld";
        // A file outside the root that a refused key would reach.
        std::ofstream(dir.Path().parent_path() / (dir.Path().filename().string() + "-secret.png")) << "x";
    }
    void TearDown() override
    {
        // This file lies beside the temporary directory, not in it, so it has to be removed
        // separately.
        std::filesystem::remove(dir.Path().parent_path() / (dir.Path().filename().string() + "-secret.png"));
    }

    testsupport::TempDir dir;
    RecordingGraphicsDevice graphics{100, 100};
    AudioDevice audio{false};
};

TEST_F(ContentManagerTest, LoadsByKeyAndCaches)
{
    ContentManager content(graphics, audio, dir.Path());
    // Texture keys leave out the extension, while text keys below carry theirs.
    auto tile = content.LoadTexture("textures/tile");
    EXPECT_EQ(tile->Width(), 6);
    EXPECT_EQ(tile->Name(), "textures/tile");
    // The same pointer comes back, so the second load was served from the cache.
    EXPECT_EQ(content.LoadTexture("textures/tile"), tile);
    EXPECT_EQ(content.ReadAllText("strings.txt"), "hello\nworld");
    auto stream = content.OpenStream("strings.txt");
    std::string first;
    std::getline(*stream, first);
    EXPECT_EQ(first, "hello");
    EXPECT_TRUE(content.Exists("strings.txt"));
    // Exists answers false for a key that leaves the root, where the load methods throw.
    EXPECT_FALSE(content.Exists("../strings.txt"));

    // Under the new root the key would mean textures/textures/tile, which does not exist, so only
    // a stale cache entry could make the load succeed.
    content.SetRootDirectory(dir.Path() / "textures");
    EXPECT_THROW(content.LoadTexture("textures/tile"), std::runtime_error)
        << "the cache went with the old root";
}

TEST_F(ContentManagerTest, RefusesKeysThatLeaveTheRoot)
{
    ContentManager content(graphics, audio, dir.Path() / "textures");
    std::string outside = "../" + dir.Path().filename().string() + "-secret";
    for (const std::string& key : {outside, std::string("/etc/passwd"), std::string("textures\\tile"),
                                   std::string("a/../../tile"), std::string(".."), std::string("")}) {
        // invalid_argument is not a runtime_error, so a file that is merely missing would not pass
        // this check: the key itself has to be refused.
        EXPECT_THROW(content.LoadTexture(key), std::invalid_argument) << key;
        EXPECT_THROW(content.ReadAllText(key), std::invalid_argument) << key;
        EXPECT_THROW(content.LoadSoundEffect(key), std::invalid_argument) << key;
    }
}

TEST_F(ContentManagerTest, MissingContentNamesItsKey)
{
    ContentManager content(graphics, audio, dir.Path());
    // The unary plus turns each lambda into a plain function pointer, giving the list one common
    // element type.
    for (auto load : {+[](ContentManager& c) { c.LoadTexture("textures/none"); },
                      +[](ContentManager& c) { c.LoadSoundEffect("textures/none"); },
                      +[](ContentManager& c) { c.LoadSong("textures/none"); },
                      +[](ContentManager& c) { c.ReadAllText("textures/none"); }}) {
        try {
            load(content);
            // Reached only if nothing was thrown. It records the failure and lets the remaining
            // loaders run.
            ADD_FAILURE() << "missing content loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("textures/none"), std::string::npos) << e.what();
        }
    }
}

} // namespace
