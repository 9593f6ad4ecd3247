#include "framework/services/SessionCounter.h"

#include <vector>

#include "framework/services/AppSettingsManager.h"

namespace framework::services {
namespace {

std::vector<SessionCounter::OnNewSessionDelegate>& Callbacks()
{
    static std::vector<SessionCounter::OnNewSessionDelegate> callbacks;
    return callbacks;
}

} // namespace

void SessionCounter::RegisterNewSessionCallback(OnNewSessionDelegate callback)
{
    Callbacks().push_back(std::move(callback));
}

void SessionCounter::CheckForNewSession()
{
    CheckForNewSession(std::chrono::time_point_cast<SettingsTicks>(std::chrono::system_clock::now()));
}

void SessionCounter::CheckForNewSession(SettingsDateTime now)
{
    AppSettings* settings = AppSettingsManager::AppSettings();
    if (settings == nullptr) {
        return;
    }
    // A count with no start time, or a start in the future (the clock was set
    // back), cannot be measured from: both begin a new session.
    if (settings->SessionCounterNumSessions != 0 && settings->SessionCounterLastSessionStart &&
        now >= *settings->SessionCounterLastSessionStart) {
        const auto elapsed = now - *settings->SessionCounterLastSessionStart;
        if (elapsed <= std::chrono::hours(MinTimeBetweenSessionsInHours)) {
            return;
        }
    }
    settings->SessionCounterNumSessions += 1;
    settings->SessionCounterLastSessionStart = now;
    AppSettingsManager::SaveSettings();
    const int32_t count = settings->SessionCounterNumSessions;
    // A copy, so a callback may register another one.
    const std::vector<OnNewSessionDelegate> callbacks = Callbacks();
    for (const auto& callback : callbacks) {
        if (callback) {
            callback(count);
        }
    }
}

void SessionCounter::ClearCallbacksForTesting()
{
    Callbacks().clear();
}

} // namespace framework::services
