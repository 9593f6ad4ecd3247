/*
 * Checks how failures become report text, a posted event and a notice to the user, first inside
 * the test process and then in processes that really die. The in-process tests call the catcher
 * directly and read what a loopback server recorded. For crashes, the parent starts its own
 * executable again with a filter that selects the child test, tells it through environment
 * variables how to die and where to report, and waits for it to end. It then judges the exit
 * signal, the child's stderr and log files, and the requests that reached the parent's server.
 */
#include "framework/services/ExceptionCatcherUWP.h"
#include "framework/services/QuarloEventLogger.h"
#include "platform/system/Log.h"
#include "platform/system/Notifier.h"
#include "platform/system/WorkerPool.h"

#include "harness/LoopbackServer.h"
#include "support/RequestRecorder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

extern char** environ;

using namespace std::chrono_literals;
using framework::services::ExceptionCatcherUWP;
using framework::services::QuarloEventLogger;

namespace {

// The size check must come first: with a tail longer than s the unsigned subtraction would wrap,
// and compare would throw std::out_of_range.
bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ExceptionCatcherTest, ReportTexts)
{
    EXPECT_EQ(ExceptionCatcherUWP::GenerateExceptionReport(nullptr), "");

    auto plain =
        ExceptionCatcherUWP::GenerateExceptionReport(std::make_exception_ptr(std::runtime_error("outer")));
    EXPECT_EQ(plain.rfind("std::runtime_error: outer", 0), 0u) << plain;
    // The report ends at the separator when there is no inner exception; the nested case below
    // puts the inner text right after that same separator.
    EXPECT_TRUE(EndsWith(plain, "######</br>")) << plain;
    EXPECT_NE(plain.find("IL Offsets: NULL_Name(-1)"), std::string::npos);

    std::exception_ptr nested;
    try {
        try {
            throw std::logic_error("inner cause");
        } catch (...) {
            // throw_with_nested has to run inside the handler, because it captures the exception
            // being handled there, here the logic_error, as the inner one.
            std::throw_with_nested(std::runtime_error("outer"));
        }
    } catch (...) {
        nested = std::current_exception();
    }
    auto withInner = ExceptionCatcherUWP::GenerateExceptionReport(nested);
    EXPECT_NE(withInner.find("######</br>inner cause"), std::string::npos) << withInner;
    EXPECT_FALSE(EndsWith(withInner, "######</br>"));
}

class ExceptionCatcherServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.Server().Put("/customeventslog", [this](const httplib::Request& req, httplib::Response&) {
            recorder.Record(req);
        });
        server.Start();
        QuarloEventLogger::LogServletAddress = server.Url("/customeventslog");
        // Far longer than a loaded machine takes to answer on loopback.
        QuarloEventLogger::ConnectTimeout = 30s;
        QuarloEventLogger::TotalTimeout = 30s;
        ExceptionCatcherUWP::NoticeHold = 0ms;
        auto schedule = std::make_unique<platform::InMemorySchedule>();
        // Keeps a plain pointer for reading the notices later, taken before the move empties the
        // unique_ptr. The notifier side owns the schedule from then on, so memory must not be used
        // after TearDown replaces it.
        memory = schedule.get();
        platform::Notifier::Main().SetSchedule(std::move(schedule));
    }
    void TearDown() override
    {
        platform::Notifier::Main().SetSchedule(nullptr);
        server.Stop();
    }

    testsupport::LoopbackServer server;
    testsupport::RequestRecorder recorder;
    platform::InMemorySchedule* memory = nullptr;
};

TEST_F(ExceptionCatcherServerTest, ReportedFailureIsSentNoticedAndRaisedAgain)
{
    auto failure = std::make_exception_ptr(std::runtime_error("caught by the app"));
    // The call is expected to throw the same failure again after reporting it. The request count
    // is read right after this without waiting, so sending must have finished before the exception
    // leaves.
    EXPECT_THROW(ExceptionCatcherUWP::ReportExceptionAndInternalException("While saving", failure),
                 std::runtime_error);
    ASSERT_EQ(recorder.Count(), 1u);
    auto body = nlohmann::json::parse(recorder.All()[0].Body);
    EXPECT_EQ(body["tag"], "ReportExceptionAndInternalException");
    std::string message = body["message"];
    EXPECT_NE(message.find("@@@  While saving : std::runtime_error: caught by the app"), std::string::npos)
        << message;
    // rfind with position 0 can match at the start alone, so this is a prefix test: the device
    // text comes before the "@@@" part.
    EXPECT_EQ(message.rfind("NULL_ERROR_GETTING_DEVICE_INFO", 0), 0u);

    auto shown = memory->Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Title, "Error");
    EXPECT_EQ(shown[0].Body, ExceptionCatcherUWP::ErrorMsg);
    EXPECT_EQ(shown[0].ExpiresAfter, 4s);

    // With a null failure there is nothing to raise, so the call returns normally, yet it still
    // sends an event. The report text of null is empty, which is why the message stops right after
    // "Nothing : ".
    ExceptionCatcherUWP::ReportExceptionAndInternalException("Nothing", nullptr);
    ASSERT_EQ(recorder.Count(), 2u);
    std::string nothing = nlohmann::json::parse(recorder.All()[1].Body)["message"];
    EXPECT_TRUE(EndsWith(nothing, "@@@  Nothing : ")) << nothing;
}

// Uses up the stack; the result keeps every frame alive.
[[gnu::noinline]] int Deeper(int depth)
{
    if (depth < 0) // never: keeps the compiler from calling the recursion endless
        return 0;
    // Each frame takes at least these 512 bytes, and volatile keeps the compiler from dropping the
    // array.
    volatile char pad[512];
    // The index stays within 0 to 511 because depth is not negative here; depth 513, for example,
    // writes pad[1].
    pad[depth % 512] = static_cast<char>(depth);
    // The addition happens after the inner call returns, so the call can't be turned into a jump
    // that reuses the frame.
    return Deeper(depth + 1) + pad[0];
}

// The child half of the crash tests: runs only when the parent asks for it.
TEST(ExceptionCatcherChild, Crash)
{
    // In a normal run the variable is unset and the test skips itself, so the whole suite can run
    // without killing its own process.
    const char* how = std::getenv("VELMORA_CRASH_CHILD");
    if (!how)
        GTEST_SKIP() << "run by the crash tests in a child process";
    if (std::string(how) != "segv") // otherwise installing opens the log in the temporary folder
        platform::Log::SetFile(std::getenv("VELMORA_CRASH_LOG"));
    platform::Notifier::Main().SetSchedule(std::make_unique<platform::InMemorySchedule>());
    QuarloEventLogger::LogServletAddress = std::getenv("VELMORA_CRASH_SERVER");
    QuarloEventLogger::TotalTimeout = 30s;
    ExceptionCatcherUWP::NoticeHold = 0ms;
    ExceptionCatcherUWP::InitializeCrashReporting("Crashing App");
    ExceptionCatcherUWP::InitializeCrashReporting("Crashing App"); // once only
    if (std::string(how) == "throw")
        throw std::runtime_error("kaboom in the game loop");
    if (std::string(how) == "task") {
        // The exception is thrown on a pool thread, so it never passes through this test body. The
        // sleep keeps the process alive until the worker's failure ends it.
        platform::WorkerPool::Shared().Post([] { throw std::logic_error("kaboom on a worker"); });
        std::this_thread::sleep_for(testsupport::WAIT_DEADLINE); // the failure ends the process first
        return;
    }
    if (std::string(how) == "overflow") {
        // Printing the result makes it needed, so the recursion can't be removed as unused work.
        std::printf("%d\n", Deeper(0));
        return;
    }
    raise(SIGSEGV);
}

class CrashCatcherProcessTest : public ExceptionCatcherServerTest {
protected:
    // A signal of 0 means that the child ended by itself instead of being killed, which matches
    // none of the expected cases.
    struct Ended {
        int signal = 0;
        std::string stderrText;
        std::string logText;
    };
    Ended RunChild(const std::string& how)
    {
        auto errPath = dir.Path() / ("stderr-" + how);
        auto logPath = dir.Path() / ("log-" + how);
        auto cache = dir.Path() / ("cache-" + how);
        // The segv child doesn't choose a log file, so its log is looked for under the cache
        // folder passed as XDG_CACHE_HOME.
        if (how == "segv")
            logPath = cache / "velmora" / ExceptionCatcherUWP::LOG_FILE_NAME;
        std::vector<std::string> env;
        // An inherited XDG_CACHE_HOME is left out because a second entry of that name is added
        // below, and a lookup could find the inherited one first.
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("XDG_CACHE_HOME=", 0) != 0)
                env.emplace_back(*e);
        env.push_back("VELMORA_CRASH_CHILD=" + how);
        env.push_back("VELMORA_CRASH_LOG=" + logPath.string());
        env.push_back("VELMORA_CRASH_SERVER=" + server.Url("/customeventslog"));
        env.push_back("XDG_CACHE_HOME=" + cache.string());
        std::vector<char*> envp;
        // These pointers refer to the strings inside env, so env must not change or go away before
        // the spawn. The list has to end with a null pointer.
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = "/proc/self/exe";
        std::string filter = "--gtest_filter=ExceptionCatcherChild.Crash";
        // So the exception leaves the test body uncaught.
        std::string uncaught = "--gtest_catch_exceptions=0";
        char* argv[] = {exe.data(), filter.data(), uncaught.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // Blocks until the child is gone, so both files are complete when they are read below.
        waitpid(pid, &status, 0);
        Ended ended;
        ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        ended.stderrText = testsupport::ReadFile(errPath);
        ended.logText = testsupport::ReadFile(logPath);
        return ended;
    }

    testsupport::TempDir dir;
};

TEST_F(CrashCatcherProcessTest, UncaughtExceptionAndSegfaultLeaveTheNoticeBeforeTheEnd)
{
    const std::string notice = std::string("notice: Error: ") + ExceptionCatcherUWP::ErrorMsg;
    struct Case {
        const char* how;
        int signal;
        const char* reportTag; // nullptr: nothing is sent
        const char* reportText;
    };
    // An uncaught exception ends in std::terminate and so in SIGABRT, while the other two die of
    // SIGSEGV. The overflow case also needs the handler to run on a stack of its own, since the
    // normal one is used up.
    for (const Case& c :
         {Case{"throw", SIGABRT, "ZVQHandleExceptions", "kaboom in the game loop"},
          Case{"task", SIGABRT, "ZVQHandleTaskSchedulerException", "kaboom on a worker"},
          Case{"segv", SIGSEGV, nullptr, nullptr}, Case{"overflow", SIGSEGV, nullptr, nullptr}}) {
        SCOPED_TRACE(c.how);
        // The recorder keeps requests across the cases, so counts are compared with the value
        // before each child: 0 to 1 for throw, 1 to 2 for task, then 2 stays 2.
        size_t before = recorder.Count();
        Ended ended = RunChild(c.how);
        EXPECT_EQ(ended.signal, c.signal) << ended.stderrText;
        EXPECT_NE(ended.stderrText.find(notice), std::string::npos) << ended.stderrText;
        EXPECT_NE(ended.logText.find(notice), std::string::npos) << ended.logText;
        // Installing twice shows the notice once.
        EXPECT_EQ(ended.logText.find(notice), ended.logText.rfind(notice));
        if (c.reportTag) {
            ASSERT_EQ(recorder.Count(), before + 1); // reported once
            auto body = nlohmann::json::parse(recorder.All().back().Body);
            EXPECT_EQ(body["tag"], c.reportTag);
            EXPECT_NE(body["message"].get<std::string>().find(c.reportText), std::string::npos);
            EXPECT_EQ(body["appName"], "NOT_SET"); // the name reaches only the client's logger
        } else {
            EXPECT_NE(ended.logText.find("fatal signal SIGSEGV"), std::string::npos);
            EXPECT_EQ(recorder.Count(), before);
        }
    }
}

} // namespace
