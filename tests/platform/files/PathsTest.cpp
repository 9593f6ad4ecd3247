/*
 * Checks which folders are chosen from the environment, and the fallback when a variable is unset,
 * empty or relative. The first test changes variables of the whole process, so SavedVariable
 * objects record them beforehand and put them back on leaving the scope. The second passes most
 * values as arguments and changes only TMPDIR.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/files/Paths.h"
#include "support/TestSupport.h"

namespace {

// Restores an environment variable when the test ends.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : name(name)
    {
        // Copied into a string, since a later setenv may invalidate what getenv returned.
        if (const char* v = std::getenv(name)) {
            value = v;
        }
    }
    ~SavedVariable()
    {
        // A variable that was set but empty comes back empty, not unset.
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

private:
    // Not a copy: the name must outlive this object, as a string literal does.
    const char* name;
    std::optional<std::string> value;
};

} // namespace

TEST(Paths, FoldersFollowTheXdgVariablesAndAreCreated)
{
    SavedVariable home("HOME"), data("XDG_DATA_HOME"), cache("XDG_CACHE_HOME"),
        content("VELMORA_CONTENT_DIR");
    testsupport::TempDir dir;
    setenv("XDG_DATA_HOME", (dir.Path() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir.Path() / "cache").c_str(), 1);
    EXPECT_EQ(platform::LocalFolder(), dir.Path() / "data" / "velmora");
    EXPECT_EQ(platform::TemporaryFolder(), dir.Path() / "cache" / "velmora");
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "data" / "velmora"));
    // A relative value is ignored, as the XDG rules say.
    setenv("HOME", dir.Path().c_str(), 1);
    // HOME now lies in the temporary folder, so the fallback stays out of the real home.
    setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(platform::LocalFolder(), dir.Path() / ".local/share/velmora");
    setenv("VELMORA_CONTENT_DIR", "/somewhere/Content", 1);
    EXPECT_EQ(platform::ContentRoot(), "/somewhere/Content");
    unsetenv("VELMORA_CONTENT_DIR");
    EXPECT_EQ(platform::ContentRoot().filename(), "Content");
}

// With HOME unset or empty the home is the user database's, never the
// temporary folder (which every user shares, and which may not be a folder).
TEST(Paths, WithoutHomeTheHomeIsTheUserDatabases)
{
    SavedVariable temporary("TMPDIR");
    testsupport::TempDir dir;
    setenv("TMPDIR", (dir.Path() / "not-a-folder").c_str(), 1);
    const struct passwd* entry = ::getpwuid(::geteuid());
    ASSERT_TRUE(entry && entry->pw_dir && entry->pw_dir[0]) << "no home in the user database";
    // Copied before the calls below, as another getpwuid may overwrite the entry.
    const std::filesystem::path home = entry->pw_dir;
    EXPECT_EQ(platform::HomeFolder(""), home);
    EXPECT_EQ(platform::HomeFolder("/elsewhere"), "/elsewhere");
    EXPECT_EQ(platform::XdgBaseFolder("", "", ".cache"), home / ".cache");
    EXPECT_EQ(platform::XdgBaseFolder("relative", "", ".cache"), home / ".cache");
    // An absolute value is taken whole, without .local/share appended.
    EXPECT_EQ(platform::XdgBaseFolder("/data", "", ".local/share"), "/data");
}
