// What a start as root finds on the way to HOME and to the game's own folders,
// as the kernel resolves them: the first entry another user could change or
// lead elsewhere (here the other user is "nobody"). The whole program's
// refusals are RootStartTest's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// What a start, as the player, does with the game's data and cache folders
// as earlier runs left them. The test runs as root: the tree is made here and
// the preparation runs in a child that has become the player.
struct Preparation {
    const char* Name;
    // Makes velmora/ in t/data and t/cache (both the player's) as the case has them.
    void (*Place)(const fs::path& t);
    bool Cache;                      // the cache folder's velmora/ is looked at, else the data folder's
    const char* Said;                // a part of the one line logged
    bool SetAside;                   // it went aside and a new one was made
    std::vector<const char*> Copied; // what the new one holds
};

void PrintTo(const Preparation& c, std::ostream* os)
{
    *os << c.Name;
}

constexpr uid_t ANOTHER_USER = 1000;

// Another user's files as a start under sudo leaves them: the settings, their
// backup, the window's place, a killed save's temporary and a folder.
void PlaceGameFolder(const fs::path& velmora, uid_t owner, mode_t mode)
{
    fs::create_directories(velmora / "old");
    const std::pair<const char*, mode_t> files[] = {{"settingsE.dat", 0644},
                                                    {"settingsE.dat.bak", 0640},
                                                    {"window-placement", 0600},
                                                    {"settingsE.dat.tmp-1-0000abcd", 0644}};
    for (const auto& [name, fileMode] : files) {
        std::ofstream(velmora / name) << "bytes of " << name;
        ASSERT_EQ(::chmod((velmora / name).c_str(), fileMode), 0);
        ASSERT_EQ(::chown((velmora / name).c_str(), owner, owner), 0);
    }
    ASSERT_EQ(::chown(velmora.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(velmora.c_str(), mode), 0);
}

std::vector<std::string> Asides(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with("velmora.damaged-"))
            names.push_back(e.path().filename().string());
    return names;
}

class StartFolderPreparation : public ::testing::TestWithParam<Preparation> {};

TEST_P(StartFolderPreparation, AFolderThePlayerCannotChangeIsSetAsideWithWhatCanBeRead)
{
    if (!testsupport::CanMakeAnotherUsersFiles())
        GTEST_SKIP() << "another user's folder can only be made as root";
    const Preparation& c = GetParam();
    testsupport::TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    const fs::path t = fs::canonical(dir.Path());
    for (const char* folder : {"data", "cache"}) {
        fs::create_directory(t / folder);
        GiveAway(t / folder);
    }
    c.Place(t);
    const fs::path base = t / (c.Cache ? "cache" : "data"), other = t / (c.Cache ? "data" : "cache");
    const fs::path velmora = base / "velmora";
    struct stat before {
    }, otherBefore{};
    const bool existed = ::lstat(velmora.c_str(), &before) == 0;
    const bool otherExisted = ::lstat((other / "velmora").c_str(), &otherBefore) == 0;
    const FolderVariables variables{(t / "home").string(), (t / "data").string(), (t / "cache").string(), ""};

    EXPECT_TRUE(testsupport::ReturnsWithinBounds([&] {
        if (!testsupport::BecomePlayer())
            return false;
        const std::vector<std::string> lines = platform::PrepareStartFolders(variables);
        const bool said = lines.size() == 1 && lines[0].find(c.Said) != std::string::npos;
        if (!said)
            for (const std::string& line : lines)
                std::fprintf(stderr, "%s: %s\n", c.Name, line.c_str());
        return said;
    })) << "the line logged";

    // The other folder, the player's to use or to keep, is left as it was.
    EXPECT_TRUE(Asides(other).empty());
    if (otherExisted) {
        struct stat otherAfter {};
        ASSERT_EQ(::lstat((other / "velmora").c_str(), &otherAfter), 0);
        EXPECT_EQ(otherAfter.st_ino, otherBefore.st_ino);
    }
    struct stat after {};
    ASSERT_EQ(::lstat(velmora.c_str(), &after), 0);
    const std::vector<std::string> asides = Asides(base);
    if (!c.SetAside) {
        EXPECT_TRUE(asides.empty());
        EXPECT_EQ(after.st_ino, before.st_ino) << "the folder was replaced";
        return;
    }
    ASSERT_TRUE(existed);
    ASSERT_EQ(asides.size(), 1u);
    // Kept as it was, with all it held.
    struct stat kept {};
    ASSERT_EQ(::lstat((base / asides[0]).c_str(), &kept), 0);
    EXPECT_EQ(kept.st_ino, before.st_ino);
    EXPECT_TRUE(fs::exists(base / asides[0] / "settingsE.dat"));
    EXPECT_TRUE(fs::exists(base / asides[0] / "old"));
    // The new one is the player's, and holds what the player could read, as it was.
    EXPECT_TRUE(S_ISDIR(after.st_mode));
    EXPECT_EQ(after.st_uid, testsupport::PlayerUid());
    std::vector<std::string> held;
    for (const auto& e : fs::directory_iterator(velmora))
        held.push_back(e.path().filename().string());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, std::vector<std::string>(c.Copied.begin(), c.Copied.end()));
    for (const std::string& name : held) {
        struct stat original {
        }, copy{};
        ASSERT_EQ(::stat((base / asides[0] / name).c_str(), &original), 0);
        ASSERT_EQ(::stat((velmora / name).c_str(), &copy), 0);
        EXPECT_EQ(copy.st_mode & 07777, original.st_mode & 07777) << name;
        EXPECT_EQ(copy.st_uid, testsupport::PlayerUid()) << name;
        EXPECT_EQ(testsupport::ReadFile(velmora / name), "bytes of " + name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    LeftBehind, StartFolderPreparation,
    ::testing::Values(
        // Made by a start under sudo: what the player may read comes along;
        // the player's own cache folder stays.
        Preparation{"AnotherUsersReadable",
                    [](const fs::path& t) {
                        PlaceGameFolder(t / "data" / "velmora", ANOTHER_USER, 0755);
                        PlaceGameFolder(t / "cache" / "velmora", testsupport::PlayerUid(), 0755);
                    },
                    false,
                    "copied settingsE.dat",
                    true,
                    {"settingsE.dat"}},
        Preparation{"AnotherUsersUnreadable",
                    [](const fs::path& t) { PlaceGameFolder(t / "data" / "velmora", ANOTHER_USER, 0700); },
                    false,
                    "cannot be read",
                    true,
                    {}},
        Preparation{"ThePlayersReadOnly",
                    [](const fs::path& t) {
                        PlaceGameFolder(t / "data" / "velmora", testsupport::PlayerUid(), 0555);
                    },
                    false,
                    "copied",
                    true,
                    {"settingsE.dat", "settingsE.dat.bak", "window-placement"}},
        // Caches are made again: nothing is copied. A link in the data
        // folder's place is the player's to keep, wherever it leads.
        Preparation{"AnotherUsersCache",
                    [](const fs::path& t) {
                        PlaceGameFolder(t / "cache" / "velmora", ANOTHER_USER, 0755);
                        PlaceGameFolder(t / "elsewhere", ANOTHER_USER, 0755);
                        fs::create_directory_symlink(t / "elsewhere", t / "data" / "velmora");
                    },
                    true,
                    "a folder made",
                    true,
                    {}},
        // Not in the player's own folder: not the player's to move.
        Preparation{"InAFolderOfAnotherUsers",
                    [](const fs::path& t) {
                        PlaceGameFolder(t / "data" / "velmora", ANOTHER_USER, 0755);
                        ASSERT_EQ(::chown((t / "data").c_str(), ANOTHER_USER, ANOTHER_USER), 0);
                    },
                    false,
                    "left as it is",
                    false,
                    {}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
