#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// A few threads for network and file work. Tasks run in the order they were
// posted (several at once). A task that throws is logged and the pool goes on:
// an exception escaping a thread would end the process.
class WorkerPool {
public:
    // The pool the platform's services share; its threads are joined at exit.
    static WorkerPool& Shared();
    // Called (after the log line) with the failure of any pool's task; the
    // crash catcher installs it. Empty: the failure is only logged.
    static void SetTaskFailureHandler(std::function<void(std::exception_ptr)> handler);

    explicit WorkerPool(size_t threadCount = 4, std::string name = "worker");
    // Shutdown.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Any thread. Returns false (and drops the task) once the pool is stopping.
    bool Post(std::function<void()> task);
    // Blocks until nothing is queued or running. Not from a task of this pool.
    void WaitIdle();
    size_t ThreadCount() const { return threads.size(); }
    // Refuses new tasks, runs the tasks still queued, then joins the threads.
    // Any thread but the pool's own; a second call waits for the first.
    void Shutdown();
    // Shutdown has begun: Post refuses new tasks.
    bool IsStopping();

private:
    void Run();

    std::string name;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> tasks;
    size_t running = 0;
    bool stopping = false;
    std::mutex joinMutex; // one caller joins, later ones wait for it
    std::vector<std::thread> threads;
};

} // namespace platform
