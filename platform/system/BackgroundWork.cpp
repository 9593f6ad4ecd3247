/*
 * Ties a timer and an HTTP client to one worker pool.
 */
#include "platform/system/BackgroundWork.h"

namespace platform {

BackgroundWork& BackgroundWork::Shared()
{
    static BackgroundWork work(4, "shared worker");
    return work;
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
    // The timer goes first, so it no longer posts to the pool once that shuts down.
    timer.Shutdown();
    http.Shutdown();
    pool.Shutdown();
}

} // namespace platform
