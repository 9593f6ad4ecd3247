#include "platform/system/WorkerPool.h"

#include "platform/system/Log.h"
#include "platform/system/SignalStack.h"

#include <exception>

namespace platform {

namespace {
std::mutex failureMutex;
std::function<void(std::exception_ptr)> failureHandler;

void ReportTaskFailure(std::exception_ptr failure)
{
    std::function<void(std::exception_ptr)> handler;
    {
        std::lock_guard lock(failureMutex);
        handler = failureHandler;
    }
    if (!handler)
        return;
    try {
        handler(failure);
    } catch (...) {
        Log::Write("task failure handler failed");
    }
}
} // namespace

void WorkerPool::SetTaskFailureHandler(std::function<void(std::exception_ptr)> handler)
{
    std::lock_guard lock(failureMutex);
    failureHandler = std::move(handler);
}

WorkerPool::WorkerPool(size_t threadCount, std::string name) : name(std::move(name))
{
    if (threadCount == 0)
        threadCount = 1;
    threads.reserve(threadCount);
    for (size_t i = 0; i < threadCount; ++i)
        threads.emplace_back([this] {
            UseAlternateSignalStack(); // so a crash handler still runs after a stack overflow
            Run();
        });
}

WorkerPool::~WorkerPool()
{
    Shutdown();
}

void WorkerPool::Shutdown()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    // Checked before the join lock: a task's call must not wait for a joiner
    // that is waiting for the task's own thread. The threads never change
    // after construction, so they are read without a lock.
    for (const auto& t : threads) {
        if (t.get_id() == std::this_thread::get_id()) {
            Log::Write(name +
                       ": a task asked its own pool to shut down; its threads are left to the destructor");
            return;
        }
    }
    std::lock_guard join(joinMutex);
    for (auto& t : threads)
        if (t.joinable())
            t.join();
}

bool WorkerPool::Post(std::function<void()> task)
{
    if (!task)
        return false;
    {
        std::lock_guard lock(mutex);
        if (stopping)
            return false;
        tasks.push_back(std::move(task));
    }
    wake.notify_one();
    return true;
}

bool WorkerPool::IsStopping()
{
    std::lock_guard lock(mutex);
    return stopping;
}

void WorkerPool::WaitIdle()
{
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return tasks.empty() && running == 0; });
}

void WorkerPool::Run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !tasks.empty(); });
            if (tasks.empty())
                return; // stopping, and the queue is done
            task = std::move(tasks.front());
            tasks.pop_front();
            ++running;
        }
        try {
            task();
        } catch (const std::exception& e) {
            Log::Write(name + " task failed: " + e.what());
            ReportTaskFailure(std::current_exception());
        } catch (...) {
            Log::Write(name + " task failed with an unknown exception");
            ReportTaskFailure(std::current_exception());
        }
        // Destroy the task's captures outside the lock: they may post again.
        task = nullptr;
        {
            std::lock_guard lock(mutex);
            --running;
            if (tasks.empty() && running == 0)
                idle.notify_all();
        }
    }
}

} // namespace platform
