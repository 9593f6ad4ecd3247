/*
 * Keeps the process-wide set of functions through which ad controls post work, fetch data, open
 * addresses and read the clock. Default wires them to the platform services and DrovelLib,
 * SetCurrent installs another set after filling its gaps from Default, and Current hands out a
 * copy. One mutex guards the stored set; a copy taken earlier keeps its functions after a later
 * SetCurrent.
 */
#include "promo/ads/AdControlEnvironment.h"

#include <mutex>

#include "platform/system/DelayedTasks.h"
#include "platform/net/HttpClient.h"
#include "platform/images/ImageDecode.h"
#include "platform/net/Launcher.h"
#include "platform/system/Log.h"
#include "platform/host/UiDispatcher.h"
#include "platform/system/WallClock.h"
#include "platform/system/WorkerPool.h"
#include "promo/DrovelLib.h"

namespace promo::ads {

namespace {

std::mutex environmentLock;
// The caller must hold environmentLock for as long as it uses the reference. The first use fills
// the slot with the defaults.
AdControlEnvironment& EnvironmentSlot()
{
    static AdControlEnvironment environment = AdControlEnvironment::Default();
    return environment;
}

} // namespace

AdControlEnvironment AdControlEnvironment::Default()
{
    AdControlEnvironment e;
    e.PostToUi = [](std::function<void()> job) { platform::UiDispatcher::Main().RunAsync(std::move(job)); };
    e.RunOnWorker = [](std::function<void()> job) { platform::WorkerPool::Shared().Post(std::move(job)); };
    e.RunAfter = [](std::chrono::milliseconds delay, std::function<void()> job) {
        platform::DelayedTasks::Shared().RunAfter(delay, std::move(job));
    };
    e.LaunchUri = [](const std::string& uri) { platform::Launcher().LaunchUri(uri); };
    e.Ping = [](const std::string& url) {
        platform::HttpRequest request;
        request.Url = url;
        // The answer is thrown away, so a small limit is enough to bound the download.
        request.MaxResponseBytes = 64 * 1024;
        platform::HttpClient::Shared().SendAsync(std::move(request), [](const platform::HttpResponse&) {});
    };
    // Send waits for the whole answer, so a call on the UI thread would freeze it for the length
    // of the download.
    e.FetchImage = [](const std::string& url) -> std::optional<std::vector<uint8_t>> {
        platform::HttpRequest request;
        request.Url = url;
        // Taken from the decoder's constant, so the download limit follows the decoder's when that
        // changes.
        request.MaxResponseBytes = platform::DecodedImage::MAX_BYTES;
        platform::HttpResponse response = platform::HttpClient::Shared().Send(request);
        if (!response.Ok) {
            platform::Log::Write("banner control: image download failed: " + response.Error);
            return std::nullopt;
        }
        return std::vector<uint8_t>(response.Body.begin(), response.Body.end());
    };
    e.RequestAd = [](promo::AdReceiver receiver, promo::DrovelAdType type) {
        DrovelLib::RequestAd(std::move(receiver), type);
    };
    e.Now = [] { return platform::WallClock::Now(); };
    return e;
}

void AdControlEnvironment::SetCurrent(AdControlEnvironment environment)
{
    const auto defaults = AdControlEnvironment::Default();
    // Generic because the members are std::function types with different signatures; an empty one
    // tests as false.
    auto fill = [](auto& member, const auto& fallback) {
        if (!member)
            member = fallback;
    };
    fill(environment.PostToUi, defaults.PostToUi);
    fill(environment.RunOnWorker, defaults.RunOnWorker);
    fill(environment.RunAfter, defaults.RunAfter);
    fill(environment.LaunchUri, defaults.LaunchUri);
    fill(environment.Ping, defaults.Ping);
    fill(environment.FetchImage, defaults.FetchImage);
    fill(environment.RequestAd, defaults.RequestAd);
    fill(environment.Now, defaults.Now);
    // Locked only for the exchange; the defaults are built and the gaps filled beforehand.
    std::lock_guard guard(environmentLock);
    EnvironmentSlot() = std::move(environment);
}

AdControlEnvironment AdControlEnvironment::Current()
{
    // Returning a copy lets callers run the functions with the lock released, so a function that
    // calls Current or SetCurrent itself does not block.
    std::lock_guard guard(environmentLock);
    return EnvironmentSlot();
}

} // namespace promo::ads
