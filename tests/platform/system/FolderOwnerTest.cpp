// A start under sudo on the player's own folders (here root on folders of the
// player, "nobody"): what it makes there is the player's, so the player's own
// later start reads, replaces, locks and removes it, whatever the umask was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/AtomicFile.h"
#include "platform/files/FileLock.h"
#include "platform/files/Folder.h"
#include "platform/system/FolderOwner.h"
#include "platform/system/Log.h"
#include "support/DamagedFiles.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::AtomicFile;
using platform::FileLock;

// The umask belongs to the whole process, so it is put back at the end of the scope or later tests
// would create files under it.
struct Umask {
    explicit Umask(mode_t mask) : before(::umask(mask)) {}
    ~Umask() { ::umask(before); }
    mode_t before;
};

// Steers FileLock to the lock file inside the folder. The end of the scope sets the switch to
// false, not to its earlier value, so two of these must not be nested.
struct FolderLocksRefused {
    FolderLocksRefused() { FileLock::SetFolderLocksRefusedForTests(true); }
    ~FolderLocksRefused() { FileLock::SetFolderLocksRefusedForTests(false); }
};

// Looks at the entry itself, not at what a link leads to. A missing path gives uid -1, which
// cannot equal the player's, so it fails the comparison.
uid_t OwnerOf(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

TEST(FolderOwner, WhatAStartAsRootMakesInThePlayersFolderIsThePlayers)
{
    if (!testsupport::CanMakeAnotherUsersFiles())
        GTEST_SKIP() << "needs to run as root";
    testsupport::TempDir dir;
    // The player does not own the temporary folder and needs search permission on it to reach
    // home.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const fs::path home = dir.Path() / "home";
    fs::create_directory(home);
    ASSERT_EQ(::chown(home.c_str(), testsupport::PlayerUid(), testsupport::PlayerGid()), 0);
    const fs::path local = home / "share" / "velmora", images = local / "images";
    const fs::path settings = local / "settingsE.dat", offers = local / "offers.json";
    {
        // With this mask a file left to root would typically be closed to everyone else, so the
        // player's reads below depend on ownership being handed over.
        const Umask mask(077);
        ASSERT_TRUE(platform::MakeFoldersOfOwner(local));
        AtomicFile::Write(settings, "first", true);
        // Replacing "first" with the backup flag set is what leaves "first" in the backup that the
        // player reads later.
        AtomicFile::Write(settings, "second", true);
        AtomicFile::Write(offers, "offers");
        ASSERT_FALSE(AtomicFile::CopyAside(offers, "offers", "damaged").empty());
        ASSERT_TRUE(platform::AppendToLogFile(local / "promo.log", "a line\n"));
        const FolderLocksRefused refused;
        // Nothing has made images yet, so taking the lock must create both the folder and the lock
        // file in it. The result is a temporary, gone after this statement, and the player must be
        // able to take the lock afterwards.
        ASSERT_TRUE(FileLock::TakeFolder(images).Lock);
    }
    std::vector<fs::path> made{home / "share", local, images, images / FileLock::INNER_LOCK_FILE};
    // Listing the folder finds the backup and the set-aside copy without spelling out their names.
    for (const auto& e : fs::directory_iterator(local))
        if (!e.is_directory())
            made.push_back(e.path());
    EXPECT_EQ(made.size(), 4u + 5u); // settings, its backup, offers, its set-aside, the log
    for (const fs::path& path : made)
        EXPECT_EQ(OwnerOf(path), testsupport::PlayerUid()) << path;

    EXPECT_TRUE(testsupport::ReturnsWithinBounds([&] {
        // The steps after this run as the player. A failed switch fails the test, since root could
        // do them all whoever owned the files.
        if (!testsupport::BecomePlayer())
            return false;
        const FolderLocksRefused refused;
        auto lock = FileLock::TakeFolder(images);
        const bool ok = AtomicFile::Read(settings, 100).Bytes == "second" &&
                        AtomicFile::Read(AtomicFile::BackupPath(settings), 100).Bytes == "first" &&
                        AtomicFile::Read(offers, 100).Bytes == "offers" &&
                        lock.What == FileLock::Outcome::Taken &&
                        platform::AppendToLogFile(local / "promo.log", "the player's line\n");
        if (!ok)
            std::fprintf(stderr, "the player's start: lock %d (%s)\n", static_cast<int>(lock.What),
                         lock.Found.c_str());
        AtomicFile::Write(settings, "third", true);
        // Removing an entry needs write access to its folder, so this checks the owner of images
        // and not just of the lock file.
        return ok && lock.Lock->Opened().Remove(FileLock::INNER_LOCK_FILE);
    }));
    EXPECT_EQ(testsupport::ReadFile(settings), "third");
}

// A lock file there that is a second name of someone else's file (made
// where hard links are not protected) is used, never given to the player.
TEST(FolderOwner, AFileWithASecondNameElsewhereIsNeverGivenAway)
{
    if (!testsupport::CanMakeAnotherUsersFiles())
        GTEST_SKIP() << "needs to run as root";
    testsupport::TempDir dir;
    const fs::path images = dir.Path() / "images", secret = dir.Path() / "secret";
    fs::create_directory(images);
    ASSERT_EQ(::chown(images.c_str(), testsupport::PlayerUid(), testsupport::PlayerGid()), 0);
    std::ofstream(secret) << "root's";
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    // Both names lead to one inode, so changing the owner of the lock file would change the owner
    // of secret as well.
    fs::create_hard_link(secret, images / FileLock::INNER_LOCK_FILE);
    const FolderLocksRefused refused;
    // The outcome is left unchecked, because this test is only about who owns the file afterwards.
    FileLock::TakeFolder(images);
    EXPECT_EQ(OwnerOf(secret), 0u);
}

} // namespace
