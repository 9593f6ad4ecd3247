/*
 * Holds a mutex-guarded queue of jobs that RunAsync appends to and Drain runs in batches, with no
 * lock held while a job runs.
 */
#include "platform/host/UiDispatcher.h"

#include <exception>
#include <iostream>

namespace platform {

UiDispatcher& UiDispatcher::Main()
{
    static UiDispatcher instance;
    return instance;
}

void UiDispatcher::RunAsync(std::function<void()> job)
{
    if (!job)
        return;
    std::lock_guard lock(mutex);
    jobs.push_back(std::move(job));
}

void UiDispatcher::Drain()
{
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex);
        // Taking the whole queue at once lets a job call RunAsync without deadlock.
        batch.swap(jobs);
    }
    for (auto& job : batch) {
        try {
            job();
        } catch (const std::exception& e) {
            std::cerr << "UI job failed: " << e.what() << '\n';
        } catch (...) {
            std::cerr << "UI job failed with an unknown exception\n";
        }
    }
}

size_t UiDispatcher::PendingCount() const
{
    std::lock_guard lock(mutex);
    return jobs.size();
}

void UiDispatcher::Clear()
{
    // Declared before the lock, so the dropped jobs are destroyed after the mutex is released.
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(mutex);
    dropped.swap(jobs);
}

} // namespace platform
