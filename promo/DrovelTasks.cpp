#include "promo/DrovelTasks.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>

#include "platform/DelayedTasks.h"
#include "platform/Log.h"
#include "platform/WorkerPool.h"

namespace promo {
namespace {

platform::DelayedTasks& Timer()
{
    static platform::DelayedTasks timer(DrovelTasks::Pool());
    return timer;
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

void Begin()
{
    std::lock_guard guard(Counter().lock);
    ++Counter().count;
}

void End()
{
    Outstanding& c = Counter();
    std::lock_guard guard(c.lock);
    if (--c.count == 0)
        c.idle.notify_all();
}

std::function<void()> Guarded(const char* what, std::function<void()> task)
{
    return [what, task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& e) {
            platform::Log::Write(std::string("promotion client: ") + what + " failed: " + e.what());
        } catch (...) {
            platform::Log::Write(std::string("promotion client: ") + what + " failed");
        }
        End();
    };
}

} // namespace

// The client's own threads: held network answers must not starve the
// platform's shared pool, nor the platform's work the client's.
platform::WorkerPool& DrovelTasks::Pool()
{
    static platform::WorkerPool pool(4, "promotion client");
    return pool;
}

void DrovelTasks::Run(const char* what, std::function<void()> task)
{
    Begin();
    if (!Pool().Post(Guarded(what, std::move(task))))
        End();
}

void DrovelTasks::RunAfter(std::chrono::milliseconds delay, const char* what, std::function<void()> task)
{
    Begin();
    Timer().RunAfter(delay, Guarded(what, std::move(task)));
}

bool DrovelTasks::WaitForIdle(std::chrono::milliseconds timeout)
{
    Outstanding& c = Counter();
    std::unique_lock guard(c.lock);
    return c.idle.wait_for(guard, timeout, [&] { return c.count == 0; });
}

} // namespace promo
