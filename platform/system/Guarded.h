#pragma once
#include <exception>
#include <string>
#include <utility>

#include "platform/system/Log.h"

namespace platform {

// Runs a job whose failure must not end the process (a worker task, a queued
// UI job, a callback from a library) and writes what it threw to the log as
// "<area>: <what> failed: <reason>", the reason cut and escaped (it may
// quote outside text). Returns fallback when the job threw.
template <class R, class F> R Guarded(const char* area, const char* what, F&& job, R fallback)
{
    try {
        return std::forward<F>(job)();
    } catch (const std::exception& e) {
        Log::Write(std::string(area) + ": " + what + " failed: " + LoggableText(e.what()));
    } catch (...) {
        Log::Write(std::string(area) + ": " + what + " failed");
    }
    return fallback;
}

// The same for a job that returns nothing.
template <class F> void Guarded(const char* area, const char* what, F&& job)
{
    Guarded<int>(
        area, what,
        [&] {
            std::forward<F>(job)();
            return 0;
        },
        0);
}

} // namespace platform
