#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/WindowShowing.h"
#include "support/TestSupport.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

// A window manager that loses the first `lost` map requests. A waiting Show
// waits, as SDL's does for the MapNotify, until a request is answered or the
// wait is broken off; a driver's Show that does not wait takes its time, long
// past the deadline, and only a request made again (which it must not get)
// cuts it short. With its own clock, a deadline passes exactly while every
// request so far is lost, and never once one is answered, however slowly the
// showing thread then returns.
class ForgetfulManager {
public:
    explicit ForgetfulManager(int lost) : lost(lost) {}

    ShowSteps Steps(bool waits, milliseconds deadline, bool ownClock)
    {
        ShowSteps steps;
        steps.Show = [this, waits, deadline] {
            std::unique_lock lock(mutex);
            ++shows;
            ++requests;
            // A watch that looked before the show began waits for this.
            woken.notify_all();
            if (!waits) {
                woken.wait_for(lock, deadline * 10, [this] { return asked > 0 || abandoned; });
                return;
            }
            woken.wait(lock, [this] { return requests > lost || broken > 0 || abandoned; });
        };
        steps.AskAgain = [this] {
            Wake([this] {
                ++asked;
                ++requests;
            });
        };
        if (waits)
            steps.BreakWait = [this] { Wake([this] { ++broken; }); };
        if (ownClock) {
            steps.WaitDeadline = [this] {
                std::unique_lock lock(mutex);
                woken.wait(lock, [this] { return stopped || (shows > 0 && requests <= lost) || abandoned; });
                return !stopped && !abandoned;
            };
            steps.StopWaiting = [this] {
                {
                    std::lock_guard lock(mutex);
                    stopped = true;
                }
                woken.notify_all();
            };
        }
        return steps;
    }

    // The test's own way out of a show that nothing else ends.
    void Abandon()
    {
        Wake([this] { abandoned = true; });
    }

    int lost;
    int shows = 0, requests = 0, asked = 0, broken = 0;
    bool abandoned = false;
    bool stopped = false;
    bool calledOnTheShowingThread = false;
    std::thread::id showing; // set before the show starts its watch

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
};

struct ShowCase {
    const char* Name;
    int Lost;   // map requests the manager loses
    bool Waits; // the video driver's show waits for the manager (X11)
    milliseconds Deadline;
    bool ManagersClock; // the deadlines pass on the manager's clock, not the real one
    int Asked;          // requests made again
    bool Broken;        // the wait broken off, the game going on with its window unmapped
};

void PrintTo(const ShowCase& c, std::ostream* os)
{
    *os << c.Name;
}

class WindowShowing : public ::testing::TestWithParam<ShowCase> {};

TEST_P(WindowShowing, AsksAgainAfterEachDeadlineThenGoesOn)
{
    const ShowCase& c = GetParam();
    ForgetfulManager manager(c.Lost);
    const ShowSteps steps = manager.Steps(c.Waits, c.Deadline, c.ManagersClock);
    // On a thread of its own, so that a show that never returns fails the test
    // rather than hanging it.
    auto shown = std::async(std::launch::async, [&] {
        manager.showing = std::this_thread::get_id();
        return ShowWithRetries(steps, c.Deadline, 3);
    });
    if (shown.wait_for(testsupport::WAIT_DEADLINE) != std::future_status::ready) {
        manager.Abandon();
        shown.wait();
        FAIL() << "the show did not return";
    }
    EXPECT_EQ(shown.get(), !c.Broken);
    EXPECT_EQ(manager.shows, 1);
    EXPECT_EQ(manager.asked, c.Asked);
    EXPECT_EQ(manager.broken, c.Broken ? 1 : 0);
    EXPECT_FALSE(manager.calledOnTheShowingThread) << "the show is waiting there";
}

// An answered show is never asked again, however long its deadline: the
// deadline binds only a show that waits. A show answered after a request made
// again races the next deadline on the real clock, so those rows run on the
// manager's; where nothing answers, the real clock decides nothing a slow
// thread could change.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowShowing,
    ::testing::Values(ShowCase{"ShownAtOnce", 0, true, testsupport::WAIT_DEADLINE, false, 0, false},
                      ShowCase{"FirstRequestLost", 1, true, milliseconds(20), true, 1, false},
                      ShowCase{"TwoRequestsLost", 2, true, milliseconds(20), true, 2, false},
                      ShowCase{"EveryRequestLost", 5, true, milliseconds(20), true, 2, true},
                      ShowCase{"EveryRequestLostOnTheRealClock", 5, true, milliseconds(20), false, 2, true},
                      ShowCase{"ADriverThatDoesNotWait", 1, false, milliseconds(20), false, 0, false}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace platform
