#pragma once
#include <chrono>
#include <functional>

namespace platform {
class HttpClient;
} // namespace platform

namespace promo {

// The client's background work on its own worker pool. Every task runs
// inside a catch-all that logs: nothing escapes to end the process.
class DrovelTasks {
public:
    static void Run(const char* what, std::function<void()> task);
    static void RunAfter(std::chrono::milliseconds delay, const char* what, std::function<void()> task);
    // Tests: true once no task of the client is queued or running.
    static bool WaitForIdle(std::chrono::milliseconds timeout);
    // The HTTP client that runs on the client's threads.
    static platform::HttpClient& Http();
    // At quit, after the game's save: new tasks are refused, delayed ones
    // dropped, exchanges in flight aborted (later ones end at once), and the
    // client's threads joined once their queue has run out. Main thread.
    static void Shutdown();
    // Shutdown has begun: work that would undo the cache (dropping records
    // whose downloads were aborted) stops instead.
    static bool IsStopping();
    // Tests: the flag alone, the threads left running.
    static void SetStoppingForTesting(bool value);
};

} // namespace promo
