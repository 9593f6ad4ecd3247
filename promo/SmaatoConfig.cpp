/*
 * Supplies the address, device fields, session hash and browser user agent that a Smaato request
 * needs, from one process-wide cache behind a mutex. The device getters run
 * RefreshCachedDeviceData first and then copy their field under the lock, so a caller needs no
 * setup call. The user agent comes by another path: a cached text is handed over at once,
 * otherwise a hidden web view loads a tiny page, its script runs, and StoreUserAgentAnswer keeps a
 * good result for later calls. Callbacks run after the lock is released.
 */
#include "promo/SmaatoConfig.h"

#include <chrono>
#include <memory>
#include <mutex>

#include "AdSourceConfig.h"
#include "platform/system/Crypto.h"
#include "platform/controls/WebView.h"

namespace promo {

namespace {

// The lock guards the other members. realUserAgent is optional so that "not asked yet" differs
// from an empty answer, which counts as cached.
struct Cache {
    std::mutex lock;
    std::optional<std::string> baseOverride;
    std::optional<platform::DeviceInformation> deviceOverride;
    bool refreshedCache = false;
    std::string deviceId, manufacturer, name, friendlyName, operatingSystem, session;
    std::optional<std::string> realUserAgent;
};

// Built on first use, so it is ready even for a caller that runs during static initialisation.
Cache& State()
{
    static Cache cache;
    return cache;
}

constexpr const char* USER_AGENT_PAGE =
    "<html><head><script>function GetUserAgent() { return navigator.userAgent; }</script></head>"
    "<body></body></html>";

std::string Now()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

} // namespace

std::string SmaatoConfig::BASE_REQUEST_URL()
{
    auto& s = State();
    std::lock_guard guard(s.lock);
    // An override wins even when it is empty, which lets a test act out the case of no server. An
    // empty base gives an empty result and not the bare path, so callers can test for it.
    std::string base = s.baseOverride ? *s.baseOverride : std::string(config::SMAATO_BASE);
    return base.empty() ? std::string() : base + REQUEST_PATH;
}

void SmaatoConfig::RefreshCachedDeviceData()
{
    auto& s = State();
    std::lock_guard guard(s.lock);
    // Tested under the lock: two threads arriving together compute one session hash, and both then
    // read the same one.
    if (s.refreshedCache)
        return;
    platform::DeviceInformation device = s.deviceOverride ? *s.deviceOverride : platform::DeviceInformation::Current();
    s.manufacturer = device.SystemManufacturer;
    s.name = device.SystemProductName;
    s.friendlyName = device.FriendlyName;
    s.operatingSystem = device.OperatingSystem;
    s.deviceId = device.Id;
    // The time makes the hash differ from run to run; the id ties it to the device.
    s.session = platform::Crypto::Base64Encode(platform::Crypto::Sha256(Now() + s.deviceId));
    s.refreshedCache = true;
}

// The refresh locks and unlocks the mutex itself. The guard has to come after that call, because
// std::mutex is not recursive and a thread holding it would block on itself.
#define VELMORA_SMAATO_FIELD(Name, field)                                                                    \
    std::string SmaatoConfig::Name()                                                                          \
    {                                                                                                         \
        RefreshCachedDeviceData();                                                                            \
        std::lock_guard guard(State().lock);                                                                  \
        return State().field;                                                                                 \
    }
VELMORA_SMAATO_FIELD(DeviceID, deviceId)
VELMORA_SMAATO_FIELD(DeviceManufacturer, manufacturer)
VELMORA_SMAATO_FIELD(DeviceName, name)
VELMORA_SMAATO_FIELD(DeviceFriendlyName, friendlyName)
VELMORA_SMAATO_FIELD(OperatingSystem, operatingSystem)
VELMORA_SMAATO_FIELD(Session, session)
#undef VELMORA_SMAATO_FIELD

void SmaatoConfig::GetUserAgent(UserAgentDone done)
{
    std::optional<std::string> cached;
    {
        std::lock_guard guard(State().lock);
        cached = State().realUserAgent;
    }
    if (cached) {
        done(cached, {});
        return;
    }
    // A view that is never placed on screen; the handlers keep it alive until
    // the script has answered.
    auto view = std::make_shared<platform::WebView>();
    // The handler needs its own subscription id, which is known only once Subscribe has returned.
    // The shared integer is captured first and filled in afterwards.
    auto subscription = std::make_shared<int>(0);
    *subscription = view->NavigationCompleted.Subscribe([view, subscription, done](bool) {
        view->NavigationCompleted.Unsubscribe(*subscription);
        view->InvokeScriptAsync("GetUserAgent", {}, [view, done](const platform::WebView::ScriptResult& r) {
            StoreUserAgentAnswer(r.Ok, r.Value, r.Error, done);
        });
    });
    // Started after the subscription is in place, so that the completion cannot be missed.
    view->NavigateToString(USER_AGENT_PAGE);
}

void SmaatoConfig::StoreUserAgentAnswer(bool ok, const std::string& value, const std::string& error,
                                        const UserAgentDone& done)
{
    // Nothing is stored on failure, so the next GetUserAgent call tries again with a new view. An
    // empty error gets a general text, so the callback has a reason to show.
    if (!ok) {
        done(std::nullopt, error.empty() ? "the user agent script failed" : error);
        return;
    }
    {
        std::lock_guard guard(State().lock);
        State().realUserAgent = value;
    }
    done(value, {});
}

void SmaatoConfig::SetBaseForTesting(const std::string& base)
{
    std::lock_guard guard(State().lock);
    State().baseOverride = base;
}

void SmaatoConfig::SetDeviceForTesting(const platform::DeviceInformation& device)
{
    std::lock_guard guard(State().lock);
    State().deviceOverride = device;
    // Makes the next getter read the device again and compute a new session hash; the cached user
    // agent stays.
    State().refreshedCache = false;
}

void SmaatoConfig::ResetForTesting()
{
    auto& s = State();
    std::lock_guard guard(s.lock);
    s.baseOverride.reset();
    s.deviceOverride.reset();
    s.refreshedCache = false;
    s.deviceId = s.manufacturer = s.name = s.friendlyName = s.operatingSystem = s.session = {};
    s.realUserAgent.reset();
}

} // namespace promo
