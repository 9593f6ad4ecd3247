#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "promo/ABTest.h"
#include "promo/AdData.h"
#include "promo/DrovelException.h"
#include "promo/DrovelTypes.h"
#include "promo/Mediation.h"

namespace promo {

struct DrovelState;

// The promotion service client's entry point. Its state is one object behind
// these static operations. The game initialises it once (through
// DrovelInitializer), pumps Update every frame on its own thread, where the
// client's callbacks run, and asks for ads; network and file work runs on the
// client's workers and never blocks the caller.
class DrovelLib {
public:
    using OnNewSessionStarted = std::function<void()>;
    using OnAdMediationLoaded = std::function<void(std::shared_ptr<const Mediation::AdMediationConfig>)>;
    using OnAbTestDataLoaded = std::function<void(std::shared_ptr<const TestOption>)>;
    // Takes a handler and subscribes it to the game's activation (or deactivation).
    using GameEventSubscription = std::function<void(std::function<void()> handler)>;

    static constexpr int SESSION_RESTART_IN_HOURS = 12;
    static constexpr int BANNER_AD_REQUEST_DEFAULT_REFRESH_TIME = 31;
    static constexpr int64_t UNKNOWN_SESSION = 0;
    static constexpr int64_t INVALID_SESSION = -1;
    static constexpr const char* LIBRARY_VERSION = "8";
    static constexpr const char* GENERAL_SESSION_ERROR = "Error Reporting Session";
    static constexpr const char* CANNOT_CONNECT = "Cannot connect to addrovel";

    // The nine endpoint addresses of one base.
    struct ServerUrls {
        std::string SESSION_URL, ADREQ_URL, PROMO_REQUEST_URL, PROMO_LOG_URL, POPUP_REQUEST_URL,
            POPUP_LOG_URL, PUSH_TOKEN_REGISTER_URL, PUSH_LOG_URL, MEDIATION_LOG_URL_V1;
        static ServerUrls FromBase(const std::string& base);
    };

    // Initialisation (game thread).
    static void Initialize(bool isDebugBuild, PlatformType platform, bool loadBannerAds,
                           bool loadCrossPromoAds, bool loadPopupAds,
                           const std::optional<std::string>& applicationKey, bool appSupportsPortraitMode,
                           bool appSupportsLandscapeMode, OnNewSessionStarted onNewSessionStarted,
                           OnAdMediationLoaded onAdMediationLoadedGameThreadCallback,
                           OnAbTestDataLoaded onAbTestDataLoadedGameThreadCallback,
                           const std::optional<std::string>& abTestId, bool forceUseTestServer);
    static void SetupDrovelParamsForGame(const GameEventSubscription& eventOnGameActivated,
                                         const GameEventSubscription& eventOnGameDeactivated);
    static void OnAppActivated();
    static void OnAppDeactivated();
    static void SetServerURLs(bool useTestServer);
    // Set by DrovelInitializer just before it calls Initialize.
    static void MarkInitializedUsingHelperClass();
    static void AssertThatDrovelWasFullySetup();

    // Runs the queued callbacks on the calling thread, in order; callbacks
    // queued meanwhile run in the same call. A throwing one is logged and dropped.
    static void Update(double deltaTimeInSeconds);

    // The receiver is called once: at once on this thread when no session can
    // be had, after the session start when it is not known yet, else from a
    // worker with the service's answer. Nothing when banners are off.
    static void RequestAd(AdReceiver dataReceiver, DrovelAdType type);

    // Sessions. The start returns at once and runs on a worker.
    static void SendSessionStartAsync();
    static void CheckIfNewSessionShouldBeStarted();
    static bool IsSessionRestartPending();
    static std::chrono::system_clock::time_point GetNextTimeAtWhichToRestartSession();
    static std::chrono::system_clock::time_point TimeWhenToForceStartNewSession();
    static std::shared_ptr<TestOption> ProcessResponseString(const std::optional<std::string>& base64String);
    static int64_t GetSessionId();
    static bool IsValidSessionId();
    static bool IsSessionReady();
    static std::optional<std::string> SessionError();

    // The callback queue and the cache.
    static void NotifyThatAdMediationIsReadyInCache();
    static void NotifyThatAbTestDataIsReadyInCache();
    // Queues an action for the next Update (any thread).
    static void EnqueueOnGameThread(std::function<void()> action);
    static int64_t GetSessionCount();

    // Headers of the service's requests: "X-ZVQ-AppKey" (escaped, "NULL"
    // without a key) and "X-ZVQ-LibVer", each replacing an earlier value, and
    // only for addresses on the configured service hosts.
    static void SetRequestHeaders(std::vector<std::pair<std::string, std::string>>& headers,
                                  const std::string& url);

    // State and switches.
    static bool WasInitialized();
    static bool LoadBannerAds();
    static bool LoadCrossPromoAds();
    static bool LoadPopupAds();
    static bool DoesGameSupportPortraitMode();
    static bool DoesGameSupportLandscapeMode();
    static int32_t RefreshTime();
    static bool bDontDestroyBannercontrols();
    static bool bLogBannerAdImpressions();
    static AdDrovelMode Mode();
    static std::optional<std::string> GetApplicationKey();
    static std::optional<std::string> GetAbTestKey();
    static ServerUrls GetURLs();
    // Production base + "/abtest/v1/log"; empty without a production base.
    static std::string GetAbTestLogUrl();
    static std::string GetBuildTypeString() { return "RELEASE"; }
    static std::string GetOSVersionString() { return "win10uwp"; }
    static std::string GetLogTagPushNotifications() { return "zvq_notifications"; }
    static bool IsDebugModeEnabled();

    // Device and user.
    static void ReadWindowSize_UIThread();
    static std::string ScreenResolutionString();
    static std::shared_ptr<const DrovelState> StateData();
    static std::string GetUserID_ValidOnlyAfterSessionStart();
    static std::string GetLanguageCode();
    static std::string GetCountryGeographicTwoLetterCode();

    // Diagnostics.
    static void LogPlatform(const std::string&) {}
    static void ShowToastNotification(const std::string& title, const std::string& text);
    static void ShowPlatformPopupMessage(const std::string& errorMessage);
    static std::string GetDeviceAndSessionInfoForCrashReport();
    static std::string GetIsBackendConnectionOK();
    // Hands PrintConnectionState_UIThread to printTask (which runs it, say on the UI thread).
    static void PrintConnectionState(const std::function<void(std::function<void()>)>& printTask);
    // Appends the connection text and CRLF, as UTF-16LE, to "DrovelConnection.txt"
    // in the local folder. Never throws: a failed append is logged.
    static void PrintConnectionState_UIThread();
    // Logs tag, message and the error's text, and shows the error notice.
    static void LogDrovelExceptionToConsoleAndDiskAndShowNotification(const std::string& tag,
                                                                      const std::string& message,
                                                                      const std::exception& error);
    static std::string Base64Encode(const std::string& text);
    // The record's user id, else a fresh platform id, else empty text. Runs on
    // the calling thread despite its name.
    static std::string GetUserID_AlwaysValid_Async();
    static std::optional<std::string> ActiveConnectionError();
    static void EnableLoggingExceptionsToServer(const std::string& appName, bool enable);
    static DrovelErrorReportingState ErrorReportingState();
    static DrovelErrorReportingState CreateDefaultErrorReportingState();
    static void MarkThatUpdateFunctionHasBeenCalled();
    static bool HasUpdateFunctionBeenCalled();

    // A fresh client for tests and for a host that restarts the client:
    // waits for the client's tasks, then replaces the whole state.
    struct Options {
        std::string ProductionBase;
        std::string TestBase;
        // The window measure; none reads the game's window.
        std::function<std::string()> ScreenSource;
    };
    static Options DefaultOptions();
    static void ResetForTesting(const Options& options);
};

} // namespace promo
