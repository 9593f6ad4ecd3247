// What a start as root finds on the way to HOME and to the game's own folders,
// as the kernel resolves them: the first entry another user could change or
// lead elsewhere (here the other user is "nobody"). The whole program's
// refusals are RootStartTest's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/files/StartFolders.h"
#include "support/DamagedFiles.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::FolderVariables;
using Kind = platform::StartProblem::Kind;

void GiveAway(const fs::path& path)
{
    ASSERT_EQ(::lchown(path.c_str(), testsupport::PlayerUid(), testsupport::PlayerGid()), 0) << path;
}

TEST(StartFolders, TheFirstEntryAnotherUserCouldChangeOnTheWayIsFound)
{
    if (!testsupport::CanMakeAnotherUsersFiles())
        GTEST_SKIP() << "needs to run as root";
    // Folders writable by root alone unless a case says otherwise.
    const testsupport::ScopedUmask umask(022);
    struct Case {
        const char* Name;
        // Makes the tree in t (all root's) and gives away what the case says.
        std::function<void(const fs::path& t)> Place;
        bool XdgSet;       // else the defaults below HOME
        const char* Found; // relative to t, or none
        Kind What = Kind::AnotherUsers;
    };
    const Case cases[] = {
        {"root's own folders, the defaults", [](const fs::path&) {}, false, nullptr},
        {"root's own folders, the variables", [](const fs::path&) {}, true, nullptr},
        {"HOME another user's", [](const fs::path& t) { GiveAway(t / "home"); }, true, "home"},
        {"a default folder below HOME another user's",
         [](const fs::path& t) { GiveAway(t / "home" / ".cache"); }, false, "home/.cache"},
        {"only the cache folder another user's", [](const fs::path& t) { GiveAway(t / "cache"); }, true,
         "cache"},
        {"the game's own folder another user's", [](const fs::path& t) { GiveAway(t / "data" / "velmora"); },
         true, "data/velmora"},
        {"a folder above the config folder another user's, the config folder missing",
         [](const fs::path& t) {
             fs::remove_all(t / "config");
             GiveAway(t);
         },
         true, "."},
        // The link's folder is root's, and what it leads to too.
        {"a link of another user's on the way",
         [](const fs::path& t) {
             fs::rename(t / "data", t / "real-data");
             fs::create_directory_symlink(t / "real-data", t / "data");
             GiveAway(t / "data");
         },
         true, "data"},
        // Root's link, to a folder of another user's that holds no game folder yet.
        {"root's link to another user's folder",
         [](const fs::path& t) {
             fs::remove_all(t / "data");
             fs::create_directories(t / "theirs");
             GiveAway(t / "theirs");
             fs::create_directory_symlink(t / "theirs", t / "data");
         },
         true, "theirs"},
        // The walk ends, as the kernel's does.
        {"links that lead to each other",
         [](const fs::path& t) {
             fs::remove_all(t / "data");
             fs::create_directory_symlink(t / "loop", t / "data");
             fs::create_directory_symlink(t / "data", t / "loop");
         },
         true, "data/velmora", Kind::TooManyLinks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir dir;
        const fs::path t = fs::canonical(dir.Path()) / "tree";
        for (const char* folder : {"home/.local/share/velmora", "home/.cache/velmora", "home/.config",
                                   "data/velmora", "cache/velmora", "config"})
            fs::create_directories(t / folder);
        c.Place(t);
        FolderVariables variables{(t / "home").string(), "", "", ""};
        if (c.XdgSet)
            variables = {(t / "home").string(), (t / "data").string(), (t / "cache").string(),
                         (t / "config").string()};
        const std::optional<platform::StartProblem> found = platform::ProblemOfAStart(variables, true);
        // The rules are root's: a player's own start is not looked at.
        EXPECT_FALSE(platform::ProblemOfAStart(variables, false));
        if (!c.Found) {
            EXPECT_FALSE(found) << found->Path;
            continue;
        }
        if (!found) {
            ADD_FAILURE() << "not found";
            continue;
        }
        EXPECT_EQ(found->Path.lexically_relative(t), fs::path(c.Found));
        EXPECT_EQ(found->What, c.What);
        if (c.What == Kind::AnotherUsers) {
            EXPECT_EQ(found->Owner, testsupport::PlayerUid());
        }
    }
}

// Relative XDG values are ignored, as the folders themselves ignore them:
// the defaults below HOME are what a start uses, so they are what is looked at.
TEST(StartFolders, ARelativeVariableIsLookedAtAsTheDefaultBelowHome)
{
    if (!testsupport::CanMakeAnotherUsersFiles())
        GTEST_SKIP() << "needs to run as root";
    // Folders writable by root alone unless a case says otherwise.
    const testsupport::ScopedUmask umask(022);
    testsupport::TempDir dir;
    const fs::path t = fs::canonical(dir.Path());
    fs::create_directories(t / "home" / ".local" / "share");
    GiveAway(t / "home" / ".local");
    const std::optional<platform::StartProblem> found =
        platform::ProblemOfAStart({(t / "home").string(), "data", "", ""}, true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Path, t / "home" / ".local");
}

} // namespace
