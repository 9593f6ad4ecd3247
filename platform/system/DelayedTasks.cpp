/*
 * Keeps tasks in a map sorted by due time, from which one timer thread moves each to the worker
 * pool when its moment comes. RunAfter and Shutdown change the map under mutex and then wake the
 * thread, which looks at the earliest entry afresh.
 */
#include "platform/system/DelayedTasks.h"

#include "platform/system/WorkerPool.h"

namespace platform {

DelayedTasks::DelayedTasks(WorkerPool& pool) : pool(pool), thread([this] { Run(); }) {}

DelayedTasks::~DelayedTasks()
{
    Shutdown();
}

void DelayedTasks::Shutdown()
{
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex);
        stopping = true;
        dropped.swap(due);
    }
    wake.notify_all();
    // Of two callers shutting down at once, the second waits here and then finds nothing left to
    // join.
    std::lock_guard join(joinMutex);
    if (thread.joinable())
        thread.join();
    // The dropped tasks' captures go here, outside the lock.
}

void DelayedTasks::RunAfter(std::chrono::milliseconds delay, std::function<void()> task)
{
    if (!task)
        return;
    {
        std::lock_guard lock(mutex);
        if (stopping)
            return;
        due.emplace(std::chrono::steady_clock::now() + std::max(delay, std::chrono::milliseconds(0)),
                    std::move(task));
    }
    wake.notify_all();
}

size_t DelayedTasks::PendingCount() const
{
    std::lock_guard lock(mutex);
    return due.size();
}

void DelayedTasks::Run()
{
    std::unique_lock lock(mutex);
    while (!stopping) {
        if (due.empty()) {
            wake.wait(lock);
            continue;
        }
        auto first = due.begin();
        if (first->first > std::chrono::steady_clock::now()) {
            // An earlier task or Shutdown can end this wait early, so the loop checks everything
            // again.
            wake.wait_until(lock, first->first);
            continue;
        }
        std::function<void()> task = std::move(first->second);
        due.erase(first);
        lock.unlock();
        pool.Post(std::move(task));
        lock.lock();
    }
}

} // namespace platform
