#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

class WorkerPool;

// Tasks that start after a delay: one timer thread waits for the earliest and
// posts it to a worker pool, so a slow task never holds up the timer.
class DelayedTasks {
public:
    static DelayedTasks& Shared();

    explicit DelayedTasks(WorkerPool& pool);
    // Shutdown.
    ~DelayedTasks();
    DelayedTasks(const DelayedTasks&) = delete;
    DelayedTasks& operator=(const DelayedTasks&) = delete;

    // Any thread. Tasks due at the same moment start in the order they were
    // added. After Shutdown the task is dropped.
    void RunAfter(std::chrono::milliseconds delay, std::function<void()> task);
    // Drops what has not started yet and joins the timer thread. Idempotent.
    void Shutdown();
    size_t PendingCount() const;

private:
    void Run();

    WorkerPool& pool;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> due;
    bool stopping = false;
    std::mutex joinMutex;
    std::thread thread;
};

} // namespace platform
