/*
 * Holds the screens' changeable shared values and puts two jobs on the UI dispatcher: refreshing
 * the display scale and opening the review page.
 */
#include "game/ui/ScreenConstants.h"

#include "BuildConfig.h"
#include "platform/host/DisplayInfo.h"
#include "platform/net/Launcher.h"
#include "platform/system/Log.h"
#include "platform/host/UiDispatcher.h"

#include <string>

namespace game::ui {

std::string ScreenConstants::ReviewAddress = config::REVIEW_ADDRESS;
std::string ScreenConstants::ReviewHandler = "xdg-open";
std::atomic<float> ScreenConstants::dpi{1.0f};

void ScreenConstants::UpdateDPI_UIThread()
{
    UpdateDPI_UIThread(platform::LogicalDpi());
}

void ScreenConstants::UpdateDPI_UIThread(float logicalDpi)
{
    // A display that reports nothing sensible keeps the last good scale.
    if (!(logicalDpi > 0))
        return;
    // 96 DPI is scale 1, so 144 gives 1.5. The guard above also stops NaN, which fails every
    // comparison.
    dpi = logicalDpi / 96.0f;
}

void ScreenConstants::QueueDpiUpdate()
{
    platform::UiDispatcher::Main().RunAsync([] { UpdateDPI_UIThread(); });
}

void ScreenConstants::QueueReviewLaunch(std::function<void(bool launched)> done)
{
    platform::UiDispatcher::Main().RunAsync([done = std::move(done)] {
        bool launched = false;
        // Checked when the job runs, not when it is queued. Without a page, done still runs and
        // receives false.
        if (ReviewOffered()) {
            const auto result = platform::Launcher(ReviewHandler).LaunchUri(ReviewAddress);
            launched = result.Launched;
            if (!launched)
                platform::Log::Write("Review page not opened: " + result.Error);
        }
        if (done)
            done(launched);
    });
}

} // namespace game::ui
