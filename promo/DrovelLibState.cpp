/*
 * Owns the pointer to the client's one State and creates that state on first use, together with
 * the hooks through which the framework's loggers read the client. The session start queues the
 * three callback helpers with Enqueue; each looks up its data and the game's handler when it runs,
 * not when it is queued.
 */
#include "promo/DrovelLibState.h"

#include "framework/services/DrovelQuarloEventLogger.h"
#include "framework/services/ExceptionCatcherUWP.h"
#include "framework/services/QuarloEventLogger.h"
#include "framework/services/QuarloMetricsLogger.h"
#include "promo/DrovelException.h"
#include "promo/DrovelFileLogger.h"

namespace promo::detail {
namespace {

constexpr const char* TAG = "drovel_core";

std::atomic<State*> current{nullptr};

// What the framework's loggers and crash reporting read of the client.
void InstallFrameworkHooks()
{
    using namespace framework::services;
    DrovelQuarloEventLogger::SetRequestHeaders = [](QuarloEventLogger::Headers& headers) {
        DrovelLib::SetRequestHeaders(headers, QuarloEventLogger::LogServletAddress);
    };
    QuarloEventLogger::DeviceAndSessionInfoSource = [] {
        return std::optional<std::string>(DrovelLib::GetDeviceAndSessionInfoForCrashReport());
    };
    // The hooks ask DrovelLib each time they run, so after ReplaceState this one reports the new
    // state's id without being installed again. UNKNOWN_SESSION and INVALID_SESSION are passed on
    // as they are.
    QuarloMetricsLogger::SessionIdSource = [] { return std::optional<int64_t>(DrovelLib::GetSessionId()); };
    QuarloMetricsLogger::UserIdSource = [] {
        return std::optional<std::string>(DrovelLib::GetUserID_ValidOnlyAfterSessionStart());
    };
    ExceptionCatcherUWP::EnableLoggingExceptionsToServer = [](const std::string& appName, bool enable) {
        DrovelLib::EnableLoggingExceptionsToServer(appName, enable);
    };
    ExceptionReporter::SetSender([](const std::string& tag, const std::string& text) {
        DrovelQuarloEventLogger::LogBlocking(tag, text);
    });
}

} // namespace

State& S()
{
    State* s = current.load();
    if (s == nullptr) {
        static std::once_flag once;
        std::call_once(once, [] {
            InstallFrameworkHooks();
            State* expected = nullptr;
            auto* fresh = new State(DrovelLib::DefaultOptions());
            // Publishes only over a null pointer; otherwise the state already in place is kept and
            // the fresh one deleted.
            if (!current.compare_exchange_strong(expected, fresh))
                delete fresh;
        });
        s = current.load();
    }
    return *s;
}

State* ReplaceState(State* fresh)
{
    // Without this call a first use through ReplaceState would leave the hooks uninstalled,
    // because S() skips its setup once the pointer is set. The old state is returned undeleted,
    // and references obtained from S() earlier still point to it.
    S();
    return current.exchange(fresh);
}

void Log(const std::string& message)
{
    DrovelFileLogger::LogToConsoleAndFileAsync(TAG, message, true);
}

int NextNonce()
{
    State& s = S();
    std::lock_guard guard(s.randLock);
    return static_cast<int>(std::uniform_int_distribution<int>(0, 999999)(s.rand));
}

void Enqueue(std::initializer_list<std::function<void()>> actions)
{
    State& s = S();
    // One hold of the lock covers the whole list, so no other thread's action lands between its
    // members.
    std::lock_guard guard(s.queueLock);
    for (const auto& a : actions)
        s.gameThreadCallbacks.push_back(a);
}

void CallbackHelper_OnSessionStarted()
{
    // The handler is copied under configLock and called after its release, so it may call
    // DrovelLib operations that take that lock again.
    auto cb = Locked(S().onNewSessionStarted);
    if (cb)
        cb();
}

void CallbackHelper_OnAdMediationLoaded()
{
    std::shared_ptr<const Mediation::AdMediationConfig> config = S().commonCache.AdMediationConfig();
    // The handler gets an empty configuration rather than null when the cache has none.
    if (!config)
        config = std::make_shared<Mediation::AdMediationConfig>();
    auto cb = Locked(S().onAdMediationLoaded);
    if (cb)
        cb(config);
}

void CallbackHelper_OnAbTestDataLoaded()
{
    auto data = S().commonCache.AbTestData();
    auto cb = Locked(S().onAbTestDataLoaded);
    if (cb)
        cb(data);
}

} // namespace promo::detail
