/*
 * Checks the file helpers that keep whole files by bare name in the temporary folder, then the
 * escaping and host parsing of DrovelHttp. Each fixture test points XDG_CACHE_HOME at its own
 * directory, writes through the helpers, and looks at the result through their reads or directly
 * on disk. Two kinds of refusal are kept apart: std::invalid_argument for a name or path that is
 * not allowed, std::system_error for a file that cannot be read, written or deleted. The last
 * fixture tests cover damaged files and the per-path locks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/files/Paths.h"
#include "promo/DrovelFilePlatformHelpers.h"
#include "promo/DrovelHttp.h"
#include "support/DamagedFiles.h"
#include "support/TestSupport.h"

using promo::DrovelFilePlatformHelpers;
using Files = DrovelFilePlatformHelpers;

namespace {

class FileHelpersTest : public ::testing::Test {
protected:
    // The 1 lets setenv overwrite: with 0, a second test in the same process would go on using the
    // first one's directory.
    void SetUp() override { setenv("XDG_CACHE_HOME", dir.Path().c_str(), 1); }
    testsupport::TempDir dir;
};

TEST_F(FileHelpersTest, EmptyFileReadsAsNoneAndAsEmptyText)
{
    Files::WriteContentsToFile("a.dat", "");
    EXPECT_EQ(Files::ReadFileAsBytes("a.dat"), std::nullopt);
    EXPECT_EQ(Files::ReadFile("a.dat"), "");
}

TEST_F(FileHelpersTest, WritingReplacesTheWholeFile)
{
    Files::WriteContentsToFile("a.dat", "0123456789");
    Files::WriteContentsToFile("a.dat", "abc");
    EXPECT_EQ(Files::ReadFile("a.dat"), "abc");
    promo::DrovelHttpAnswer answer;
    // 65536 + 2 = 65538 bytes, so a write or read that stopped after 64 KiB would be noticed.
    answer.Body = std::string(65536, 'x') + "yz";
    Files::WriteWebResponseContentToFile("a.dat", answer);
    EXPECT_EQ(Files::ReadFileAsBytes("a.dat")->size(), 65538u);
    answer.Body.clear();
    Files::WriteWebResponseContentToFile("a.dat", answer);
    // The size is taken from disk because the byte read gives nullopt for an empty file. An empty
    // answer must still replace the old content.
    EXPECT_EQ(std::filesystem::file_size(platform::TemporaryFolder() / "a.dat"), 0u);
}

TEST_F(FileHelpersTest, AWriteItsReaderWouldRefuseLeavesTheOldFile)
{
    // The cap is inclusive: exactly MAX_FILE_BYTES is stored, and one byte more throws before the
    // old file is touched.
    const std::string largest(Files::MAX_FILE_BYTES, 'a');
    Files::WriteContentsToFile("a.dat", largest);
    EXPECT_THROW(Files::WriteContentsToFile("a.dat", largest + "b"), std::system_error);
    EXPECT_TRUE(Files::ReadFile("a.dat") == largest);
}

TEST_F(FileHelpersTest, ByteOrderMarksSelectTheEncoding)
{
    Files::WriteContentsToFile("u8", "\xEF\xBB\xBFnull");
    EXPECT_EQ(Files::ReadFile("u8"), "null");
    // The explicit length 8 keeps the zero bytes, at which the literal would otherwise end. After
    // the little-endian mark FF FE, the pair E9 00 is U+00E9, which reads back as the UTF-8 bytes
    // C3 A9.
    Files::WriteContentsToFile("u16", std::string("\xFF\xFEn\0u\0\xE9\0", 8));
    EXPECT_EQ(Files::ReadFile("u16"), "nu\xC3\xA9");
}

TEST_F(FileHelpersTest, MissingFilesAndRefusedNamesAreErrors)
{
    EXPECT_THROW(Files::ReadFile("missing"), std::system_error);
    EXPECT_THROW(Files::ReadFileAsBytes("missing"), std::system_error);
    // A failed read must not create the file it looked for.
    EXPECT_FALSE(std::filesystem::exists(platform::TemporaryFolder() / "missing"));
    // The length 3 keeps the zero byte in the last name; without it the string would be just "a",
    // which is allowed.
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "../x", "a/b", "a\\b", std::string("a\0b", 3)})
        EXPECT_THROW(Files::WriteContentsToFile(name, "x"), std::invalid_argument) << name;
}

// A cache may be saved only at the quit, whose saves clean nothing: its first
// read of the session (at the start) removes what killed saves left of it,
// whether the file is there or not, and nothing of another file's.
TEST_F(FileHelpersTest, ACachesFirstReadRemovesItsDeadWritersTemporaries)
{
    const std::filesystem::path folder = platform::TemporaryFolder();
    std::filesystem::create_directories(folder);
    const auto place = [&](const std::string& file) {
        // Each stream closes at the end of its statement, so no writer has these files open when
        // the reads below clean up.
        for (const char* tag : {"00000001", "00000002", "00000003"})
            std::ofstream(folder / (file + ".tmp-1-" + tag)) << "a killed save's";
    };
    const auto temporariesOf = [&](const std::string& file) {
        std::size_t count = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            count += e.path().filename().string().starts_with(file + ".tmp-");
        return count;
    };
    std::ofstream(folder / "popups.dat") << "{}";
    for (const std::string file : {"popups.dat", "promos.dat", "other.dat"})
        place(file);
    EXPECT_EQ(Files::ReadFile("popups.dat"), "{}");
    // The read still fails for want of the file, so the cleaning has to happen on this path too.
    EXPECT_THROW(Files::ReadFile("promos.dat"), std::system_error);
    EXPECT_EQ(temporariesOf("popups.dat"), 0u);
    EXPECT_EQ(temporariesOf("promos.dat"), 0u);
    EXPECT_EQ(temporariesOf("other.dat"), 3u);
}

TEST_F(FileHelpersTest, DeleteTakesAFileOrNothing)
{
    EXPECT_FALSE(Files::DeleteFileIfExists(std::nullopt));
    Files::WriteContentsToFile("d", "x");
    EXPECT_TRUE(Files::DeleteFileIfExists(platform::TemporaryFolder() / "d"));
    EXPECT_FALSE(std::filesystem::exists(platform::TemporaryFolder() / "d"));
    // False answers only the absence of a path; a path whose file is already gone is an error.
    EXPECT_THROW(Files::DeleteFileIfExists(platform::TemporaryFolder() / "d"), std::system_error);
}

TEST_F(FileHelpersTest, DeleteRefusesEveryPathOutsideTheFolder)
{
    const auto folder = platform::TemporaryFolder();
    std::filesystem::create_directories(folder / "sub");
    const auto victim = dir.Path() / "victim";
    const auto nested = folder / "sub" / "victim";
    std::ofstream(victim) << "keep";
    std::ofstream(nested) << "keep";
    // The relative "victim" must fail as invalid_argument too, not as a file that was not found.
    // The folder itself, written with a trailing slash or a dot, is refused as well.
    for (const std::filesystem::path& p :
         {folder / ".." / "victim", dir.Path() / "victim", folder / "sub" / "victim",
          folder / "sub" / ".." / ".." / "victim", std::filesystem::path("victim"), folder / "", folder / ".",
          std::filesystem::path("/")})
        EXPECT_THROW(Files::DeleteFileIfExists(p), std::invalid_argument) << p;
    EXPECT_TRUE(std::filesystem::exists(victim));
    EXPECT_TRUE(std::filesystem::exists(nested));
}

TEST_F(FileHelpersTest, ConcurrentWritesOfOneNameLeaveOneWholeFile)
{
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            // Each thread has its own letter and length (t = 2 writes 1002 times 'c'), so a mixed
            // or cut file gives itself away when the two are compared.
            for (int i = 0; i < 25; ++i)
                Files::WriteContentsToFile("same", std::string(1000 + t, char('a' + t)));
        });
    for (auto& w : writers)
        w.join();
    std::string text = Files::ReadFile("same");
    ASSERT_GE(text.size(), 1000u);
    EXPECT_EQ(text, std::string(text.size(), text[0]));
    EXPECT_EQ(text.size(), 1000u + size_t(text[0] - 'a'));
}

class FileHelpersDamageTest : public FileHelpersTest,
                              public ::testing::WithParamInterface<testsupport::DamageCase> {};

TEST_P(FileHelpersDamageTest, ADamagedFileReadsAsAbsentAndTheNextWriteReplacesIt)
{
    const auto path = platform::TemporaryFolder() / "popupscache.dat";
    testsupport::PlaceDamage(path, GetParam().Kind, Files::MAX_FILE_BYTES + 1);
    EXPECT_TRUE(testsupport::ReturnsWithinBounds([] {
        // Each read has its own try, so the first refusal does not skip the second read.
        bool textRefused = false, bytesRefused = false;
        try {
            Files::ReadFile("popupscache.dat");
        } catch (const std::system_error&) {
            textRefused = true;
        }
        try {
            Files::ReadFileAsBytes("popupscache.dat");
        } catch (const std::system_error&) {
            bytesRefused = true;
        }
        return textRefused && bytesRefused;
    })) << "both reads are refused at once";

    // What replaces it reads back, up to the largest file the cap lets through.
    const std::string largest(Files::MAX_FILE_BYTES, 'b');
    Files::WriteContentsToFile("popupscache.dat", largest);
    // symlink_status does not follow links, so a link left in place fails here even if it leads to
    // a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    EXPECT_TRUE(Files::ReadFile("popupscache.dat") == largest);
}

// Each case's Name becomes part of a test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, FileHelpersDamageTest, ::testing::ValuesIn(testsupport::DAMAGE_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FileHelpersTest, APathHasALockEntryOnlyWhileItIsHeldOrAwaited)
{
    // Counts are compared with this starting value, so entries that exist already do not matter.
    const size_t before = Files::LockedPathCountForTesting();
    for (int i = 0; i < 100; ++i) {
        const std::string name = "f" + std::to_string(i);
        Files::WriteContentsToFile(name, "x");
        Files::ReadFile(name);
        Files::DeleteFileIfExists(platform::TemporaryFolder() / name);
    }
    EXPECT_EQ(Files::LockedPathCountForTesting(), before);
    {
        const auto held = Files::LockFor(platform::TemporaryFolder() / "held");
        EXPECT_EQ(Files::LockedPathCountForTesting(), before + 1);
    }
    EXPECT_EQ(Files::LockedPathCountForTesting(), before);

    // Entries come and go while others wait on them: each path still has one holder at a time.
    constexpr int PATHS = 3;
    std::atomic<int> inside[PATHS] = {};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> lockers;
    for (int t = 0; t < 6; ++t)
        lockers.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Threads 0 and 3 ask for the paths in the same order (0, 1, 2), as do 1 and 4,
                // and 2 and 5, so they compete for each path.
                const int p = (i + t) % PATHS;
                const auto guard = Files::LockFor(platform::TemporaryFolder() / ("p" + std::to_string(p)));
                if (inside[p].fetch_add(1) != 0)
                    overlapped = true;
                // This runs before the guard is released at the end of the iteration; after it,
                // the next holder could be counted as an overlap.
                inside[p].fetch_sub(1);
            }
        });
    for (auto& l : lockers)
        l.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(Files::LockedPathCountForTesting(), before);
}

TEST(DrovelHttpText, EscapingAndHosts)
{
    using promo::DrovelHttp;
    EXPECT_EQ(DrovelHttp::EscapeDataString("aZ9-._~ /+%\xC3\xA9"), "aZ9-._~%20%2F%2B%25%C3%A9");
    // Lower-case hex is decoded, while an invalid or cut-off escape stays as it is.
    EXPECT_EQ(DrovelHttp::UnescapeDataString("a%20b%2fc%zz%4"), "a b/c%zz%4");
    EXPECT_EQ(DrovelHttp::HostOf("HTTPS://User@Example.COM:8443/x?y"), "example.com");
    EXPECT_EQ(DrovelHttp::HostOf("http://127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(DrovelHttp::HostOf("file:///etc/passwd"), "");
}

} // namespace
