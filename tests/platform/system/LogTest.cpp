#include "platform/system/Log.h"

#include "platform/system/Guarded.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

namespace {
// fsync calls made by this thread, counted by the wrapper below.
thread_local int fsyncCalls = 0;
} // namespace

// Every fsync of this test program passes through here and on to the C
// library's, so the tests can see which log calls wait for the disk.
extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static Fsync next = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    ++fsyncCalls;
    return next ? next(fd) : 0;
}

namespace {

TEST(LogTest, OrdinaryLinesNeverWaitForTheDiskAndTheCrashPathDoes)
{
    testsupport::TempDir dir;
    const auto path = dir.Path() / "game.log";
    ASSERT_TRUE(platform::Log::SetFile(path.string()));
    fsyncCalls = 0;
    platform::Log::Write("first line");
    platform::Log::Write("second line\n");
    EXPECT_EQ(fsyncCalls, 0);
    platform::Log::WriteFromSignal("fatal\n", 6);
    EXPECT_EQ(fsyncCalls, 1);
    platform::Log::Sync();
    EXPECT_EQ(fsyncCalls, 2);
    EXPECT_EQ(testsupport::ReadFile(path), "first line\nsecond line\nfatal\n");
    platform::Log::SetFile("");
}

TEST(LogTest, AGuardedJobsFailureIsLoggedCutAndEscaped)
{
    testsupport::TempDir dir;
    const auto path = dir.Path() / "game.log";
    ASSERT_TRUE(platform::Log::SetFile(path.string()));
    // A reason that quotes outside text: a forged second line, then far too much.
    const std::string reason = "bad\nforged line" + std::string(2000, 'x');
    const int got = platform::Guarded<int>(
        "client", "reading", [&]() -> int { throw std::runtime_error(reason); }, 7);
    platform::Log::SetFile("");
    EXPECT_EQ(got, 7);
    const std::string logged = testsupport::ReadFile(path);
    EXPECT_EQ(logged, "client: reading failed: " + platform::LoggableText(reason) + "\n");
    EXPECT_EQ(logged.find('\n'), logged.size() - 1) << "one line";
    EXPECT_LT(logged.size(), platform::MAX_LOGGED_TEXT_BYTES + 100);
}

uintmax_t SizeOf(const std::filesystem::path& path)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

std::filesystem::path Older(const std::filesystem::path& path)
{
    return path.string() + ".1";
}

void Fill(const std::filesystem::path& path, uintmax_t bytes)
{
    std::ofstream(path, std::ios::binary) << std::string(bytes - 1, 'o') << '\n';
}

TEST(LogFileCapTest, ALogAtItsCapRotatesOnceAndKeepsTheNewestLinesInOrder)
{
    testsupport::TempDir dir;
    const auto path = dir.Path() / "client.txt";
    Fill(path, platform::MAX_LOG_FILE_BYTES);
    const std::string pad(90, '.');
    constexpr int LINES = 12000; // about 1.2 MiB: more than one rotation
    for (int i = 0; i < LINES; ++i)
        ASSERT_TRUE(platform::AppendToLogFile(path, std::to_string(i) + pad + "\n")) << i;

    EXPECT_LE(SizeOf(path), platform::MAX_LOG_FILE_BYTES);
    EXPECT_LE(SizeOf(Older(path)), platform::MAX_LOG_FILE_BYTES);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
    // What is kept is one unbroken run of the newest lines; the filler is gone.
    const std::string kept = testsupport::ReadFile(Older(path)) + testsupport::ReadFile(path);
    EXPECT_EQ(kept.find('o'), std::string::npos);
    std::istringstream lines(kept);
    std::string line;
    int expected = -1;
    while (std::getline(lines, line)) {
        const int number = std::stoi(line);
        if (expected >= 0)
            ASSERT_EQ(number, expected) << "a line was lost inside what is kept";
        expected = number + 1;
    }
    EXPECT_EQ(expected, LINES);
    EXPECT_GT(kept.size(), platform::MAX_LOG_FILE_BYTES / 2);
}

TEST(LogFileCapTest, ATextLongerThanTheCapKeepsItsLastWholeLines)
{
    testsupport::TempDir dir;
    const auto path = dir.Path() / "client.txt";
    std::string text;
    for (int i = 10; i < 40; ++i)
        text += "line " + std::to_string(i) + "\n"; // 8 bytes each
    ASSERT_TRUE(platform::AppendToLogFile(path, text, 100));
    EXPECT_EQ(testsupport::ReadFile(path), text.substr(text.size() - 96));
}

TEST(LogFileCapTest, TheProgramsLogIsRotatedAtTheSameCap)
{
    testsupport::TempDir dir;
    const auto path = dir.Path() / "game.log";
    Fill(path, platform::MAX_LOG_FILE_BYTES - 10);
    // Every line goes to standard error too: not into the test's output.
    const int savedStderr = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ASSERT_TRUE(platform::Log::SetFile(path.string()));
    const std::string pad(90, '.');
    for (int i = 0; i < 12000; ++i)
        platform::Log::Write(std::to_string(i) + pad);
    platform::Log::SetFile("");
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    ::close(null);

    EXPECT_LE(SizeOf(path), platform::MAX_LOG_FILE_BYTES);
    EXPECT_LE(SizeOf(Older(path)), platform::MAX_LOG_FILE_BYTES);
    const std::string newest = testsupport::ReadFile(path);
    EXPECT_TRUE(newest.ends_with("\n11999" + pad + "\n"));
    EXPECT_EQ(testsupport::ReadFile(Older(path)).find('o'), std::string::npos);
}

// A log in a state the game did not leave it in: the append gives up or
// drops the oldest part, never hangs, throws or lets the files grow past the cap.
struct DamagedLogCase {
    const char* name;
    std::function<void(const std::filesystem::path& log)> damage;
    bool written;
    uintmax_t logSize;
    uintmax_t olderSize; // of "<log>.1"
    friend void PrintTo(const DamagedLogCase& c, std::ostream* os) { *os << c.name; }
};

class DamagedLogTest : public ::testing::TestWithParam<DamagedLogCase> {};

TEST_P(DamagedLogTest, AppendEndsSafelyWithinTheCap)
{
    testsupport::TempDir dir;
    const auto path = dir.Path() / "client.txt";
    GetParam().damage(path);
    EXPECT_EQ(platform::AppendToLogFile(path, "newest\n", 1000), GetParam().written);
    EXPECT_EQ(SizeOf(path), GetParam().logSize);
    EXPECT_EQ(SizeOf(Older(path)), GetParam().olderSize);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedLogTest,
    ::testing::Values(
        DamagedLogCase{"NoLogYet", [](const auto&) {}, true, 7, 0},
        DamagedLogCase{"LogAtTheCap", [](const auto& log) { Fill(log, 1000); }, true, 7, 1000},
        DamagedLogCase{"LogIsAFolder", [](const auto& log) { std::filesystem::create_directory(log); }, false,
                       0, 0},
        // Nobody reads the pipe: opening it for writing must not wait for one.
        DamagedLogCase{"LogIsAPipe", [](const auto& log) { ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0); },
                       false, 0, 0},
        DamagedLogCase{"OlderLogCannotBeReplaced",
                       [](const auto& log) {
                           Fill(log, 1000);
                           std::filesystem::create_directory(Older(log));
                       },
                       true, 7, 0},
        // Left by a build without the cap: not kept, even as the older log.
        DamagedLogCase{"LogFarPastTheCap", [](const auto& log) { Fill(log, 50000); }, true, 7, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A link in a log's place, left by a damaged folder or put there on purpose:
// neither writer follows it to the file outside the game's folders.
struct LinkedLogCase {
    const char* name;
    // Makes `log` lead to `outside` (which may be missing).
    std::function<void(const std::filesystem::path& log, const std::filesystem::path& outside)> link;
    uintmax_t outsideSize; // 0: no outside file
    bool written;
    friend void PrintTo(const LinkedLogCase& c, std::ostream* os) { *os << c.name; }
};

// Past the program's log cap too, so a writer that follows the link would
// empty the outside file rather than append to it.
constexpr uintmax_t LARGE = platform::MAX_LOG_FILE_BYTES + 1000;

class LinkedLogTest : public ::testing::TestWithParam<LinkedLogCase> {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(dir.Path() / "game");
        std::filesystem::create_directory(dir.Path() / "elsewhere");
        if (GetParam().outsideSize > 0)
            Fill(outside, GetParam().outsideSize);
        original = GetParam().outsideSize > 0 ? testsupport::ReadFile(outside) : std::string();
        GetParam().link(log, outside);
    }

    void ExpectOutsideUntouched()
    {
        EXPECT_EQ(std::filesystem::exists(outside), GetParam().outsideSize > 0);
        if (GetParam().outsideSize > 0) {
            EXPECT_TRUE(testsupport::ReadFile(outside) == original) << "the outside file was written";
        }
    }

    testsupport::TempDir dir;
    const std::filesystem::path log = dir.Path() / "game" / "client.txt";
    const std::filesystem::path outside = dir.Path() / "elsewhere" / "file.txt";
    std::string original;
};

TEST_P(LinkedLogTest, AppendLeavesTheOutsideFileAlone)
{
    EXPECT_EQ(platform::AppendToLogFile(log, "newest\n"), GetParam().written);
    ExpectOutsideUntouched();
    if (GetParam().written) {
        EXPECT_EQ(testsupport::ReadFile(log), "newest\n");
    }
}

TEST_P(LinkedLogTest, TheProgramsLogLeavesTheOutsideFileAlone)
{
    const bool opened = platform::Log::SetFile(log.string());
    EXPECT_EQ(opened, GetParam().written);
    if (opened) {
        platform::Log::Write("newest");
        platform::Log::SetFile("");
    }
    ExpectOutsideUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkedLogTest,
    ::testing::Values(
        LinkedLogCase{"SymlinkToALargeFile",
                      [](const auto& log, const auto& out) { std::filesystem::create_symlink(out, log); },
                      LARGE, false},
        LinkedLogCase{"SymlinkToASmallFile",
                      [](const auto& log, const auto& out) { std::filesystem::create_symlink(out, log); }, 10,
                      false},
        LinkedLogCase{"DanglingSymlink",
                      [](const auto& log, const auto& out) { std::filesystem::create_symlink(out, log); }, 0,
                      false},
        LinkedLogCase{"HardLinkToALargeFile",
                      [](const auto& log, const auto& out) { std::filesystem::create_hard_link(out, log); },
                      LARGE, false},
        LinkedLogCase{"HardLinkToASmallFile",
                      [](const auto& log, const auto& out) { std::filesystem::create_hard_link(out, log); },
                      10, false},
        // The older log's place is replaced, never followed.
        LinkedLogCase{"OlderLogIsASymlink",
                      [](const auto& log, const auto& out) {
                          Fill(log, LARGE - 1000);
                          std::filesystem::create_symlink(out, Older(log));
                      },
                      LARGE, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A pipe in a log's place whose reader keeps it open but has stopped reading.
class StalledPipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
        reader = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        const std::string chunk(4096, 'x');
        while (::write(reader, chunk.data(), chunk.size()) > 0) {
        }
        while (::write(reader, "x", 1) > 0) {
        }
    }

    void TearDown() override
    {
        if (reader >= 0)
            ::close(reader);
    }

    // Runs write on another thread; true when it returned by the deadline.
    // A writer held in the pipe is let go by reading, so the test can end.
    bool ReturnsWithoutWaiting(std::function<void()> write)
    {
        auto done = std::async(std::launch::async, std::move(write));
        const bool returned = done.wait_for(testsupport::WAIT_DEADLINE) == std::future_status::ready;
        char buffer[65536];
        while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            if (::read(reader, buffer, sizeof buffer) <= 0)
                std::this_thread::yield();
        return returned;
    }

    testsupport::TempDir dir;
    const std::filesystem::path pipe = dir.Path() / "client.txt";
    int reader = -1;
};

TEST_F(StalledPipeTest, AnAppendThatWouldWaitIsDroppedAndCounted)
{
    const uint64_t before = platform::DroppedLogWrites();
    bool written = true;
    EXPECT_TRUE(ReturnsWithoutWaiting([&] { written = platform::AppendToLogFile(pipe, "newest\n"); }));
    EXPECT_FALSE(written);
    EXPECT_EQ(platform::DroppedLogWrites(), before + 1);
}

TEST_F(StalledPipeTest, TheProgramsLogDropsAndCountsALineThatWouldWait)
{
    ASSERT_TRUE(platform::Log::SetFile(pipe.string()));
    const uint64_t before = platform::DroppedLogWrites();
    EXPECT_TRUE(ReturnsWithoutWaiting([] { platform::Log::Write("newest"); }));
    platform::Log::SetFile("");
    EXPECT_EQ(platform::DroppedLogWrites(), before + 1);
}

TEST(LogPipeTest, TheProgramsLogRefusesAPipeNobodyReadsWithoutWaiting)
{
    testsupport::TempDir dir;
    const auto pipe = dir.Path() / "game.log";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    auto opened = std::async(std::launch::async, [&] { return platform::Log::SetFile(pipe.string()); });
    const bool returned = opened.wait_for(testsupport::WAIT_DEADLINE) == std::future_status::ready;
    if (!returned) {
        // Let the held open go so the test can end.
        const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        opened.wait();
        platform::Log::SetFile("");
        ::close(reader);
    }
    ASSERT_TRUE(returned) << "opening the log waited for a reader";
    EXPECT_FALSE(opened.get());
    EXPECT_EQ(platform::Log::FilePath(), "");
}

} // namespace
