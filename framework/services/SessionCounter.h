#pragma once
#include <cstdint>
#include <functional>

#include "framework/services/SettingsValue.h"

namespace framework::services {

// Counts the player's sessions in the settings: a new session at the first
// check, and whenever more than six hours have passed since the last counted
// start (or the clock went back before it). Each new session is saved at once
// and announced to the registered callbacks.
class SessionCounter {
public:
    static constexpr int MinTimeBetweenSessionsInHours = 6;
    using OnNewSessionDelegate = std::function<void(int32_t)>;

    static void RegisterNewSessionCallback(OnNewSessionDelegate callback);
    static void CheckForNewSession();
    // The same, at a given time (UTC).
    static void CheckForNewSession(SettingsDateTime now);
    static void ClearCallbacksForTesting();
};

} // namespace framework::services
