#include "platform/Log.h"

#include "platform/Guarded.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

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

} // namespace
