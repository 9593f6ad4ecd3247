#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "promo/AdData.h"

namespace promo::ads {

// Where a control runs its work. The defaults are the main UI queue, the
// shared worker pool, the shared delayed tasks and the platform launcher;
// tests put their own in place.
struct AdControlEnvironment {
    std::function<void(std::function<void()>)> PostToUi;
    std::function<void(std::function<void()>)> RunOnWorker;
    std::function<void(std::chrono::milliseconds, std::function<void()>)> RunAfter;
    // Opens a checked https/http address (the platform launcher by default).
    std::function<void(const std::string&)> LaunchUri;
    // Fire-and-forget GET without the service's headers (the click ping).
    std::function<void(const std::string&)> Ping;
    // Fetches image bytes (worker thread); none on any failure.
    std::function<std::optional<std::vector<uint8_t>>(const std::string&)> FetchImage;
    // The request to the service; DrovelLib::RequestAd by default.
    std::function<void(promo::AdReceiver, promo::DrovelAdType)> RequestAd;
    // The wall clock of the Korvane spacing and the cycle detector.
    std::function<std::chrono::system_clock::time_point()> Now;

    static AdControlEnvironment Default();
    // The environment every control uses now; any thread.
    static AdControlEnvironment Current();
    // Members left empty take the default.
    static void SetCurrent(AdControlEnvironment environment);
};

} // namespace promo::ads
