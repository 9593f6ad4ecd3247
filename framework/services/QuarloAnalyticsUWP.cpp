/*
 * Start-up is a single step, handing the sampling percentage on; no instance is created here.
 */
#include "framework/services/QuarloAnalyticsUWP.h"

namespace framework::services {

void QuarloAnalyticsUWP::Initialize(const std::string&, const std::string&, int32_t samplingPercent)
{
    SetAnalyticsEnabledBasedOnPercent(samplingPercent);
}

} // namespace framework::services
