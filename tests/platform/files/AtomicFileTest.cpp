#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/files/AtomicFile.h"
#include "platform/system/FileDescriptor.h"
#include "support/DamagedFiles.h"
#include "support/TestSupport.h"
#include "support/StepHookGuard.h"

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
    const fs::path longest = AtomicFile::TemporaryPath(AtomicFile::BackupPath(file),
                                                       std::numeric_limits<pid_t>::max(), 0xffffffffu);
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
    const fs::path copy = AtomicFile::CopyAside(file, AtomicFile::Read(file, 12).Bytes, "damaged");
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
        pid_t child = testsupport::ForkWhenThreadsRest();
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
    // The next clean (a later session's first write) clears the temporaries
    // of the killed ones. A temporary is only kept while a process of its pid
    // lives (pids can be reused on a busy machine), so that is the one case
    // allowed to stay.
    AtomicFile::Write(file, content(generation + 1), true, AtomicFile::Clean::StaleTemporaries);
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
    // Names of this version ("-" and a random part) and of older ones.
    const Case cases[] = {
        {"a.png.tmp-" + dead, false},
        {"b.dat.bak.tmp-" + dead, false},
        {"a.png.tmp-" + dead + "-0123abcd", false},
        {"b.dat.bak.tmp-" + dead + "-ffffffff", false},
        {"c.png.tmp-" + alive, true},
        // A tagged name's writer holds it locked: unlocked, it is gone
        // whatever its pid, which may be another namespace's (pid 1 runs here).
        {"c.png.tmp-" + alive + "-0123abcd", false},
        {"o.png.tmp-1-0123abcd", false},
        {"j.tmp-" + dead + "-0123abc", true},
        {"k.tmp-" + dead + "-0123abcde", true},
        {"l.tmp-" + dead + "-0123ABCD", true},
        {"m.tmp-" + dead + "-", true},
        {"n.tmp-" + dead + "-0123abcd-1", true},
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

// Two writers keeping backups can make the backup a link of the current
// file; the rename of a second link over it then does nothing.
TEST(AtomicFile, ABackupThatIsAlreadyTheCurrentFileLeavesNoTemporary)
{
    testsupport::TempDir dir;
    const fs::path file = dir.Path() / "t.dat";
    std::ofstream(file) << "old";
    fs::create_hard_link(file, AtomicFile::BackupPath(file));
    AtomicFile::Write(file, "new", true);
    EXPECT_EQ(testsupport::ReadFile(file), "new");
    EXPECT_EQ(testsupport::ReadFile(AtomicFile::BackupPath(file)), "old");
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_TRUE(entry.path().filename() == "t.dat" || entry.path().filename() == "t.dat.bak")
            << entry.path().filename();
}

// A writer holds its temporary locked until the rename: that, not its process
// id, tells a cleaner in another pid namespace that the writer still runs.
TEST(AtomicFile, AWriterHoldsItsTemporaryLocked)
{
    testsupport::TempDir dir;
    const fs::path file = dir.Path() / "promoscache.dat";
    pid_t writer = testsupport::ForkWhenThreadsRest();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const std::string bytes(4 << 20, 'w');
        for (;;)
            AtomicFile::Write(file, bytes);
    }
    const std::string prefix = file.filename().string() + ".tmp-" + std::to_string(writer) + "-";
    int locked = 0, opened = 0;
    const auto deadline = std::chrono::steady_clock::now() + testsupport::WAIT_DEADLINE;
    while (locked < 3 && std::chrono::steady_clock::now() < deadline) {
        for (const auto& e : fs::directory_iterator(dir.Path())) {
            if (!e.path().filename().string().starts_with(prefix))
                continue;
            platform::FileDescriptor fd(::open(e.path().c_str(), O_RDONLY | O_CLOEXEC));
            if (fd.Get() < 0)
                continue; // renamed meanwhile
            ++opened;
            locked += ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        }
        // A pause between looks, so the writer gets the machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_GE(locked, 3) << "of " << opened << " temporaries opened";
}

// A writer in another pid namespace can have this process's id: its
// temporaries, under the names this process's older versions would have used,
// are neither truncated nor removed by a write here.
TEST(AtomicFile, ATemporaryOfAnotherWriterWithTheSamePidIsLeftAlone)
{
    testsupport::TempDir dir;
    const fs::path file = dir.Path() / "promoscache.dat";
    AtomicFile::Write(file, "first");
    const std::string pid = std::to_string(::getpid());
    const fs::path theirs[] = {dir.Path() / ("promoscache.dat.tmp-" + pid),
                               dir.Path() / ("promoscache.dat.bak.tmp-" + pid)};
    std::vector<platform::FileDescriptor> held;
    for (const fs::path& temporary : theirs) {
        std::ofstream(temporary) << "being written by the other writer";
        held.emplace_back(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(held.back().Get(), LOCK_EX | LOCK_NB), 0);
    }
    AtomicFile::Write(file, "second", true);
    AtomicFile::Write(file, "third", true);
    EXPECT_EQ(testsupport::ReadFile(file), "third");
    EXPECT_EQ(testsupport::ReadFile(AtomicFile::BackupPath(file)), "second");
    for (const fs::path& temporary : theirs)
        EXPECT_EQ(testsupport::ReadFile(temporary), "being written by the other writer") << temporary;
}

// A write into an open folder goes where the fd points, whatever the path
// names meanwhile: a link put in the folder's place leads nowhere.
TEST(AtomicFile, AWriteInAnOpenFolderNeverGoesThroughItsPath)
{
    testsupport::TempDir dir;
    const fs::path images = dir.Path() / "images", moved = dir.Path() / "moved",
                   outside = dir.Path() / "player";
    fs::create_directories(images);
    fs::create_directories(outside);
    const std::string dead = std::to_string(std::numeric_limits<pid_t>::max());
    for (const fs::path& folder : {images, outside})
        std::ofstream(folder / ("a.png.tmp-" + dead)) << "a dead writer's";
    std::ofstream(outside / "a.png") << "the player's";
    platform::FileDescriptor fd(::open(images.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(fd.Get(), 0);
    fs::rename(images, moved);
    fs::create_directory_symlink(outside, images);

    AtomicFile::WriteIn(fd.Get(), "a.png", "first", true);
    AtomicFile::WriteIn(fd.Get(), "a.png", "second", true);
    std::map<std::string, std::string> inMoved, inOutside;
    for (const auto& e : fs::directory_iterator(moved))
        inMoved[e.path().filename().string()] = testsupport::ReadFile(e.path());
    for (const auto& e : fs::directory_iterator(outside))
        inOutside[e.path().filename().string()] = testsupport::ReadFile(e.path());
    EXPECT_EQ(inMoved, (std::map<std::string, std::string>{{"a.png", "second"}, {"a.png.bak", "first"}}));
    EXPECT_EQ(inOutside, (std::map<std::string, std::string>{{"a.png", "the player's"},
                                                             {"a.png.tmp-" + dead, "a dead writer's"}}));
}

// A set-aside takes a name no entry has: an earlier set-aside that is a
// dangling link is an entry too, and stays.
TEST(AtomicFile, ASetAsideNeverReplacesAnotherEntry)
{
    testsupport::TempDir dir;
    const fs::path file = dir.Path() / "images.lock";
    fs::create_symlink(dir.Path() / "nowhere", file);
    const fs::path first = AtomicFile::SetAside(file, "damaged");
    ASSERT_FALSE(first.empty());
    std::ofstream(file) << "second";
    const fs::path second = AtomicFile::SetAside(file, "damaged");
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::is_symlink(first));
    EXPECT_EQ(testsupport::ReadFile(second), "second");
}

namespace {

// Set-asides of "images" for "damaged", oldest first, and a name of another shape.
std::vector<std::string> PlaceAsides(const fs::path& folder, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back("images.damaged-20240101T0000" + std::to_string(10 + i) + "Z");
        std::ofstream(folder / names.back()) << i;
    }
    std::ofstream(folder / "images") << "x";
    return names;
}

} // namespace

// The bounded prune removes nothing once a stop came while it listed, ends
// at a stop that comes between removals, and spends the caller's budget
// across set-asides, a later call going on with the rest; the newest stay.
TEST(AtomicFile, TheBoundedPruneEndsAtTheStopOrTheBudgetAndTheNextCallGoesOn)
{
    testsupport::TempDir dir;
    const std::vector<std::string> asides = PlaceAsides(dir.Path(), 8);
    platform::FileDescriptor fd(::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto left = [&] {
        std::size_t n = 0;
        for (const std::string& name : asides)
            n += fs::exists(fs::symlink_status(dir.Path() / name));
        return n;
    };
    std::size_t budget = 100;
    int asked = 0;
    // True from its third ask on: the folder's listing has nine names.
    EXPECT_EQ(AtomicFile::RemoveOlderAsidesIn(
                  fd.Get(), "images", "damaged", 2, [&] { return ++asked > 2; }, budget),
              0u);
    EXPECT_EQ(left(), 8u);

    EXPECT_EQ(AtomicFile::RemoveOlderAsidesIn(
                  fd.Get(), "images", "damaged", 2, [&] { return left() < 8; }, budget),
              1u);
    EXPECT_EQ(left(), 7u);

    budget = 2;
    EXPECT_EQ(AtomicFile::RemoveOlderAsidesIn(fd.Get(), "images", "damaged", 2, {}, budget), 2u);
    EXPECT_EQ(budget, 0u);
    EXPECT_EQ(left(), 5u);
    EXPECT_EQ(AtomicFile::RemoveOlderAsidesIn(fd.Get(), "images", "damaged", 2, {}, budget), 0u);

    budget = 100;
    EXPECT_EQ(AtomicFile::RemoveOlderAsidesIn(fd.Get(), "images", "damaged", 2, {}, budget), 3u);
    EXPECT_EQ(budget, 97u);
    EXPECT_EQ(left(), 2u);
    EXPECT_TRUE(fs::exists(dir.Path() / asides[6]));
    EXPECT_TRUE(fs::exists(dir.Path() / asides[7]));
    EXPECT_TRUE(fs::exists(dir.Path() / "images"));
}

// Of one name's set-asides the newest stay; the older go as they are (a link
// itself, a folder with what it holds), and nothing they lead to is touched.
// Set-asides of other names, and names of another shape, stay.
TEST(AtomicFile, OnlyTheNewestSetAsidesOfTheNameStay)
{
    testsupport::TempDir dir;
    const fs::path outside = dir.Path() / "player";
    fs::create_directories(outside / "inner");
    std::ofstream(outside / "holiday.jpg") << "the player's";
    std::ofstream(outside / "inner" / "notes.txt") << "the player's";
    const fs::path folder = dir.Path() / "cache";
    fs::create_directories(folder);
    const auto at = [&](const std::string& name) { return folder / name; };
    // Oldest first.
    fs::create_directories(at("images.damaged-20240101T000000Z") / "deep" / "deeper");
    fs::create_symlink(outside, at("images.damaged-20240101T000000Z") / "deep" / "link");
    std::ofstream(at("images.damaged-20240101T000000Z") / "deep" / "deeper" / "f") << "x";
    fs::create_directory_symlink(outside, at("images.damaged-20240101T000000Z-1"));
    std::ofstream(at("images.damaged-20240101T000000Z-10")) << "x";
    fs::create_symlink(outside / "holiday.jpg", at("images.damaged-20250101T000000Z"));
    ASSERT_EQ(::mkfifo(at("images.damaged-20250101T000000Z-2").c_str(), 0600), 0);
    std::ofstream(at("images.damaged-20250101T000000Z-11")) << "x";
    const std::string others[] = {"images.damaged-older", "images.damaged-20240101T000000Z-x",
                                  "images.lock.damaged-20200101T000000Z",
                                  "settingsE.dat.damaged-20200101T000000Z", "images"};
    for (const std::string& name : others)
        std::ofstream(at(name)) << "x";

    platform::FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(AtomicFile::RemoveOlderAsidesIn(fd.Get(), "images", "damaged", 3), 3u);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(folder))
        left.insert(e.path().filename().string());
    std::set<std::string> expected(std::begin(others), std::end(others));
    expected.insert({"images.damaged-20250101T000000Z", "images.damaged-20250101T000000Z-2",
                     "images.damaged-20250101T000000Z-11"});
    EXPECT_EQ(left, expected);
    EXPECT_EQ(testsupport::ReadFile(outside / "holiday.jpg"), "the player's");
    EXPECT_EQ(testsupport::ReadFile(outside / "inner" / "notes.txt"), "the player's");
}

namespace {

// Temporaries of gone writers (of this version's form, unlocked) and a name
// that is no temporary, in a fresh folder; returns the number of temporaries.
std::size_t PlaceStaleTemporaries(const fs::path& folder, std::size_t count)
{
    std::ofstream(folder / "kept.png") << "x";
    for (std::size_t i = 0; i < count; ++i) {
        char tag[24];
        std::snprintf(tag, sizeof tag, "%08zx", i);
        std::ofstream(folder / ("a.png.tmp-1-" + std::string(tag))) << "x";
    }
    return count;
}

std::size_t TemporariesLeft(const fs::path& folder)
{
    std::size_t left = 0;
    for (const auto& e : fs::directory_iterator(folder))
        left += e.path().filename().string().find(".tmp-") != std::string::npos;
    return left;
}

} // namespace

// A caller that cleans once a session writes without the clean.
TEST(AtomicFile, AWriteInWithoutTheCleanLeavesStaleTemporaries)
{
    testsupport::TempDir dir;
    PlaceStaleTemporaries(dir.Path(), 2);
    platform::FileDescriptor fd(::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    AtomicFile::WriteIn(fd.Get(), "a.png", "first", true, AtomicFile::Clean::None);
    AtomicFile::WriteIn(fd.Get(), "a.png", "second", true, AtomicFile::Clean::None);
    EXPECT_EQ(testsupport::ReadFile(dir.Path() / "a.png"), "second");
    EXPECT_EQ(testsupport::ReadFile(dir.Path() / "a.png.bak"), "first");
    EXPECT_EQ(TemporariesLeft(dir.Path()), 2u);
    AtomicFile::WriteIn(fd.Get(), "a.png", "third");
    EXPECT_EQ(TemporariesLeft(dir.Path()), 0u);
}

// The bounded clean ends at the stop or a bound and leaves the rest to the
// next call, which goes on; what it counts is what went.
TEST(AtomicFile, TheBoundedCleanEndsAtTheStopOrABoundAndTheNextCallGoesOn)
{
    testsupport::TempDir dir;
    const std::size_t placed = PlaceStaleTemporaries(dir.Path(), 20);
    platform::FileDescriptor fd(::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto never = std::function<bool()>();
    EXPECT_EQ(AtomicFile::RemoveStaleTemporariesIn(
                  fd.Get(), {}, [] { return true; }, 100, 100),
              0u);
    EXPECT_EQ(TemporariesLeft(dir.Path()), placed);

    int asked = 0;
    const std::size_t beforeStop = AtomicFile::RemoveStaleTemporariesIn(
        fd.Get(), {}, [&] { return ++asked > 6; }, 100, 100);
    EXPECT_GT(asked, 0);
    EXPECT_LE(beforeStop, 6u);
    EXPECT_EQ(TemporariesLeft(dir.Path()), placed - beforeStop);

    EXPECT_EQ(AtomicFile::RemoveStaleTemporariesIn(fd.Get(), {}, never, 5, 100), 5u);
    EXPECT_EQ(TemporariesLeft(dir.Path()), placed - beforeStop - 5);
    // Only 3 entries looked at ("." and ".." may be among them).
    EXPECT_LE(AtomicFile::RemoveStaleTemporariesIn(fd.Get(), {}, never, 100, 3), 3u);
    EXPECT_GE(TemporariesLeft(dir.Path()), placed - beforeStop - 5 - 3);
    // The others' prefix removes none of these.
    EXPECT_EQ(AtomicFile::RemoveStaleTemporariesIn(fd.Get(), "b.png.tmp-", never, 100, 100), 0u);

    const std::size_t left = TemporariesLeft(dir.Path());
    EXPECT_EQ(AtomicFile::RemoveStaleTemporariesIn(fd.Get(), "a.png.tmp-", never, 100, 100), left);
    EXPECT_EQ(TemporariesLeft(dir.Path()), 0u);
    EXPECT_TRUE(fs::exists(dir.Path() / "kept.png"));
}

namespace {

// A cleaner that meets a writer's temporary between its create and its lock:
// the writer is paused there, the cleaner goes on to its removal, and the
// writer then goes on alone until its next step (the temporary held, or
// another made); only then does the cleaner remove. With cleanInStep the
// whole clean (its unlink and its let-go) runs in the pause instead.
struct CleanRace {
    int raced = 1; // which temporary the writer makes is raced: 1 the new file's, 2 the backup's
    fs::path cleanInStep;
    std::mutex lock;
    std::condition_variable changed;
    int made = 0;
    std::string racedName;
    bool writerGoes = false, writerAtNextStep = false, cleanerDone = false;
};
CleanRace* cleanRace = nullptr;

void CleanRaceStep(AtomicFile::Step step, const std::string& name)
{
    CleanRace& race = *cleanRace;
    std::unique_lock<std::mutex> held(race.lock);
    const auto writerAtNextStep = [&] {
        race.writerAtNextStep = true;
        race.changed.notify_all();
        testsupport::WaitUntil(race.changed, held, "the clean's end", [&] { return race.cleanerDone; });
    };
    switch (step) {
    case AtomicFile::Step::TemporaryMade:
        if (++race.made == race.raced) {
            race.racedName = name;
            if (!race.cleanInStep.empty()) {
                held.unlock();
                AtomicFile::RemoveStaleTemporariesIn(race.cleanInStep);
                held.lock();
                race.writerGoes = !fs::exists(race.cleanInStep / name);
                race.cleanerDone = true;
                break;
            }
            race.changed.notify_all();
            testsupport::WaitUntil(race.changed, held, "the writer let go", [&] { return race.writerGoes; });
        } else if (race.writerGoes && !race.writerAtNextStep) {
            writerAtNextStep();
        }
        break;
    case AtomicFile::Step::TemporaryHeld:
        if (race.writerGoes && !race.writerAtNextStep)
            writerAtNextStep();
        break;
    case AtomicFile::Step::RemovingTemporary:
        if (name == race.racedName && !race.writerGoes && race.cleanInStep.empty()) {
            race.writerGoes = true;
            race.changed.notify_all();
            testsupport::WaitUntil(race.changed, held, "the writer's next step",
                                   [&] { return race.writerAtNextStep; });
        }
        break;
    default:
        break;
    }
}

using testsupport::StepHookGuard;

} // namespace

struct CleanRaceCase {
    const char* name;
    int raced;
    bool cleanInStep;
};

class CleanDuringAWrite : public ::testing::TestWithParam<CleanRaceCase> {};

// Another writer's clean runs while this writer's temporary (the new file's,
// or the backup's link) is made but not yet locked, or runs there from start
// to end: the save still succeeds, whole, with its backup, and nothing is
// left behind.
TEST_P(CleanDuringAWrite, NeverFailsTheSave)
{
    testsupport::TempDir dir;
    const fs::path file = dir.Path() / "settings.dat";
    AtomicFile::Write(file, "first", true);
    CleanRace race;
    race.raced = GetParam().raced;
    if (GetParam().cleanInStep)
        race.cleanInStep = dir.Path();
    cleanRace = &race;
    const StepHookGuard hooked(CleanRaceStep);
    std::string failure;
    std::thread writer([&] {
        try {
            AtomicFile::Write(file, "second", true);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    if (!GetParam().cleanInStep) {
        {
            std::unique_lock<std::mutex> held(race.lock);
            testsupport::WaitUntil(race.changed, held, "the writer's temporary",
                                   [&] { return !race.racedName.empty(); });
        }
        AtomicFile::RemoveStaleTemporariesIn(dir.Path());
        const std::lock_guard<std::mutex> held(race.lock);
        race.cleanerDone = true;
        race.changed.notify_all();
    }
    writer.join();
    EXPECT_TRUE(race.writerGoes) << "the cleaner never met the writer's temporary";
    EXPECT_EQ(failure, "");
    EXPECT_EQ(testsupport::ReadFile(file), "second");
    EXPECT_EQ(testsupport::ReadFile(AtomicFile::BackupPath(file)), "first");
    EXPECT_EQ(TemporariesLeft(dir.Path()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Temporaries, CleanDuringAWrite,
                         ::testing::Values(CleanRaceCase{"OfTheFile", 1, false},
                                           CleanRaceCase{"OfTheBackup", 2, false},
                                           CleanRaceCase{"FinishedBeforeTheFileIsLocked", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

fs::path swapFolder;
std::string swapFrom;

// Between a cleaner's open of a temporary and its lock, another entry takes the name.
void SwapTheOpenedTemporary(AtomicFile::Step step, const std::string& name)
{
    if (step == AtomicFile::Step::LockingTemporary && !swapFrom.empty()) {
        fs::rename(swapFolder / swapFrom, swapFolder / name);
        swapFrom.clear();
    }
}

} // namespace

// A cleaner removes only the file it locked: a live writer's temporary that
// took the name after the cleaner opened the dead one's stays.
TEST(AtomicFile, ACleanerRemovesOnlyTheTemporaryItLocked)
{
    testsupport::TempDir dir;
    const std::string stale = "a.png.tmp-1-0123abcd";
    std::ofstream(dir.Path() / stale) << "a dead writer's";
    std::ofstream(dir.Path() / "incoming") << "a live writer's";
    platform::FileDescriptor writer(::open((dir.Path() / "incoming").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(writer.Get(), LOCK_EX | LOCK_NB), 0);
    platform::FileDescriptor fd(::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    swapFolder = dir.Path();
    swapFrom = "incoming";
    bool removed = true;
    {
        const StepHookGuard hooked(SwapTheOpenedTemporary);
        removed = AtomicFile::RemoveStaleTemporaryIn(fd.Get(), stale);
    }
    ASSERT_TRUE(swapFrom.empty()) << "the cleaner never opened the temporary";
    EXPECT_FALSE(removed);
    EXPECT_EQ(testsupport::ReadFile(dir.Path() / stale), "a live writer's");
}

namespace {

fs::path asideFolder;
bool asideNameTaken = false;

// Another process takes the name the set-aside listed as free, just before its rename.
void TakeTheAsideName(AtomicFile::Step step, const std::string& name)
{
    if (step != AtomicFile::Step::SettingAside || asideNameTaken)
        return;
    asideNameTaken = true;
    std::ofstream(asideFolder / name) << "another's";
}

} // namespace

// A name made between the set-aside's listing and its rename is never replaced.
TEST(AtomicFile, ASetAsideNeverReplacesANameMadeAfterItsListing)
{
    testsupport::TempDir dir;
    const fs::path file = dir.Path() / "settingsE.dat";
    std::ofstream(file) << "damaged";
    asideFolder = dir.Path();
    asideNameTaken = false;
    fs::path aside;
    {
        const StepHookGuard hooked(TakeTheAsideName);
        aside = AtomicFile::SetAside(file, "damaged");
    }
    ASSERT_TRUE(asideNameTaken);
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(testsupport::ReadFile(aside), "damaged");
    std::map<std::string, std::string> held;
    for (const auto& e : fs::directory_iterator(dir.Path()))
        held[testsupport::ReadFile(e.path())] = e.path().filename().string();
    EXPECT_EQ(held.size(), 2u) << "the name made meanwhile was replaced";
    EXPECT_TRUE(held.contains("another's"));
    EXPECT_FALSE(fs::exists(file));
}

namespace {

std::set<std::string> NamesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

// A file a dotfiles manager keeps elsewhere, linked (perhaps through a second
// link, or a relative one) in the game's folder: saved where it points, its
// permissions kept, the link left as it is, and the previous file copied
// beside the link as the backup.
TEST(AtomicFile, ALinkToAFileOfTheUserIsSavedWhereItPoints)
{
    struct Case {
        const char* name;
        bool chained, relative;
    };
    for (const Case& c : {Case{"direct", false, false}, Case{"through a second link", true, false},
                          Case{"relative", false, true}}) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const fs::path game = dir.Path() / "velmora", dotfiles = dir.Path() / "dotfiles";
        fs::create_directories(game);
        fs::create_directories(dotfiles);
        const fs::path real = dotfiles / "settingsE.dat", file = game / "settingsE.dat";
        std::ofstream(real) << "first";
        ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
        const fs::path pointed = c.chained ? dotfiles / "current" : real;
        if (c.chained)
            fs::create_symlink(real, pointed);
        fs::create_symlink(c.relative ? fs::path("../dotfiles/settingsE.dat") : pointed, file);
        const fs::path linkTarget = fs::read_symlink(file);

        AtomicFile::WriteFollowingLink(file, "second", true);
        AtomicFile::WriteFollowingLink(file, "third", true);
        ASSERT_TRUE(fs::is_symlink(file));
        EXPECT_EQ(fs::read_symlink(file), linkTarget);
        EXPECT_EQ(testsupport::ReadFile(real), "third");
        EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(AtomicFile::BackupPath(file))));
        EXPECT_EQ(testsupport::ReadFile(AtomicFile::BackupPath(file)), "second");
        EXPECT_EQ(NamesIn(game), (std::set<std::string>{"settingsE.dat", "settingsE.dat.bak"}));
        const std::set<std::string> inDotfiles = c.chained ? std::set<std::string>{"settingsE.dat", "current"}
                                                           : std::set<std::string>{"settingsE.dat"};
        EXPECT_EQ(NamesIn(dotfiles), inDotfiles);
    }
}

// A link to what no save can replace, or to nothing, is kept aside as it is
// (what it leads to untouched), and the file is written in its place.
TEST(AtomicFile, ALinkToAnythingElseIsSetAsideAndAFileWrittenInItsPlace)
{
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& elsewhere)> make; // what the link leads to
    };
    const Case cases[] = {
        {"fifo",
         [](const fs::path& elsewhere) {
             const fs::path fifo = elsewhere / "fifo";
             EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             return fifo;
         }},
        {"device", [](const fs::path&) { return fs::path("/dev/zero"); }},
        {"folder",
         [](const fs::path& elsewhere) {
             fs::create_directories(elsewhere / "folder");
             std::ofstream(elsewhere / "folder" / "inside") << "kept";
             return elsewhere / "folder";
         }},
        {"nothing", [](const fs::path& elsewhere) { return elsewhere / "nowhere"; }},
        {"itself",
         [](const fs::path& elsewhere) { return elsewhere.parent_path() / "velmora" / "settingsE.dat"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const fs::path game = dir.Path() / "velmora", elsewhere = dir.Path() / "elsewhere";
        fs::create_directories(game);
        fs::create_directories(elsewhere);
        const fs::path file = game / "settingsE.dat", to = c.make(elsewhere);
        fs::create_symlink(to, file);

        ASSERT_NO_THROW(AtomicFile::WriteFollowingLink(file, "saved", true));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(testsupport::ReadFile(file), "saved");
        std::vector<fs::path> aside;
        for (const auto& e : fs::directory_iterator(game))
            if (e.path().filename().string().starts_with("settingsE.dat.damaged-"))
                aside.push_back(e.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(fs::read_symlink(aside[0]), to);
        EXPECT_EQ(NamesIn(game).size(), 2u);
        if (std::string(c.name) == "folder") {
            EXPECT_EQ(testsupport::ReadFile(to / "inside"), "kept");
        }
        if (std::string(c.name) == "fifo") {
            EXPECT_EQ(fs::status(to).type(), fs::file_type::fifo);
        }
    }
}

// A file of another user is not the player's to replace through a link.
TEST(AtomicFile, ALinkToAnotherUsersFileIsSetAside)
{
    if (!testsupport::CanMakeAnotherUsersFiles())
        GTEST_SKIP() << "needs to make another user's file";
    testsupport::TempDir dir;
    const fs::path real = dir.Path() / "theirs", file = dir.Path() / "settingsE.dat";
    std::ofstream(real) << "theirs";
    ASSERT_EQ(::chown(real.c_str(), testsupport::PlayerUid(), static_cast<gid_t>(-1)), 0);
    fs::create_symlink(real, file);
    AtomicFile::WriteFollowingLink(file, "saved", true);
    EXPECT_EQ(testsupport::ReadFile(real), "theirs");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(testsupport::ReadFile(file), "saved");
}

namespace {

fs::path swappedTarget;

// Once the save has resolved its link, the file it leads to becomes a FIFO.
void SwapTheLinkedFile(AtomicFile::Step step, const std::string& name)
{
    if (step == AtomicFile::Step::LinkResolved && fs::path(name) == swappedTarget) {
        fs::remove(swappedTarget);
        EXPECT_EQ(::mkfifo(swappedTarget.c_str(), 0600), 0);
        swappedTarget.clear();
    }
}

} // namespace

// What the link leads to is checked again once it is open: a file replaced
// by a FIFO after the link was resolved is not saved over.
TEST(AtomicFile, ALinkedFileReplacedAfterItsLinkIsResolvedIsNotSavedOver)
{
    testsupport::TempDir dir;
    const fs::path real = dir.Path() / "dotfiles-settingsE.dat", file = dir.Path() / "settingsE.dat";
    std::ofstream(real) << "first";
    fs::create_symlink(real, file);
    swappedTarget = real;
    {
        const StepHookGuard hooked(SwapTheLinkedFile);
        EXPECT_THROW(AtomicFile::WriteFollowingLink(file, "second"), std::system_error);
    }
    ASSERT_TRUE(swappedTarget.empty()) << "the save never resolved the link";
    EXPECT_EQ(fs::symlink_status(real).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_symlink(file));
}

namespace {

// Temporaries of `file` left by gone writers (this version's form, unlocked).
void PlaceDeadTemporariesOf(const fs::path& folder, const std::string& file, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        char tag[24];
        std::snprintf(tag, sizeof tag, "%08zx", i);
        platform::FileDescriptor fd(::open((folder / (file + ".tmp-1-" + tag)).c_str(),
                                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        ASSERT_GE(fd.Get(), 0);
    }
}

std::size_t TemporariesOf(const fs::path& folder, const std::string& file)
{
    std::size_t left = 0;
    for (const auto& e : fs::directory_iterator(folder))
        left += e.path().filename().string().starts_with(file + ".tmp-");
    return left;
}

struct CleaningStoppedGuard {
    ~CleaningStoppedGuard() { AtomicFile::StopCleaning(false); }
};

} // namespace

// The first write of a target in a folder removes the dead writers'
// temporaries of it and of its backup; later writes of it in the session
// leave them, while another target's first write still cleans its own.
TEST(AtomicFile, TheCleanOfATargetsTemporariesRunsAtItsFirstWriteOfTheSession)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& file, const std::string& bytes)> write;
    };
    const Case cases[] = {
        {"Write", [](const fs::path& f, const std::string& b) { AtomicFile::Write(f, b, true); }},
        {"WriteFollowingLink",
         [](const fs::path& f, const std::string& b) { AtomicFile::WriteFollowingLink(f, b, true); }},
        {"WriteIn",
         [](const fs::path& f, const std::string& b) {
             platform::FileDescriptor fd(::open(f.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
             AtomicFile::WriteIn(fd.Get(), f.filename().string(), b, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const fs::path file = dir.Path() / "settingsE.dat";
        PlaceDeadTemporariesOf(dir.Path(), "settingsE.dat", 3);
        PlaceDeadTemporariesOf(dir.Path(), "settingsE.dat.bak", 3);
        PlaceDeadTemporariesOf(dir.Path(), "window-placement", 3);
        c.write(file, "first");
        EXPECT_EQ(TemporariesOf(dir.Path(), "settingsE.dat"), 0u);
        EXPECT_EQ(TemporariesOf(dir.Path(), "settingsE.dat.bak"), 0u);
        EXPECT_EQ(TemporariesOf(dir.Path(), "window-placement"), 3u);

        PlaceDeadTemporariesOf(dir.Path(), "settingsE.dat", 2);
        c.write(file, "second");
        EXPECT_EQ(TemporariesOf(dir.Path(), "settingsE.dat"), 2u);
        EXPECT_EQ(testsupport::ReadFile(file), "second");
        EXPECT_EQ(testsupport::ReadFile(AtomicFile::BackupPath(file)), "first");

        AtomicFile::Write(dir.Path() / "window-placement", "placed");
        EXPECT_EQ(TemporariesOf(dir.Path(), "window-placement"), 0u);
        // A caller that asks for the clean at every write gets it.
        AtomicFile::Write(file, "third", false, AtomicFile::Clean::StaleTemporaries);
        EXPECT_EQ(TemporariesOf(dir.Path(), "settingsE.dat"), 0u);
    }
}

// However many temporaries dead writers left, one write removes only a share.
TEST(AtomicFile, AWriteRemovesOnlyABoundedShareOfManyTemporaries)
{
    testsupport::TempDir dir;
    constexpr std::size_t placed = 6000;
    PlaceDeadTemporariesOf(dir.Path(), "drovelcache.dat", placed);
    AtomicFile::Write(dir.Path() / "drovelcache.dat", "saved");
    const std::size_t left = TemporariesOf(dir.Path(), "drovelcache.dat");
    EXPECT_GT(left, 0u);
    EXPECT_LT(left, placed);
}

namespace {

void StopAtTheFirstRemoval(AtomicFile::Step step, const std::string&)
{
    if (step == AtomicFile::Step::RemovingTemporary)
        AtomicFile::StopCleaning();
}

} // namespace

// Once cleaning stops (the quit), a clean in progress ends at its next entry
// and a later first write (the quit's save) cleans nothing; the saves succeed.
TEST(AtomicFile, OnceCleaningStopsNoCleanGoesOn)
{
    const CleaningStoppedGuard resumes;
    {
        testsupport::TempDir dir;
        PlaceDeadTemporariesOf(dir.Path(), "promoscache.dat", 20);
        const StepHookGuard hooked(StopAtTheFirstRemoval);
        AtomicFile::Write(dir.Path() / "promoscache.dat", "saved");
        EXPECT_EQ(TemporariesOf(dir.Path(), "promoscache.dat"), 19u);
        EXPECT_EQ(testsupport::ReadFile(dir.Path() / "promoscache.dat"), "saved");
    }
    {
        testsupport::TempDir dir;
        PlaceDeadTemporariesOf(dir.Path(), "settingsE.dat", 3);
        AtomicFile::StopCleaning();
        AtomicFile::WriteFollowingLink(dir.Path() / "settingsE.dat", "saved", true);
        AtomicFile::RemoveStaleTemporariesIn(dir.Path());
        EXPECT_EQ(TemporariesOf(dir.Path(), "settingsE.dat"), 3u);
        EXPECT_EQ(testsupport::ReadFile(dir.Path() / "settingsE.dat"), "saved");
    }
}

namespace {

fs::path madeIn;
std::vector<mode_t> madeModes;

// The mode of each temporary a write makes (not the backup's link of the current file).
void NoteTheMadeTemporarysMode(AtomicFile::Step step, const std::string& name)
{
    struct stat st {};
    if (step == AtomicFile::Step::TemporaryMade && ::lstat((madeIn / name).c_str(), &st) == 0 &&
        st.st_nlink == 1)
        madeModes.push_back(st.st_mode & 07777);
}

struct Umask {
    explicit Umask(mode_t mask) : before(::umask(mask)) {}
    ~Umask() { ::umask(before); }
    mode_t before;
};

} // namespace

// A save keeps the permission bits of the file it replaces exactly, as an
// editor's forced write does, adding only the owner's read; a backup that is
// the previous file keeps its bits, one that is a copy takes those the save
// would. A temporary that will get a kept mode is private until it has it.
TEST(AtomicFile, ASaveKeepsTheModeOfTheFileItReplaces)
{
    struct Way {
        const char* name;
        bool linked, backupCopied;
        std::size_t made; // temporaries made whole: the new file's, a copied backup's
    };
    const Way ways[] = {
        {"Write, the backup a link of the previous file", false, false, 1},
        {"Write, the backup a copy (the previous file locked)", false, true, 2},
        {"WriteFollowingLink through a link, the backup a copy", true, true, 2},
    };
    const std::pair<mode_t, mode_t> modes[] = {{0600, 0600}, {0640, 0640}, {0644, 0644}, {0666, 0666},
                                               {0604, 0604}, {0440, 0440}, {0400, 0400}, {0444, 0444},
                                               {0000, 0400}, {0200, 0600}, {0040, 0440}};
    const Umask umask(022);
    for (const Way& way : ways)
        for (const auto& [mode, saved] : modes) {
            SCOPED_TRACE(std::string(way.name) + ", mode 0" + std::to_string(mode >> 6) +
                         std::to_string((mode >> 3) & 7) + std::to_string(mode & 7));
            // Only root reads a file its owner may not read, as a copy must.
            if (!(mode & S_IRUSR) && way.backupCopied && ::geteuid() != 0)
                continue;
            testsupport::TempDir dir;
            const fs::path file = dir.Path() / "settingsE.dat";
            const fs::path real = way.linked ? dir.Path() / "real.dat" : file;
            std::ofstream(real) << "first";
            ASSERT_EQ(::chmod(real.c_str(), mode), 0);
            if (way.linked)
                fs::create_symlink(real, file);
            platform::FileDescriptor locked;
            if (way.backupCopied && !way.linked) {
                locked = platform::FileDescriptor(::open(real.c_str(), O_RDONLY | O_CLOEXEC));
                ASSERT_EQ(::flock(locked.Get(), LOCK_EX | LOCK_NB), 0);
            }
            madeIn = dir.Path();
            madeModes.clear();
            {
                const StepHookGuard hooked(NoteTheMadeTemporarysMode);
                if (way.linked)
                    AtomicFile::WriteFollowingLink(file, "second", true);
                else
                    AtomicFile::Write(file, "second", true);
            }
            struct stat st {};
            ASSERT_EQ(::stat(real.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, saved);
            EXPECT_EQ(testsupport::ReadFile(real), "second");
            ASSERT_EQ(::lstat(AtomicFile::BackupPath(file).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, way.backupCopied ? saved : mode);
            EXPECT_EQ(testsupport::ReadFile(AtomicFile::BackupPath(file)), "first");
            ASSERT_EQ(madeModes.size(), way.made);
            for (const mode_t made : madeModes)
                EXPECT_EQ(made & ~mode_t{0600}, 0u) << "a temporary was made 0" << std::oct << made;
        }
    testsupport::TempDir dir;
    AtomicFile::Write(dir.Path() / "new.dat", "new");
    struct stat st {};
    ASSERT_EQ(::stat((dir.Path() / "new.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

namespace {

std::atomic<std::size_t> entriesLooked{0};

void CountTheEntriesLooked(AtomicFile::Step step, const std::string&)
{
    if (step == AtomicFile::Step::ListingEntry)
        ++entriesLooked;
}

} // namespace

// In a folder of more entries than a listing looks at, a write's clean looks
// at no more of them for each of its two prefixes (the target's, its
// backup's), and a set-aside's search for a free name no more in all.
TEST(AtomicFile, AWritesCleanAndASetAsideLookAtABoundedShareOfAHugeFolder)
{
    constexpr std::size_t looked = 1 << 14, entries = looked + 1000;
    testsupport::TempDir dir;
    const platform::FileDescriptor folder(::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t i = 0; i < entries; ++i) {
        const std::string name = "other-" + std::to_string(i);
        const platform::FileDescriptor fd(
            ::openat(folder.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        ASSERT_GE(fd.Get(), 0);
    }
    const fs::path file = dir.Path() / "settingsE.dat";
    const StepHookGuard hooked(CountTheEntriesLooked);
    entriesLooked = 0;
    AtomicFile::Write(file, "saved", true);
    EXPECT_GT(entriesLooked.load(), 0u);
    EXPECT_LE(entriesLooked.load(), 2 * looked);
    entriesLooked = 0;
    EXPECT_FALSE(AtomicFile::SetAside(file, "damaged").empty());
    EXPECT_GT(entriesLooked.load(), 0u);
    EXPECT_LE(entriesLooked.load(), looked);
}
