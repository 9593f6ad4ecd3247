#pragma once
#include <chrono>
#include <functional>

namespace platform {
class WorkerPool;
}

namespace promo {

// The client's background work on the platform's worker pool. Every task runs
// inside a catch-all that logs: nothing escapes to end the process.
class DrovelTasks {
public:
    static void Run(const char* what, std::function<void()> task);
    static void RunAfter(std::chrono::milliseconds delay, const char* what, std::function<void()> task);
    // Tests: true once no task of the client is queued or running.
    static bool WaitForIdle(std::chrono::milliseconds timeout);
    // The client's threads.
    static platform::WorkerPool& Pool();
};

} // namespace promo
