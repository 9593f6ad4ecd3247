#include "game/ui/ScreenConstants.h"

#include "BuildConfig.h"
#include "platform/DisplayInfo.h"
#include "platform/Launcher.h"
#include "platform/UiDispatcher.h"

#include <string>

namespace game::ui {

const char* const ScreenConstants::DROVEL_APP_KEY = config::DROVEL_APP_KEY;
const char* const ScreenConstants::KORVANE_APP_KEY = config::KORVANE_APP_KEY;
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
    dpi = logicalDpi / 96.0f;
}

void ScreenConstants::QueueDpiUpdate()
{
    platform::UiDispatcher::Main().RunAsync([] { UpdateDPI_UIThread(); });
}

void ScreenConstants::QueueReviewLaunch(std::function<void(bool launched)> done)
{
    platform::UiDispatcher::Main().RunAsync([done = std::move(done)] {
        const platform::Launcher::Result result =
            platform::Launcher::OpenStoreLink(std::string(ReviewLinkPrefix()) + config::PACKAGE_FAMILY_NAME);
        if (done)
            done(result.Launched);
    });
}

} // namespace game::ui
