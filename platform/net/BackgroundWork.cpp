#include "platform/net/BackgroundWork.h"

namespace platform {

BackgroundWork& BackgroundWork::Shared()
{
    static BackgroundWork work(4, "shared worker");
    return work;
}

// The shared pool and timer are the shared work's, defined here so that
// system/ needs nothing of net/.
WorkerPool& WorkerPool::Shared()
{
    return BackgroundWork::Shared().Pool();
}

DelayedTasks& DelayedTasks::Shared()
{
    return BackgroundWork::Shared().Timer();
}

BackgroundWork::BackgroundWork(size_t threadCount, std::string name)
    : pool(threadCount, std::move(name)), timer(pool), http(pool)
{
}

BackgroundWork::~BackgroundWork()
{
    Shutdown();
}

void BackgroundWork::Shutdown()
{
    timer.Shutdown();
    http.Shutdown();
    pool.Shutdown();
}

} // namespace platform
