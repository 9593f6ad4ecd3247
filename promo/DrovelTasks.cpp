#include "promo/DrovelTasks.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/net/BackgroundWork.h"
#include "platform/system/Guarded.h"

namespace promo {
namespace {

std::atomic<bool> stopping{false};

// Made on first use and ended by its own destructor or by Shutdown, pool,
// timer and client together in their order.
platform::BackgroundWork& Work()
{
    // The client's own threads: held network answers must not starve the
    // platform's shared pool, nor the platform's work the client's.
    static platform::BackgroundWork work(4, "promotion client");
    return work;
}

struct Outstanding {
    std::mutex lock;
    std::condition_variable idle;
    int count = 0;
};

Outstanding& Counter()
{
    static Outstanding& counter = *new Outstanding; // outlives the workers at exit
    return counter;
}

// Counted from the task's making to the end of its wrapper, run or dropped
// (a refused post, a delayed task dropped at quit).
struct Ticket {
    Ticket()
    {
        std::lock_guard guard(Counter().lock);
        ++Counter().count;
    }
    ~Ticket()
    {
        Outstanding& c = Counter();
        std::lock_guard guard(c.lock);
        if (--c.count == 0)
            c.idle.notify_all();
    }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
};

std::function<void()> Tracked(const char* what, std::function<void()> task)
{
    return [what, task = std::move(task), ticket = std::make_shared<Ticket>()] {
        platform::Guarded("promotion client", what, task);
    };
}

} // namespace

platform::HttpClient& DrovelTasks::Http()
{
    return Work().Http();
}

void DrovelTasks::Shutdown()
{
    stopping = true;
    Work().Shutdown();
}

bool DrovelTasks::IsStopping()
{
    return stopping;
}

void DrovelTasks::SetStoppingForTesting(bool value)
{
    stopping = value;
}

void DrovelTasks::Run(const char* what, std::function<void()> task)
{
    Work().Pool().Post(Tracked(what, std::move(task)));
}

void DrovelTasks::RunAfter(std::chrono::milliseconds delay, const char* what, std::function<void()> task)
{
    Work().Timer().RunAfter(delay, Tracked(what, std::move(task)));
}

bool DrovelTasks::WaitForIdle(std::chrono::milliseconds timeout)
{
    Outstanding& c = Counter();
    std::unique_lock guard(c.lock);
    return c.idle.wait_for(guard, timeout, [&] { return c.count == 0; });
}

} // namespace promo
