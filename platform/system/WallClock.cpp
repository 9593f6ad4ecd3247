/*
 * Reads the system clock, or a replacement function when one is set, with one mutex guarding both
 * the reading and the replacing.
 */
#include "platform/system/WallClock.h"

#include <mutex>

namespace platform {
namespace {

std::mutex& ClockLock()
{
    static std::mutex& lock = *new std::mutex; // outlives worker threads at exit
    return lock;
}

std::function<WallClock::TimePoint()>& Override()
{
    static auto& now = *new std::function<WallClock::TimePoint()>;
    return now;
}

} // namespace

WallClock::TimePoint WallClock::Now()
{
    // Held while the replacement runs, so that function must not call back into WallClock: the
    // mutex is not recursive.
    std::lock_guard guard(ClockLock());
    return Override() ? Override()() : std::chrono::system_clock::now();
}

long long WallClock::UnixSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(Now().time_since_epoch()).count();
}

void WallClock::SetForTesting(std::function<TimePoint()> now)
{
    std::lock_guard guard(ClockLock());
    Override() = std::move(now);
}

} // namespace platform
