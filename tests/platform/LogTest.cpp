#include "platform/Log.h"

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

} // namespace
