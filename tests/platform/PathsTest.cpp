/*
 * Checks that the data and cache folders follow the XDG variables and get created, and that a
 * variable can replace the content folder; each lookup comes after the environment change it is to
 * see.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Paths.h"
#include "support/TestSupport.h"

TEST(Paths, FoldersFollowTheXdgVariablesAndAreCreated)
{
    testsupport::TempDir dir;
    setenv("XDG_DATA_HOME", (dir.Path() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir.Path() / "cache").c_str(), 1);
    EXPECT_EQ(platform::LocalFolder(), dir.Path() / "data" / "velmora");
    EXPECT_EQ(platform::TemporaryFolder(), dir.Path() / "cache" / "velmora");
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "data" / "velmora"));
    // A relative value is ignored, as the XDG rules say.
    setenv("HOME", dir.Path().c_str(), 1);
    // HOME already points at the temporary folder, so the fallback lands there and not in the real
    // home.
    setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(platform::LocalFolder(), dir.Path() / ".local/share/velmora");
    setenv("VELMORA_CONTENT_DIR", "/somewhere/Content", 1);
    EXPECT_EQ(platform::ContentRoot(), "/somewhere/Content");
    unsetenv("VELMORA_CONTENT_DIR");
    EXPECT_EQ(platform::ContentRoot().filename(), "Content");
}
