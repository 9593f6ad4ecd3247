#pragma once
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

// Jobs for the main thread, run after the current frame's draw in the order
// they were queued. A job queued while the queue drains runs at the next drain.
class UiDispatcher {
public:
    static UiDispatcher& Main();

    UiDispatcher() = default;
    UiDispatcher(const UiDispatcher&) = delete;
    UiDispatcher& operator=(const UiDispatcher&) = delete;

    // Any thread.
    void RunAsync(std::function<void()> job);
    // Main thread. A throwing job is logged to stderr and the queue goes on.
    void Drain();
    size_t PendingCount() const;
    // Drops queued jobs (a host shutting down, tests).
    void Clear();

private:
    mutable std::mutex mutex;
    std::deque<std::function<void()>> jobs;
};

} // namespace platform
