#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "support/DamagedFiles.h"
#include "support/TestSupport.h"

using platform::AtomicFile;
namespace fs = std::filesystem;

namespace {

} // namespace

TEST(AtomicFile, ReplacesWholeAndKeepsThePreviousFileAsBackup)
{
    testsupport::TempDir dir;
    const fs::path file = dir.Path() / "settingsE.dat";
    AtomicFile::Write(file, "first", true);
    EXPECT_EQ(testsupport::ReadFile(file), "first");
    EXPECT_FALSE(fs::exists(AtomicFile::BackupPath(file)));
    AtomicFile::Write(file, "second", true);
    EXPECT_EQ(testsupport::ReadFile(file), "second");
    EXPECT_EQ(testsupport::ReadFile(AtomicFile::BackupPath(file)), "first");
    AtomicFile::Write(file, "third", false);
    EXPECT_EQ(testsupport::ReadFile(AtomicFile::BackupPath(file)), "first");
    // No temporary files are left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2);
}

// The backup's temporary name is the longest a write makes; with a process id
// of 6 digits or more it used to pass the 255 bytes a name may hold.
TEST(AtomicFile, TheLongestTargetNameIsWrittenWithABackup)
{
    testsupport::TempDir dir;
    const fs::path file = dir.Path() / std::string(AtomicFile::MAX_TARGET_NAME_BYTES, 'n');
    // Whatever this process's id, the longest name a write can make, the
    // backup's temporary with the widest process id, is one the folder takes.
    const fs::path longest =
        AtomicFile::TemporaryPath(AtomicFile::BackupPath(file), std::numeric_limits<pid_t>::max());
    EXPECT_TRUE(std::ofstream(longest).good()) << longest.filename().string().size() << " bytes";
    std::error_code ignored;
    fs::remove(longest, ignored);
    AtomicFile::Write(file, "first", true);
    ASSERT_NO_THROW(AtomicFile::Write(file, "second", true));
    EXPECT_EQ(testsupport::ReadFile(file), "second");
    EXPECT_EQ(testsupport::ReadFile(AtomicFile::BackupPath(file)), "first");
}

TEST(AtomicFile, ReadCapsTheSizeAndSetAsideMovesTheFileUnderAFreshName)
{
    testsupport::TempDir dir;
    const fs::path file = dir.Path() / "a.dat";
    EXPECT_EQ(AtomicFile::Read(file, 10).Status, AtomicFile::ReadStatus::Missing);
    AtomicFile::Write(file, "0123456789AB");
    EXPECT_EQ(AtomicFile::Read(file, 10).Status, AtomicFile::ReadStatus::TooLarge);
    EXPECT_EQ(AtomicFile::Read(file, 12).Bytes, "0123456789AB");
    const fs::path copy = AtomicFile::CopyAside(file, "damaged");
    const fs::path moved = AtomicFile::SetAside(file, "damaged");
    ASSERT_FALSE(copy.empty());
    ASSERT_FALSE(moved.empty());
    EXPECT_NE(copy, moved);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(testsupport::ReadFile(copy), "0123456789AB");
    EXPECT_EQ(testsupport::ReadFile(moved), "0123456789AB");
    EXPECT_THROW(AtomicFile::Write(dir.Path() / "missing-folder" / "x", "x"), std::system_error);
}

class AtomicFileDamage : public ::testing::TestWithParam<testsupport::DamageCase> {};

// Whatever sits in a file's place is refused at once, never waited on or read whole.
TEST_P(AtomicFileDamage, AnythingButARegularFileOfAtMostTheCapIsRefusedAtOnce)
{
    testsupport::TempDir dir;
    const fs::path file = dir.Path() / "settingsE.dat";
    const std::size_t cap = 4096;
    testsupport::PlaceDamage(file, GetParam().Kind, std::uintmax_t{8} << 30);
    const auto refused = GetParam().Kind == testsupport::Damage::Oversized ? AtomicFile::ReadStatus::TooLarge
                                                                           : AtomicFile::ReadStatus::Failed;
    EXPECT_TRUE(testsupport::ReturnsWithinBounds([&] {
        const AtomicFile::ReadResult read = AtomicFile::Read(file, cap);
        return read.Status == refused && read.Bytes.empty();
    })) << "refused at once, with no bytes";
}

INSTANTIATE_TEST_SUITE_P(Kinds, AtomicFileDamage, ::testing::ValuesIn(testsupport::DAMAGE_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

class BackupPlaceDamage : public ::testing::TestWithParam<testsupport::DamageCase> {};

// Anything else in the backup's place would stop every save: it is kept aside
// as it is, and the save goes on.
TEST_P(BackupPlaceDamage, IsSetAsideAndTheSaveGoesOn)
{
    testsupport::TempDir dir;
    const fs::path file = dir.Path() / "settingsE.dat";
    const fs::path backup = AtomicFile::BackupPath(file);
    AtomicFile::Write(file, "first");
    testsupport::PlaceDamage(backup, GetParam().Kind, 0);
    const fs::file_type damaged = fs::symlink_status(backup).type();
    ASSERT_NO_THROW(AtomicFile::Write(file, "second", true));
    EXPECT_EQ(testsupport::ReadFile(file), "second");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(backup)));
    EXPECT_EQ(testsupport::ReadFile(backup), "first");
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(dir.Path()))
        if (e.path().filename().string().starts_with("settingsE.dat.bak.damaged-"))
            aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::symlink_status(aside[0]).type(), damaged);
    if (GetParam().Kind == testsupport::Damage::Folder) {
        EXPECT_TRUE(fs::is_directory(aside[0] / "inside"));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BackupPlaceDamage,
                         ::testing::Values(testsupport::DamageCase{"Fifo", testsupport::Damage::Fifo},
                                           testsupport::DamageCase{"Device", testsupport::Damage::Device},
                                           testsupport::DamageCase{"Folder", testsupport::Damage::Folder}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A writer killed at any moment leaves either the old or the new complete file.
TEST(AtomicFile, AWriterKilledAtRandomPointsNeverLeavesAPartialFile)
{
    testsupport::TempDir dir;
    const fs::path file = dir.Path() / "settingsE.dat";
    auto content = [](int generation) {
        return "generation " + std::to_string(generation) + "\n" +
               std::string(200000 + generation % 7 * 1000, 'a' + generation % 26) + "\nend\n";
    };
    AtomicFile::Write(file, content(0), true);
    std::mt19937 random(42);
    int generation = 0;
    for (int round = 0; round < 25; ++round) {
        const int start = generation + 1;
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int g = start;; ++g) {
                AtomicFile::Write(file, content(g), true);
            }
        }
        usleep(std::uniform_int_distribution<int>(200, 20000)(random));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const std::string now = testsupport::ReadFile(file);
        const auto newline = now.find('\n');
        ASSERT_NE(newline, std::string::npos) << "round " << round;
        const int found = std::stoi(now.substr(11, newline - 11));
        ASSERT_GE(found, generation);
        ASSERT_EQ(now, content(found)) << "round " << round;
        const std::string backup = testsupport::ReadFile(AtomicFile::BackupPath(file));
        if (!backup.empty()) {
            const int b = std::stoi(backup.substr(11, backup.find('\n') - 11));
            ASSERT_EQ(backup, content(b));
        }
        generation = found;
    }
    // The next writer clears the temporaries of the killed ones. A temporary
    // is only kept while a process of its pid lives (pids can be reused on a
    // busy machine), so that is the one case allowed to stay.
    AtomicFile::Write(file, content(generation + 1), true);
    for (const auto& e : fs::directory_iterator(dir.Path())) {
        const std::string name = e.path().filename().string();
        const auto at = name.find(".tmp-");
        if (at == std::string::npos)
            continue;
        const pid_t owner = static_cast<pid_t>(std::stol(name.substr(at + 5)));
        EXPECT_EQ(kill(owner, 0), 0) << "temporary of a dead writer left behind: " << e.path();
    }
}

// Writers of any target that are gone leave temporaries that go; those of a
// running writer stay, and so does every name that only looks like one.
TEST(AtomicFile, TheTemporariesOfGoneWritersGoWhateverTheirTarget)
{
    testsupport::TempDir dir;
    pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(gone, &status, 0), gone);
    const std::string dead = std::to_string(gone), alive = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool stays;
    };
    const Case cases[] = {
        {"a.png.tmp-" + dead, false},
        {"b.dat.bak.tmp-" + dead, false},
        {"c.png.tmp-" + alive, true},
        {"d.png", true},
        {"e.tmp-", true},
        {"f.tmp-" + dead + "x", true},
        {"g.tmp--" + dead, true},
        {"h.tmp-+" + dead, true},
        {".tmp-" + dead, true},
        {"i.tmp-0", true},
    };
    for (const auto& c : cases)
        std::ofstream(dir.Path() / c.name) << "x";
    AtomicFile::RemoveStaleTemporariesIn(dir.Path());
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(dir.Path() / c.name), c.stays) << c.name;
}

// A writer holds its temporary locked until the rename: that, not its process
// id, tells a cleaner in another pid namespace that the writer still runs.
TEST(AtomicFile, AWriterHoldsItsTemporaryLocked)
{
    testsupport::TempDir dir;
    const fs::path file = dir.Path() / "promoscache.dat";
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const std::string bytes(4 << 20, 'w');
        for (;;)
            AtomicFile::Write(file, bytes);
    }
    const fs::path temporary = AtomicFile::TemporaryPath(file, writer);
    int locked = 0, opened = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (locked < 3 && std::chrono::steady_clock::now() < deadline) {
        platform::FileDescriptor fd(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.Get() < 0)
            continue;
        ++opened;
        locked += ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    }
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_GE(locked, 3) << "of " << opened << " temporaries opened";
}
