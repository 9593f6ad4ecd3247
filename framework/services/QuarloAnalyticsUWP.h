#pragma once
#include "framework/services/QuarloAnalytics.h"

namespace framework::services {

// The desktop back end: there is no analytics service, so every call is accepted
// and dropped; nothing reports it ready, so messages wait in the queue.
class QuarloAnalyticsUWP : public QuarloAnalytics {
public:
    // Sets the sampling switch; the tracking ids have no use here.
    static void Initialize(const std::string& releaseBuildTrackingId,
                           const std::string& debugAndStackingBuildTrackingId, int32_t samplingPercent);

    void LogEventScreenView(const std::string&) override {}
    void LogEvent(const std::string&) override {}
    void LogEvent(const std::string&, const std::string&) override {}
    void LogEvent(const std::string&, const std::string&, const std::string&) override {}
    void LogEvent(const std::string&, int32_t) override {}
    void LogEvent(const std::string&, const std::string&, int32_t) override {}
    void LogEvent(const std::string&, const std::string&, const std::string&, int32_t) override {}
    void FlushAsync() override {}
};

} // namespace framework::services
