#pragma once
#include <atomic>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "promo/DrovelCommonCache.h"
#include "promo/DrovelLib.h"

// Inside the promotion service client: the one state behind DrovelLib's
// static operations, shared by its initialisation, session, ad-request and
// diagnostics sources. Not for use outside DrovelLib*.cpp.
namespace promo::detail {

// Watches, in debug mode only, for a game that never pumps Update.
struct DebugMode {
    explicit DebugMode(bool enabled) : IsDebugModeEnabled(enabled) {}
    const bool IsDebugModeEnabled;
    std::mutex lock;
    bool hasUpdateFunctionBeenCalled = false;
};

struct State {
    explicit State(DrovelLib::Options options) : options(std::move(options))
    {
        timeWhenToForceStartNewSession = DrovelLib::GetNextTimeAtWhichToRestartSession();
    }

    const DrovelLib::Options options;

    std::atomic<bool> loadBannerAds{false}, loadCrossPromoAds{false}, loadPopupAds{false};
    std::atomic<bool> portrait{false}, landscape{false};
    std::atomic<bool> wasInitializedUsingHelper{false}, wasInitialized{false};
    std::atomic<bool> wasSetupFunctionCalled{false}, wasActivatedCalled{false};
    std::atomic<bool> isSessionReady{false}, dontDestroyBannerControls{false}, logBannerAdImpressions{false};
    std::atomic<int32_t> refreshTime{DrovelLib::BANNER_AD_REQUEST_DEFAULT_REFRESH_TIME};
    std::atomic<AdDrovelMode> mode{AdDrovelMode::SessionTracking};

    // Configuration and device state, written at initialisation and by the worker.
    mutable std::mutex configLock;
    std::optional<std::string> applicationKey, abTestId, sessionError, activeError;
    DrovelLib::ServerUrls urls;
    DrovelLib::OnNewSessionStarted onNewSessionStarted;
    DrovelLib::OnAdMediationLoaded onAdMediationLoaded;
    DrovelLib::OnAbTestDataLoaded onAbTestDataLoaded;
    std::shared_ptr<const DrovelState> stateData;
    std::string screenResolutionString;
    std::shared_ptr<DebugMode> debugMode = std::make_shared<DebugMode>(false);
    DrovelErrorReportingState errorReporting = DrovelLib::CreateDefaultErrorReportingState();

    // Session id and held ad requests change together under this lock.
    std::mutex adRequestLock;
    int64_t sessionId = DrovelLib::UNKNOWN_SESSION;
    std::vector<AdRequestQueueObject> adRequestQueue;

    // The one generator of every nonce.
    std::mutex randLock;
    std::mt19937_64 rand{std::random_device{}()};

    std::mutex queueLock;
    std::deque<std::function<void()>> gameThreadCallbacks;
    DrovelCommonCache commonCache;

    std::mutex restartLock;
    std::chrono::system_clock::time_point timeWhenToForceStartNewSession;
};

// The current state, created on first use.
State& S();
// Puts a fresh state in place and returns the one it replaces.
State* ReplaceState(State* fresh);

// A copy of a field that configLock guards.
template <class T> T Locked(const T& field)
{
    std::lock_guard guard(S().configLock);
    return field;
}

// Logs under the client's tag, to the console and the client's log file.
void Log(const std::string& message);
// The next nonce of a request, 0 to 999999, from the one shared generator.
int NextNonce();
// Queues actions for the next Update, in order (any thread).
void Enqueue(std::initializer_list<std::function<void()>> actions);

// The game's three callbacks, run by Update with what the cache holds.
void CallbackHelper_OnSessionStarted();
void CallbackHelper_OnAdMediationLoaded();
void CallbackHelper_OnAbTestDataLoaded();

// The client's start on its worker: the cache, the device state, the first
// session, then the offers' libraries.
void InitDrovelThreadAsyncOnWorkerThread(PlatformType platform);
// One session start (worker thread); a failed exchange or answer takes the
// session's failure path.
void SessionStart();
// One ad request with a known session id (worker thread); answers the
// receiver once.
void DoRequestAd(const AdReceiver& receiver, DrovelAdType type, int64_t sessionId);

} // namespace promo::detail
