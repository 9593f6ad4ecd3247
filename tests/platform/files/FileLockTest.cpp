// What a locked folder's place can hold when an instance starts, what it then
// takes, and that the lock stays with the folder whatever is done to its path.
// The permission cases run in a child as the player (see BecomePlayer): as
// root no mode stops an open.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
    // Puts what is found at the folder's place; its parent is the player's unless told.
    void (*Place)(const fs::path& images, const fs::path& outside);
    bool ParentIsThePlayers;
    Outcome Expected;
    bool NeedsAnotherUser = false;
};

void PrintTo(const LockCase& c, std::ostream* os)
{
    *os << c.Name;
}

void MakeFolder(const fs::path& path, mode_t mode, bool anotherUsers)
{
    fs::create_directory(path);
    std::ofstream(path / "kept.png") << "an image";
    const uid_t owner = anotherUsers ? 0 : testsupport::PlayerUid();
    ASSERT_EQ(::chown(path.c_str(), owner, anotherUsers ? 0 : testsupport::PlayerGid()), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

std::vector<std::string> SetAsides(const fs::path& parent)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(parent))
        if (e.path().filename().string().starts_with("images.damaged-"))
            names.push_back(e.path().filename().string());
    return names;
}

class FileLockTest : public ::testing::TestWithParam<LockCase> {
protected:
    void SetUp() override
    {
        if (GetParam().NeedsAnotherUser && !testsupport::CanMakeAnotherUsersFiles())
            GTEST_SKIP() << "a folder of another user can only be made as root";
        ::chmod(dir.Path().c_str(), 0755);
        fs::create_directory(parent);
        if (GetParam().ParentIsThePlayers) {
            ASSERT_EQ(::chown(parent.c_str(), testsupport::PlayerUid(), testsupport::PlayerGid()), 0);
        }
        fs::create_directory(outside);
        std::ofstream(outside / "holiday.jpg") << "the player's own";
        GetParam().Place(images, outside);
        // Not the player's: another user's where that can be made, else one it may not write.
        if (!GetParam().ParentIsThePlayers) {
            ASSERT_EQ(::chmod(parent.c_str(), testsupport::CanMakeAnotherUsersFiles() ? 0755 : 0555), 0);
        }
    }
    void TearDown() override
    {
        ::chmod(parent.c_str(), 0755);
        ::chmod(images.c_str(), 0755);
    }

    testsupport::TempDir dir;
    const fs::path parent = dir.Path() / "cache";
    const fs::path images = parent / "images";
    const fs::path outside = dir.Path() / "player";
};

TEST_P(FileLockTest, TakesTheFolderWhereThePlayerMayAndSaysWhatItFound)
{
    const LockCase& c = GetParam();
    struct stat before {};
    const bool existed = ::lstat(images.c_str(), &before) == 0;
    EXPECT_TRUE(testsupport::ReturnsWithinBounds([&] {
        if (!testsupport::BecomePlayer())
            return false;
        auto attempt = FileLock::TakeFolder(images);
        const bool taken = attempt.Lock.has_value();
        // Only one holder at a time, and the holder's folder is the one there.
        const bool exclusive =
            !taken || (FileLock::TakeFolder(images).What == Outcome::Held && attempt.Lock->IsStillAt(images));
        const bool said = (attempt.What == Outcome::Taken) == attempt.Found.empty() &&
                          attempt.Found.find("another process") == std::string::npos;
        const bool takenWhenExpected =
            taken == (c.Expected == Outcome::Taken || c.Expected == Outcome::TakenAfterSettingAside);
        if (attempt.What != c.Expected || !takenWhenExpected || !exclusive || !said)
            std::fprintf(stderr, "%s: outcome %d, found \"%s\"\n", c.Name, static_cast<int>(attempt.What),
                         attempt.Found.c_str());
        return attempt.What == c.Expected && takenWhenExpected && exclusive && said;
    }));
    struct stat after {};
    const bool exists = ::lstat(images.c_str(), &after) == 0;
    switch (c.Expected) {
    case Outcome::Taken:
        ASSERT_TRUE(exists);
        EXPECT_TRUE(S_ISDIR(after.st_mode));
        if (existed) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "a usable folder was replaced";
            EXPECT_TRUE(fs::exists(images / "kept.png"));
        }
        EXPECT_TRUE(SetAsides(parent).empty());
        break;
    case Outcome::TakenAfterSettingAside:
        ASSERT_TRUE(exists);
        EXPECT_TRUE(S_ISDIR(after.st_mode));
        EXPECT_NE(after.st_ino, before.st_ino);
        EXPECT_EQ(SetAsides(parent).size(), 1u);
        break;
    case Outcome::Held:
    case Outcome::MayBeHeld:
    case Outcome::Refused:
        EXPECT_EQ(exists, existed) << "the place was changed";
        if (existed && exists) {
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        EXPECT_TRUE(SetAsides(parent).empty());
        break;
    }
    EXPECT_EQ(testsupport::ReadFile(outside / "holiday.jpg"), "the player's own");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

void Nothing(const fs::path&, const fs::path&) {}

INSTANTIATE_TEST_SUITE_P(
    Found, FileLockTest,
    ::testing::Values(
        LockCase{"Missing", Nothing, true, Outcome::Taken},
        LockCase{"ThePlayers", [](const fs::path& f, const fs::path&) { MakeFolder(f, 0755, false); }, true,
                 Outcome::Taken},
        // Left by a run under sudo, and free: no one holds it, so it may go aside.
        LockCase{"AnotherUsersReadable",
                 [](const fs::path& f, const fs::path&) { MakeFolder(f, 0755, true); }, true,
                 Outcome::TakenAfterSettingAside, true},
        // Made under sudo with umask 077: should that instance still run, it
        // finds its folder moved and gives it up, so it never stops this start.
        LockCase{"AnotherUsersUnopenable",
                 [](const fs::path& f, const fs::path&) { MakeFolder(f, 0700, true); }, true,
                 Outcome::TakenAfterSettingAside, true},
        // Not in the player's own folder: not the player's to move.
        LockCase{"AnotherUsersUnopenableInAnotherUsersFolder",
                 [](const fs::path& f, const fs::path&) { MakeFolder(f, 0700, true); }, false,
                 Outcome::MayBeHeld, true},
        LockCase{"Unopenable", [](const fs::path& f, const fs::path&) { MakeFolder(f, 0000, false); }, true,
                 Outcome::MayBeHeld},
        LockCase{"Link", [](const fs::path& f, const fs::path& o) { fs::create_directory_symlink(o, f); },
                 true, Outcome::TakenAfterSettingAside},
        LockCase{"DanglingLink",
                 [](const fs::path& f, const fs::path& o) { fs::create_directory_symlink(o / "gone", f); },
                 true, Outcome::TakenAfterSettingAside},
        LockCase{"File", [](const fs::path& f, const fs::path&) { std::ofstream(f) << "pid 4242"; }, true,
                 Outcome::TakenAfterSettingAside},
        LockCase{"Fifo", [](const fs::path& f, const fs::path&) { ASSERT_EQ(::mkfifo(f.c_str(), 0666), 0); },
                 true, Outcome::TakenAfterSettingAside},
        LockCase{"ParentNotThePlayersWithoutAFolder", Nothing, false, Outcome::Refused},
        LockCase{"ParentNotThePlayersWithALink",
                 [](const fs::path& f, const fs::path& o) { fs::create_directory_symlink(o, f); }, false,
                 Outcome::Refused}),
    [](const auto& info) { return std::string(info.param.Name); });

// What can be done to a held folder's path while its holder runs.
struct PathChange {
    const char* Name;
    void (*Apply)(const fs::path& images, const fs::path& elsewhere);
};

void PrintTo(const PathChange& c, std::ostream* os)
{
    *os << c.Name;
}

class FileLockPathTest : public ::testing::TestWithParam<PathChange> {};

// The lock is the folder's: once its path names something else, the holder
// knows it, still works in its own folder, and a new taker locks what is
// there now without reaching the holder's. Left alone, the second is refused.
TEST_P(FileLockPathTest, TheLockStaysWithTheFolderNotItsPath)
{
    testsupport::TempDir dir;
    const fs::path images = dir.Path() / "images", elsewhere = dir.Path() / "moved";
    auto first = FileLock::TakeFolder(images);
    ASSERT_EQ(first.What, Outcome::Taken);
    GetParam().Apply(images, elsewhere);
    EXPECT_FALSE(first.Lock->IsStillAt(images));

    auto second = FileLock::TakeFolder(images);
    ASSERT_TRUE(second.Lock) << second.Found;
    EXPECT_TRUE(second.Lock->IsStillAt(images));
    std::ofstream(images / "theirs.png") << "the second's";
    const platform::Folder mine = first.Lock->Opened();
    ASSERT_TRUE(mine);
    EXPECT_FALSE(mine.Remove("theirs.png"));
    EXPECT_TRUE(fs::exists(images / "theirs.png")) << "the first holder reached the new folder";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FileLockPathTest,
    ::testing::Values(PathChange{"MovedAsideAndMadeAnew",
                                 [](const fs::path& images, const fs::path& elsewhere) {
                                     fs::rename(images, elsewhere);
                                     fs::create_directory(images);
                                 }},
                      PathChange{"RemovedAndMadeAnew",
                                 [](const fs::path& images, const fs::path&) {
                                     fs::remove(images);
                                     fs::create_directory(images);
                                 }},
                      PathChange{"ReplacedByALink",
                                 [](const fs::path& images, const fs::path& elsewhere) {
                                     fs::rename(images, elsewhere);
                                     // The second sets the link aside and makes its own folder.
                                     fs::create_directory_symlink(elsewhere, images);
                                 }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FileLock, AHeldFolderIsSaidToBeHeldAndLeftAsItIs)
{
    testsupport::TempDir dir;
    const fs::path images = dir.Path() / "images";
    auto first = FileLock::TakeFolder(images);
    ASSERT_EQ(first.What, Outcome::Taken);
    auto second = FileLock::TakeFolder(images);
    EXPECT_EQ(second.What, Outcome::Held);
    EXPECT_FALSE(second.Lock);
    EXPECT_NE(second.Found.find("held"), std::string::npos) << second.Found;
    EXPECT_TRUE(first.Lock->IsStillAt(images));
    first.Lock.reset();
    EXPECT_EQ(FileLock::TakeFolder(images).What, Outcome::Taken);
}

// Where the file system refuses a folder's own lock (NFS), the lock file
// inside the folder keeps the same exclusion, and moves with the folder.
TEST(FileLock, AFolderThatRefusesItsOwnLockIsHeldThroughAFileInside)
{
    struct Refused {
        Refused() { FileLock::SetFolderLocksRefusedForTests(true); }
        ~Refused() { FileLock::SetFolderLocksRefusedForTests(false); }
    } refused;
    testsupport::TempDir dir;
    const fs::path images = dir.Path() / "images", elsewhere = dir.Path() / "moved";
    auto first = FileLock::TakeFolder(images);
    ASSERT_EQ(first.What, Outcome::Taken) << first.Found;
    EXPECT_EQ(FileLock::TakeFolder(images).What, Outcome::Held);
    EXPECT_TRUE(first.Lock->IsStillAt(images));

    fs::rename(images, elsewhere);
    fs::create_directory(images);
    auto second = FileLock::TakeFolder(images);
    ASSERT_EQ(second.What, Outcome::Taken) << second.Found;
    EXPECT_EQ(FileLock::TakeFolder(elsewhere).What, Outcome::Held) << "the first lost its folder's lock";
    first.Lock.reset();
    EXPECT_EQ(FileLock::TakeFolder(elsewhere).What, Outcome::Taken);
}

// A cleaner that removes the lock file (or puts another in its place) lets a
// second instance lock a new one: the holder learns its exclusion is over.
TEST(FileLock, ALockFileRemovedOrReplacedEndsTheHoldersClaim)
{
    struct Change {
        const char* name;
        void (*apply)(const fs::path& lock);
    };
    const Change changes[] = {
        {"removed", [](const fs::path& lock) { fs::remove(lock); }},
        {"removed and made anew",
         [](const fs::path& lock) {
             fs::remove(lock);
             std::ofstream(lock) << "";
         }},
        {"replaced by a rename",
         [](const fs::path& lock) {
             const fs::path other = lock.parent_path() / "other";
             std::ofstream(other) << "";
             fs::rename(other, lock);
         }},
    };
    struct Refused {
        Refused() { FileLock::SetFolderLocksRefusedForTests(true); }
        ~Refused() { FileLock::SetFolderLocksRefusedForTests(false); }
    } refused;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const fs::path images = dir.Path() / "images";
        auto first = FileLock::TakeFolder(images);
        ASSERT_EQ(first.What, Outcome::Taken) << first.Found;
        c.apply(images / FileLock::INNER_LOCK_FILE);
        EXPECT_FALSE(first.Lock->IsStillAt(images));

        auto second = FileLock::TakeFolder(images);
        ASSERT_EQ(second.What, Outcome::Taken) << second.Found;
        EXPECT_TRUE(second.Lock->IsStillAt(images));
        EXPECT_EQ(FileLock::TakeFolder(images).What, Outcome::Held);
    }
}

// A lock file inside that is no regular file (a FIFO, a device) holds no
// lock for anyone else to see: the folder is refused, and it stays as it is.
TEST(FileLock, AnInnerLockFileThatIsNoRegularFileIsRefused)
{
    struct Refused {
        Refused() { FileLock::SetFolderLocksRefusedForTests(true); }
        ~Refused() { FileLock::SetFolderLocksRefusedForTests(false); }
    } refused;
    struct Case {
        const char* Name;
        mode_t Kind;
    };
    for (const Case& c : {Case{"fifo", S_IFIFO}, Case{"device", S_IFCHR}}) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir dir;
        const fs::path images = dir.Path() / "images", inner = images / FileLock::INNER_LOCK_FILE;
        fs::create_directory(images);
        // The device is another /dev/null; only root makes one.
        if (::mknod(inner.c_str(), c.Kind | 0600, c.Kind == S_IFCHR ? makedev(1, 3) : 0) != 0) {
            ASSERT_EQ(c.Kind, S_IFCHR) << std::strerror(errno);
            continue;
        }
        const auto attempt = FileLock::TakeFolder(images);
        EXPECT_FALSE(attempt.Lock);
        EXPECT_EQ(attempt.What, Outcome::Refused) << attempt.Found;
        EXPECT_EQ(fs::symlink_status(inner).type(),
                  c.Kind == S_IFIFO ? fs::file_type::fifo : fs::file_type::character);
    }
}

} // namespace
