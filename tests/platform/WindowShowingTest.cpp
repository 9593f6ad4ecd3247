#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/WindowShowing.h"
#include "support/TestSupport.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

// A window manager that loses the first `lost` map requests. A Show waits, as
// SDL's does for the MapNotify, until a request is answered or the wait is
// broken off.
class ForgetfulManager {
public:
    explicit ForgetfulManager(int lost) : lost(lost) {}

    ShowSteps Steps(bool waits)
    {
        ShowSteps steps;
        steps.Show = [this] {
            std::unique_lock lock(mutex);
            ++shows;
            ++requests;
            woken.wait(lock, [this] { return requests > lost || broken > 0; });
        };
        if (!waits)
            return steps;
        steps.AskAgain = [this] {
            Wake([this] {
                ++asked;
                ++requests;
            });
        };
        steps.BreakWait = [this] { Wake([this] { ++broken; }); };
        return steps;
    }

    int lost;
    int shows = 0, requests = 0, asked = 0, broken = 0;
    bool calledOnTheShowingThread = false;

private:
    template <typename F> void Wake(F change)
    {
        {
            std::lock_guard lock(mutex);
            change();
            calledOnTheShowingThread = calledOnTheShowingThread || std::this_thread::get_id() == showing;
        }
        woken.notify_all();
    }

    std::mutex mutex;
    std::condition_variable woken;
    const std::thread::id showing = std::this_thread::get_id();
};

struct ShowCase {
    const char* Name;
    int Lost;   // map requests the manager loses
    bool Waits; // the video driver's show waits for the manager (X11)
    milliseconds Deadline;
    int Asked;  // requests made again
    bool Fails; // the wait broken off, the start failed
};

void PrintTo(const ShowCase& c, std::ostream* os)
{
    *os << c.Name;
}

class WindowShowing : public ::testing::TestWithParam<ShowCase> {};

TEST_P(WindowShowing, AsksAgainAfterEachDeadlineThenFails)
{
    const ShowCase& c = GetParam();
    ForgetfulManager manager(c.Lost);
    bool failed = false;
    try {
        ShowWithRetries(manager.Steps(c.Waits), c.Deadline, 3);
    } catch (const std::runtime_error& e) {
        failed = true;
        EXPECT_NE(std::string(e.what()).find("has not shown the window in"), std::string::npos) << e.what();
    }
    EXPECT_EQ(failed, c.Fails);
    EXPECT_EQ(manager.shows, 1);
    EXPECT_EQ(manager.asked, c.Asked);
    EXPECT_EQ(manager.broken, c.Fails ? 1 : 0);
    EXPECT_FALSE(manager.calledOnTheShowingThread) << "the show is waiting there";
}

// An answered show is never asked again, however long its deadline: the
// deadline binds only a show that waits.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowShowing,
    ::testing::Values(ShowCase{"ShownAtOnce", 0, true, testsupport::WAIT_DEADLINE, 0, false},
                      ShowCase{"FirstRequestLost", 1, true, milliseconds(20), 1, false},
                      ShowCase{"TwoRequestsLost", 2, true, milliseconds(20), 2, false},
                      ShowCase{"EveryRequestLost", 5, true, milliseconds(20), 2, true},
                      ShowCase{"ADriverThatDoesNotWait", 0, false, milliseconds(20), 0, false}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace platform
