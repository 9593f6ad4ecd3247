#pragma once
#include <cstddef>
#include <string>

#include "platform/system/DelayedTasks.h"
#include "platform/net/HttpClient.h"
#include "platform/system/WorkerPool.h"

namespace platform {

// A worker pool with its timer and HTTP client, ended in one order: the timer
// drops what has not started, the exchanges in flight are aborted (later ones
// end at once), the pool refuses new tasks, runs out its queue and joins its
// threads. Only then do the objects go, so no task outlives what it uses.
class BackgroundWork {
public:
    // The platform's shared pool, timer and client (WorkerPool::Shared and the like).
    static BackgroundWork& Shared();

    BackgroundWork(size_t threadCount, std::string name);
    // Shutdown.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    WorkerPool& Pool() { return pool; }
    DelayedTasks& Timer() { return timer; }
    HttpClient& Http() { return http; }

    // The order above. Idempotent; not from a task of this pool.
    void Shutdown();

private:
    WorkerPool pool;
    DelayedTasks timer;
    HttpClient http;
};

} // namespace platform
