#pragma once
#include <chrono>
#include <functional>

namespace platform {

// The local wall clock, for timers that must survive a sleeping machine (the
// promotion client's session restart). Tests put a manual clock in its place.
class WallClock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    static TimePoint Now();
    // Seconds since 1970-01-01 UTC on the same clock.
    static long long UnixSeconds();
    // None restores the system clock.
    static void SetForTesting(std::function<TimePoint()> now);
};

} // namespace platform
