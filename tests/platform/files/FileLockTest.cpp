// What a lock file can be when an instance starts, and what it then takes.
// The permission cases run in a child as the player (see BecomePlayer):
// as root no mode stops an open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/FileLock.h"
#include "support/DamagedFiles.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::FileLock;
using Outcome = FileLock::Outcome;

struct LockCase {
    const char* Name;
    // Puts what is found at the lock's place; the folder is the player's unless told.
    void (*Place)(const fs::path& lock, const fs::path& outside);
    bool FolderIsThePlayers;
    Outcome Expected;
    bool NeedsAnotherUser = false;
};

void PrintTo(const LockCase& c, std::ostream* os)
{
    *os << c.Name;
}

void MakeFile(const fs::path& path, mode_t mode, bool anotherUsers)
{
    std::ofstream(path) << "pid 4242";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const uid_t owner = anotherUsers ? 0 : testsupport::PlayerUid();
    ASSERT_EQ(::chown(path.c_str(), owner, anotherUsers ? 0 : testsupport::PlayerGid()), 0);
}

std::vector<std::string> SetAsides(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with("images.lock.damaged-"))
            names.push_back(e.path().filename().string());
    return names;
}

class FileLockTest : public ::testing::TestWithParam<LockCase> {
protected:
    void SetUp() override
    {
        if (GetParam().NeedsAnotherUser && !testsupport::CanMakeAnotherUsersFiles())
            GTEST_SKIP() << "a file of another user can only be made as root";
        ::chmod(dir.Path().c_str(), 0755);
        fs::create_directory(folder);
        if (GetParam().FolderIsThePlayers) {
            ASSERT_EQ(::chown(folder.c_str(), testsupport::PlayerUid(), testsupport::PlayerGid()), 0);
        }
        std::ofstream(outside) << "the player's own";
        GetParam().Place(lock, outside);
        // Not the player's: another user's where that can be made, else one it may not write.
        if (!GetParam().FolderIsThePlayers) {
            ASSERT_EQ(::chmod(folder.c_str(), testsupport::CanMakeAnotherUsersFiles() ? 0755 : 0555), 0);
        }
    }
    void TearDown() override { ::chmod(folder.c_str(), 0755); }

    testsupport::TempDir dir;
    const fs::path folder = dir.Path() / "cache";
    const fs::path lock = folder / "images.lock";
    const fs::path outside = dir.Path() / "holiday.jpg";
};

TEST_P(FileLockTest, TakesALockWhereThePlayerMayAndSaysWhatItFound)
{
    const LockCase& c = GetParam();
    struct stat before {};
    const bool existed = ::lstat(lock.c_str(), &before) == 0;
    EXPECT_TRUE(testsupport::ReturnsWithinBounds([&] {
        if (!testsupport::BecomePlayer())
            return false;
        auto attempt = FileLock::Take(lock);
        const bool taken = attempt.Lock.has_value();
        // Only one holder at a time, however the file was opened.
        const bool exclusive = !taken || FileLock::Take(lock).What == Outcome::Held;
        const bool said = (attempt.What == Outcome::Taken) == attempt.Found.empty() &&
                          attempt.Found.find("another") == std::string::npos;
        if (attempt.What != c.Expected || taken != (c.Expected != Outcome::Refused) || !exclusive || !said)
            std::fprintf(stderr, "%s: outcome %d, found \"%s\"\n", c.Name, static_cast<int>(attempt.What),
                         attempt.Found.c_str());
        return attempt.What == c.Expected && taken == (c.Expected != Outcome::Refused) && exclusive && said;
    }));
    struct stat after {};
    const bool exists = ::lstat(lock.c_str(), &after) == 0;
    switch (c.Expected) {
    case Outcome::Taken:
        ASSERT_TRUE(exists);
        EXPECT_TRUE(S_ISREG(after.st_mode));
        if (existed) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "a usable lock was replaced";
        }
        EXPECT_TRUE(SetAsides(folder).empty());
        break;
    case Outcome::TakenAfterSettingAside:
        ASSERT_TRUE(exists);
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(SetAsides(folder).size(), 1u);
        break;
    case Outcome::Held:
    case Outcome::Refused:
        EXPECT_EQ(exists, existed) << "the folder was changed";
        if (existed && exists) {
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        EXPECT_TRUE(SetAsides(folder).empty());
        break;
    }
    EXPECT_EQ(testsupport::ReadFile(outside), "the player's own");
}

void Nothing(const fs::path&, const fs::path&) {}

INSTANTIATE_TEST_SUITE_P(
    Found, FileLockTest,
    ::testing::Values(
        LockCase{"Missing", Nothing, true, Outcome::Taken},
        LockCase{"ThePlayers", [](const fs::path& l, const fs::path&) { MakeFile(l, 0644, false); }, true,
                 Outcome::Taken},
        // Left by a run under sudo: flock needs only a read-only open.
        LockCase{"AnotherUsersReadable", [](const fs::path& l, const fs::path&) { MakeFile(l, 0644, true); },
                 true, Outcome::Taken, true},
        LockCase{"Unopenable", [](const fs::path& l, const fs::path&) { MakeFile(l, 0000, false); }, true,
                 Outcome::TakenAfterSettingAside},
        LockCase{"AnotherUsersUnopenable",
                 [](const fs::path& l, const fs::path&) { MakeFile(l, 0000, true); }, true,
                 Outcome::TakenAfterSettingAside, true},
        LockCase{"Link", [](const fs::path& l, const fs::path& o) { fs::create_symlink(o, l); }, true,
                 Outcome::TakenAfterSettingAside},
        LockCase{"Folder", [](const fs::path& l, const fs::path&) { fs::create_directory(l); }, true,
                 Outcome::TakenAfterSettingAside},
        LockCase{"Fifo", [](const fs::path& l, const fs::path&) { ASSERT_EQ(::mkfifo(l.c_str(), 0666), 0); },
                 true, Outcome::TakenAfterSettingAside},
        LockCase{"FolderNotThePlayersWithoutALock", Nothing, false, Outcome::Refused},
        LockCase{"FolderNotThePlayersWithAReadableLock",
                 [](const fs::path& l, const fs::path&) { MakeFile(l, 0644, false); }, false,
                 Outcome::Refused},
        LockCase{"FolderNotThePlayersWithAnUnopenableLock",
                 [](const fs::path& l, const fs::path&) { MakeFile(l, 0000, false); }, false,
                 Outcome::Refused}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FileLock, AHeldLockIsSaidToBeHeldAndLeftAsItIs)
{
    testsupport::TempDir dir;
    const fs::path lock = dir.Path() / "images.lock";
    auto first = FileLock::Take(lock);
    ASSERT_EQ(first.What, Outcome::Taken);
    auto second = FileLock::Take(lock);
    EXPECT_EQ(second.What, Outcome::Held);
    EXPECT_FALSE(second.Lock);
    EXPECT_NE(second.Found.find("held"), std::string::npos) << second.Found;
    first.Lock.reset();
    EXPECT_EQ(FileLock::Take(lock).What, Outcome::Taken);
}

} // namespace
