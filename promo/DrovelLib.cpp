#include "promo/DrovelLib.h"

#include <atomic>
#include <cmath>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>

#include "BuildConfig.h"
#include "DrovelConfig.h"
#include "framework/QuarloGame.h"
#include "framework/services/DrovelQuarloEventLogger.h"
#include "framework/services/ExceptionCatcherUWP.h"
#include "framework/services/QuarloEventLogger.h"
#include "framework/services/QuarloJsonHelpers.h"
#include "framework/services/QuarloMetricsLogger.h"
#include "platform/Crypto.h"
#include "platform/DisplayInfo.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Utf8.h"
#include "platform/WallClock.h"
#include "promo/AdAnswer.h"
#include "promo/DrovelCommonCache.h"
#include "promo/DrovelFileLogger.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelPopupLib.h"
#include "promo/DrovelPromoLib.h"
#include "promo/DrovelState.h"
#include "promo/DrovelTasks.h"
#include "promo/SessionAnswer.h"
#include "promo/StringUtil.h"

namespace promo {
namespace {

constexpr const char* TAG = "drovel_core";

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

State& S()
{
    State* s = current.load();
    if (s == nullptr) {
        static std::once_flag once;
        std::call_once(once, [] {
            InstallFrameworkHooks();
            State* expected = nullptr;
            auto* fresh = new State(DrovelLib::DefaultOptions());
            if (!current.compare_exchange_strong(expected, fresh))
                delete fresh;
        });
        s = current.load();
    }
    return *s;
}

template <class T> T Locked(const T& field)
{
    std::lock_guard guard(S().configLock);
    return field;
}

std::string Bool(bool b)
{
    return b ? "True" : "False";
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
    std::lock_guard guard(s.queueLock);
    for (const auto& a : actions)
        s.gameThreadCallbacks.push_back(a);
}

void CallbackHelper_OnSessionStarted()
{
    auto cb = Locked(S().onNewSessionStarted);
    if (cb)
        cb();
}

void CallbackHelper_OnAdMediationLoaded()
{
    std::shared_ptr<const Mediation::AdMediationConfig> config = S().commonCache.AdMediationConfig();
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

std::string DefaultScreenString()
{
    auto* game = framework::QuarloGame::Instance;
    if (game == nullptr)
        return "unknown";
    platform::Rectangle bounds = game->Window().ClientBounds();
    return DrovelDeviceAndUserPlatformHelpers::ScreenString(bounds.Width, bounds.Height,
                                                            platform::LogicalDpi() / 96.0);
}

// Answers held requests with the connection error, in order, on this thread.
void FailHeldRequests(const std::vector<AdRequestQueueObject>& taken)
{
    for (const auto& request : taken) {
        try {
            if (request.adDataAction)
                request.adDataAction(AdData::WithError(DrovelLib::CANNOT_CONNECT), false);
        } catch (const std::exception& e) {
            Log(std::string("ad receiver failed: ") + e.what());
        }
    }
}

void RunStep(const char* what, const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        Log(std::string("SendSessionStartAsync: ") + what + ": " + LoggableText(e.what()));
    } catch (...) {
        Log(std::string("SendSessionStartAsync: ") + what + " failed");
    }
}

// Takes what the answer set, in the order the start reads it; a refused key
// or an unreadable answer then fails the start.
void ApplySessionAnswer(const SessionAnswer& read)
{
    State& s = S();
    for (const std::string& error : read.Errors) {
        {
            std::lock_guard guard(s.configLock);
            s.sessionError = error;
        }
        Log("SendSessionStartAsync: error: " + LoggableText(error));
    }
    if (read.RefreshTime)
        s.refreshTime = *read.RefreshTime;
    if (read.DontDestroyBannerControls)
        s.dontDestroyBannerControls = *read.DontDestroyBannerControls;
    if (read.LogBannerAdImpressions)
        s.logBannerAdImpressions = *read.LogBannerAdImpressions;
    if (read.KeyRefused) {
        DrovelLib::ShowPlatformPopupMessage("INVALID DROVEL APP KEY!");
        raise<DrovelException>("Error: invalid drovel app key, MUST NEVER HAPPEN, FATAL ERROR!");
    }
    if (read.Failure)
        throw std::runtime_error(*read.Failure);
}

void SessionStart()
{
    State& s = S();
    Log("SendSessionStartAsync, user id: " + DrovelLib::GetUserID_ValidOnlyAfterSessionStart());
    if (!s.wasInitialized) {
        Log("SendSessionStartAsync: drovel not init");
        if (DrovelLib::IsDebugModeEnabled())
            raise<DrovelNotInitializedException>("drovel not initialized 3");
    }
    bool callbacksQueued = false;
    bool answered = false;
    try {
        auto urls = Locked(s.urls);
        if (urls.SESSION_URL.empty())
            throw std::runtime_error("no service address");
        auto state = DrovelLib::StateData();
        auto abTestId = Locked(s.abTestId);
        std::string url =
            urls.SESSION_URL + "?user=" + DrovelHttp::EscapeDataString(state ? state->UserId : "") +
            "&appkey=" + DrovelHttp::EscapeDataString(Locked(s.applicationKey).value_or("")) + "&platform=" +
            DrovelHttp::EscapeDataString(
                std::to_string(static_cast<int>(state ? state->Platform : PlatformType::Windows8))) +
            "&version=" + DrovelHttp::EscapeDataString(DrovelLib::GetOSVersionString()) +
            "&appversion=" + DrovelHttp::EscapeDataString(state ? state->AppVersion : "") +
            "&drovelversion=" + DrovelHttp::EscapeDataString(DrovelLib::LIBRARY_VERSION) +
            "&country=" + DrovelHttp::EscapeDataString(state ? state->Region : "") +
            "&screen=" + DrovelHttp::EscapeDataString(DrovelLib::ScreenResolutionString());
        // The tag is held to letters, digits and "_.-" by the build.
        if (abTestId)
            url += "&abtest=" + *abTestId;
        url += "&nonce=" + std::to_string(NextNonce());

        DrovelHttpRequest request;
        request.Url = url;
        DrovelLib::SetRequestHeaders(request.Headers, url);
        DrovelHttpAnswer answer = DrovelHttp::Send(request);
        if (!answer.Ok)
            throw std::runtime_error(answer.Error);

        answered = true;
        const SessionAnswer read = SessionAnswer::Parse(answer.Body);
        ApplySessionAnswer(read);
        const int64_t newId = read.SessionId;

        if (s.mode == AdDrovelMode::Advertising) {
            std::vector<AdRequestQueueObject> taken;
            {
                std::lock_guard guard(s.adRequestLock);
                s.sessionId = newId;
                taken.swap(s.adRequestQueue);
                s.isSessionReady = true;
            }
            if (newId != DrovelLib::INVALID_SESSION) {
                std::shared_ptr<const Mediation::AdMediationConfig> config;
                if (read.MediationText) {
                    try {
                        config = Mediation::ParseConfig(*read.MediationText);
                    } catch (const std::exception& e) {
                        Log(std::string("Fail parsing mediation config: ") + LoggableText(e.what()));
                    }
                }
                auto snapshot = s.commonCache.OnNewSessionStartedSuccessfully(config, read.Assignment);
                Enqueue({CallbackHelper_OnSessionStarted, CallbackHelper_OnAdMediationLoaded,
                         CallbackHelper_OnAbTestDataLoaded});
                callbacksQueued = true;
                DrovelCommonCache::SaveCachAsync(DrovelCommonCache::CACHE_DATAFILE, snapshot);
            }
            // Failures from here on are logged where they happen: the session
            // stays as answered.
            for (const auto& request : taken)
                RunStep("held ad request",
                        [&] { DrovelLib::RequestAd(request.adDataAction, request.customType); });
        }
    } catch (const std::exception& e) {
        Log(std::string("SendSessionStartAsync: exception: ") + LoggableText(e.what()));
        {
            std::lock_guard guard(s.configLock);
            s.sessionError = DrovelLib::GENERAL_SESSION_ERROR;
        }
        s.isSessionReady = true;
        if (s.mode == AdDrovelMode::Advertising) {
            std::vector<AdRequestQueueObject> taken;
            {
                std::lock_guard guard(s.adRequestLock);
                s.sessionId = DrovelLib::INVALID_SESSION;
                taken.swap(s.adRequestQueue);
            }
            FailHeldRequests(taken);
        }
        if (!callbacksQueued) {
            DrovelLib::NotifyThatAdMediationIsReadyInCache();
            DrovelLib::NotifyThatAbTestDataIsReadyInCache();
        }
    }
    // Offers are asked for after an answer read to its end, not after a failed exchange.
    if (answered && s.loadCrossPromoAds)
        RunStep("promotions", DrovelPromoLib::RequestPromos);
    if (answered && s.loadPopupAds)
        RunStep("pop-ups", DrovelPopupLib::RequestPopupIfRequired);
}

void DoRequestAd(const AdReceiver& receiver, DrovelAdType type, int64_t sessionId)
{
    if (!S().wasInitialized && DrovelLib::IsDebugModeEnabled())
        raise<DrovelNotInitializedException>("drovel not initialized 2");
    auto data = AdData::ForRequestor(receiver);
    std::optional<std::string> failure;
    try {
        std::string url = DrovelLib::GetURLs().ADREQ_URL;
        if (url.empty())
            throw std::runtime_error("no service address");
        url += "?session=" + DrovelHttp::EscapeDataString(std::to_string(sessionId)) +
               "&appkey=" + DrovelHttp::EscapeDataString(DrovelLib::GetApplicationKey().value_or("")) +
               "&type=" + std::to_string(static_cast<int>(type));
        if (const CapabilityList* caps = BannerAdCapabilities(type)) {
            url += "&cap=";
            for (size_t i = 0; i < caps->size(); ++i)
                url += (i ? "," : "") + (*caps)[i]->Code;
        }
        url += "&nonce=" + std::to_string(NextNonce());
        DrovelHttpRequest request;
        request.Url = url;
        DrovelLib::SetRequestHeaders(request.Headers, url);
        DrovelHttpAnswer answer = DrovelHttp::Send(request);
        if (!answer.Ok) {
            failure = "WebException while requesting ad, check internet connection";
        } else {
            const AdAnswer read = AdAnswer::Parse(answer.Body);
            read.CopyTo(*data);
            failure = read.Failure();
            if (read.Error && !read.Malformed) {
                std::lock_guard guard(S().configLock);
                S().activeError = *read.Error;
            }
        }
    } catch (...) {
        failure = AdAnswer::REQUEST_EXCEPTION;
    }
    // Delivered once, outside the exchange: a throwing receiver is the task's
    // to log and never turns into a second answer.
    if (failure)
        data->FinishAndFallback(*failure);
    else
        data->Finish();
}

void InitDrovelThreadAsyncOnWorkerThread(PlatformType platform)
{
    State& s = S();
    if (!s.wasInitialized && DrovelLib::IsDebugModeEnabled())
        raise<DrovelNotInitializedException>("drovel not initialized 4");
    s.commonCache.Replace(DrovelCommonCache::LoadCacheAsync(DrovelCommonCache::CACHE_DATAFILE));
    auto state = std::make_shared<DrovelState>(platform);
    state->InitBasedOnPlatform();
    {
        // Published whole, once filled.
        std::lock_guard guard(s.configLock);
        s.stateData = std::move(state);
    }
    SessionStart();
    if (s.loadCrossPromoAds)
        RunStep("promotions start", DrovelPromoLib::InitializeAsync);
    if (s.loadPopupAds)
        RunStep("pop-ups start", DrovelPopupLib::InitializeAsync);
}

} // namespace

DrovelLib::ServerUrls DrovelLib::ServerUrls::FromBase(const std::string& base)
{
    if (base.empty())
        return {};
    return {base + "/session",       base + "/adrequest", base + "/promo",
            base + "/promolog",      base + "/popup",     base + "/popuplog",
            base + "/push/register", base + "/push/log",  base + "/mediation/v1/log"};
}

DrovelLib::Options DrovelLib::DefaultOptions()
{
    Options o;
    o.ProductionBase = config::DROVEL_PRODUCTION_BASE;
    o.TestBase = config::DROVEL_TEST_BASE;
    return o;
}

void DrovelLib::ResetForTesting(const Options& options)
{
    S();
    bool idle = DrovelTasks::WaitForIdle(std::chrono::seconds(20));
    State* old = current.exchange(new State(options));
    // A task still running keeps using the old state: leave it alive then.
    if (idle)
        delete old;
    ABTestHelper::ResetForTesting();
    ABTestStringParser::ResetForTesting();
    DrovelPromoLib::ResetForTesting();
    DrovelPopupLib::ResetForTesting();
    ExceptionReporter::ResetForTesting();
}

void DrovelLib::Initialize(bool isDebugBuild, PlatformType platform, bool loadBannerAds,
                           bool loadCrossPromoAds, bool loadPopupAds,
                           const std::optional<std::string>& applicationKey, bool appSupportsPortraitMode,
                           bool appSupportsLandscapeMode, OnNewSessionStarted onNewSessionStarted,
                           OnAdMediationLoaded onAdMediationLoadedGameThreadCallback,
                           OnAbTestDataLoaded onAbTestDataLoadedGameThreadCallback,
                           const std::optional<std::string>& abTestId, bool forceUseTestServer)
{
    State& s = S();
    {
        std::lock_guard guard(s.configLock);
        s.onNewSessionStarted = std::move(onNewSessionStarted);
        s.onAdMediationLoaded = std::move(onAdMediationLoadedGameThreadCallback);
        s.onAbTestDataLoaded = std::move(onAbTestDataLoadedGameThreadCallback);
    }
    SetServerURLs(forceUseTestServer);
    auto debugMode = std::make_shared<DebugMode>(isDebugBuild);
    {
        std::lock_guard guard(s.configLock);
        s.debugMode = debugMode;
    }
    if (isDebugBuild) {
        DrovelTasks::RunAfter(std::chrono::seconds(10), "update watchdog", [debugMode] {
            std::lock_guard guard(debugMode->lock);
            if (debugMode->IsDebugModeEnabled && !debugMode->hasUpdateFunctionBeenCalled)
                raise<DrovelException>("Drovel error: you are either a) not calling the "
                                       "Drovel.DrovelLib.Update function in your main "
                                       "game update loop b) your phone/app is minimized and this update is "
                                       "not called. This issue will "
                                       "not happen in release !");
        });
    }
    if (forceUseTestServer && !isDebugBuild)
        raise<DrovelCannotUseTestServerWhenDebuggerIsNotAttachedOrInRelaseMode>(
            "DrovelLib: you cannot have the test server enabled in release build");
    if (!s.wasInitializedUsingHelper)
        throw std::runtime_error(
            "Error: Drovel must be initialized using the DrovelInitialized class from now on!");
    Log(std::string("Drovel version: ") + LIBRARY_VERSION + ", Build type: " + GetBuildTypeString() +
        ", platform: Linux, is debug: " + Bool(isDebugBuild) +
        ", is forceUseTestServer: " + Bool(forceUseTestServer) +
        ", is loadBannerAds: " + Bool(loadBannerAds) + ", is loadCrossPromoAds: " + Bool(loadCrossPromoAds) +
        ", is loadPopupAds: " + Bool(loadPopupAds) + ", session URL: " + GetURLs().SESSION_URL);
    if (platform != PlatformType::WindowsPhone7 && platform != PlatformType::WindowsPhone7Emulator &&
        platform != PlatformType::Windows8 && platform != PlatformType::Windows8Emulator)
        raise<DrovelWrongPlatformException>("Wrong platform");
    if (isDebugBuild && s.wasInitialized)
        raise<DrovelCannotInitializeMoreThanOnceException>(
            "Drovel was already initialized, can be initialized only once!");
    s.portrait = appSupportsPortraitMode;
    s.landscape = appSupportsLandscapeMode;
    s.loadBannerAds = loadBannerAds;
    s.loadCrossPromoAds = loadCrossPromoAds;
    s.loadPopupAds = loadPopupAds;
    s.wasInitialized = true;
    {
        std::lock_guard guard(s.configLock);
        if (s.applicationKey == applicationKey)
            return;
        s.applicationKey = applicationKey;
        s.abTestId = abTestId;
    }
    s.mode = AdDrovelMode::Advertising;
    s.isSessionReady = false;
    s.refreshTime = BANNER_AD_REQUEST_DEFAULT_REFRESH_TIME;
    // This thread is the UI thread: the window is measured here, before the
    // worker loads the cache.
    ReadWindowSize_UIThread();
    DrovelTasks::Run("client start", [platform] { InitDrovelThreadAsyncOnWorkerThread(platform); });
}

void DrovelLib::SetServerURLs(bool useTestServer)
{
    State& s = S();
    ServerUrls test = ServerUrls::FromBase(s.options.TestBase);
    if (IsDebugModeEnabled() && s.options.TestBase.starts_with("https"))
        throw std::runtime_error("test server url must not use https but just http!");
    ServerUrls urls = useTestServer ? test : ServerUrls::FromBase(s.options.ProductionBase);
    std::lock_guard guard(s.configLock);
    s.urls = urls;
}

void DrovelLib::MarkInitializedUsingHelperClass()
{
    S().wasInitializedUsingHelper = true;
}

void DrovelLib::SetupDrovelParamsForGame(const GameEventSubscription& eventOnGameActivated,
                                         const GameEventSubscription& eventOnGameDeactivated)
{
    S().wasSetupFunctionCalled = true;
    if (eventOnGameActivated)
        eventOnGameActivated([] { OnAppActivated(); });
    if (eventOnGameDeactivated)
        eventOnGameDeactivated([] { OnAppDeactivated(); });
}

void DrovelLib::OnAppActivated()
{
    S().wasActivatedCalled = true;
    CheckIfNewSessionShouldBeStarted();
}

void DrovelLib::OnAppDeactivated() {}

void DrovelLib::AssertThatDrovelWasFullySetup()
{
    if (!S().wasInitialized)
        raise<DrovelNotInitializedException>("Drovel is not initialized, DrovelLib.Initialize not called");
    if (!S().wasSetupFunctionCalled)
        raise<DrovelSetupNotCalledException>(
            "DrovelLib: you did not call DrovelLib.SetupDrovelParamsForGame in the game constructor!");
}

void DrovelLib::Update(double)
{
    State& s = S();
    MarkThatUpdateFunctionHasBeenCalled();
    for (;;) {
        std::function<void()> action;
        {
            std::lock_guard guard(s.queueLock);
            if (s.gameThreadCallbacks.empty())
                return;
            action = std::move(s.gameThreadCallbacks.front());
            s.gameThreadCallbacks.pop_front();
        }
        try {
            action();
        } catch (const std::exception& e) {
            Log(std::string("game thread callback failed: ") + e.what());
            platform::Log::Write(std::string("promotion client: callback failed: ") + e.what());
        } catch (...) {
            Log("game thread callback failed");
            platform::Log::Write("promotion client: callback failed");
        }
    }
}

void DrovelLib::RequestAd(AdReceiver dataReceiver, DrovelAdType type)
{
    State& s = S();
    if (!s.wasInitialized && IsDebugModeEnabled())
        raise<DrovelNotInitializedException>("drovel not initialized 1");
    if (!s.loadBannerAds)
        return;
    int64_t sessionId;
    {
        std::lock_guard guard(s.adRequestLock);
        sessionId = s.sessionId;
        if (sessionId == UNKNOWN_SESSION)
            s.adRequestQueue.push_back({dataReceiver, type});
    }
    if (sessionId == INVALID_SESSION) {
        // After the lock: the receiver may ask again.
        if (dataReceiver)
            dataReceiver(AdData::WithError(CANNOT_CONNECT), false);
    } else if (sessionId != UNKNOWN_SESSION) {
        DrovelTasks::Run("ad request", [dataReceiver = std::move(dataReceiver), type, sessionId] {
            DoRequestAd(dataReceiver, type, sessionId);
        });
    }
}

void DrovelLib::SendSessionStartAsync()
{
    DrovelTasks::Run("session start", SessionStart);
}

void DrovelLib::CheckIfNewSessionShouldBeStarted()
{
    State& s = S();
    {
        std::lock_guard guard(s.restartLock);
        if (platform::WallClock::Now() < s.timeWhenToForceStartNewSession)
            return;
        s.timeWhenToForceStartNewSession = GetNextTimeAtWhichToRestartSession();
    }
    SendSessionStartAsync();
}

bool DrovelLib::IsSessionRestartPending()
{
    State& s = S();
    std::lock_guard guard(s.restartLock);
    return platform::WallClock::Now() >= s.timeWhenToForceStartNewSession;
}

std::chrono::system_clock::time_point DrovelLib::GetNextTimeAtWhichToRestartSession()
{
    return platform::WallClock::Now() + std::chrono::hours(SESSION_RESTART_IN_HOURS);
}

std::chrono::system_clock::time_point DrovelLib::TimeWhenToForceStartNewSession()
{
    State& s = S();
    std::lock_guard guard(s.restartLock);
    return s.timeWhenToForceStartNewSession;
}

std::shared_ptr<TestOption> DrovelLib::ProcessResponseString(const std::optional<std::string>& base64String)
{
    return SessionAnswer::ReadAssignment(base64String);
}

int64_t DrovelLib::GetSessionId()
{
    State& s = S();
    std::lock_guard guard(s.adRequestLock);
    return s.sessionId;
}

bool DrovelLib::IsValidSessionId()
{
    int64_t id = GetSessionId();
    return id != INVALID_SESSION && id != UNKNOWN_SESSION;
}

bool DrovelLib::IsSessionReady()
{
    return S().isSessionReady;
}
std::optional<std::string> DrovelLib::SessionError()
{
    return Locked(S().sessionError);
}

void DrovelLib::NotifyThatAdMediationIsReadyInCache()
{
    Enqueue({CallbackHelper_OnAdMediationLoaded});
}
void DrovelLib::NotifyThatAbTestDataIsReadyInCache()
{
    Enqueue({CallbackHelper_OnAbTestDataLoaded});
}
void DrovelLib::EnqueueOnGameThread(std::function<void()> action)
{
    Enqueue({std::move(action)});
}
int64_t DrovelLib::GetSessionCount()
{
    return S().commonCache.SessionCount();
}

void DrovelLib::SetRequestHeaders(std::vector<std::pair<std::string, std::string>>& headers,
                                  const std::string& url)
{
    State& s = S();
    // The service's own hosts: its session and ad hosts and the event log.
    const std::string host = DrovelHttp::HostOf(url);
    if (host.empty() ||
        (host != DrovelHttp::HostOf(s.options.ProductionBase) &&
         host != DrovelHttp::HostOf(s.options.TestBase) &&
         host != DrovelHttp::HostOf(framework::services::QuarloEventLogger::LogServletAddress)))
        return;
    auto set = [&](const std::string& name, const std::string& value) {
        std::erase_if(headers, [&](const auto& h) { return ToLower(h.first) == ToLower(name); });
        headers.emplace_back(name, value);
    };
    auto key = GetApplicationKey();
    set("X-ZVQ-AppKey", key && !key->empty() ? DrovelHttp::EscapeDataString(*key) : "NULL");
    set("X-ZVQ-LibVer", DrovelHttp::EscapeDataString(LIBRARY_VERSION));
}

bool DrovelLib::WasInitialized()
{
    return S().wasInitialized;
}
bool DrovelLib::LoadBannerAds()
{
    return S().loadBannerAds;
}
bool DrovelLib::LoadCrossPromoAds()
{
    return S().loadCrossPromoAds;
}
bool DrovelLib::LoadPopupAds()
{
    return S().loadPopupAds;
}
bool DrovelLib::DoesGameSupportPortraitMode()
{
    return S().portrait;
}
bool DrovelLib::DoesGameSupportLandscapeMode()
{
    return S().landscape;
}
int32_t DrovelLib::RefreshTime()
{
    return S().refreshTime;
}
bool DrovelLib::bDontDestroyBannercontrols()
{
    return S().dontDestroyBannerControls;
}
bool DrovelLib::bLogBannerAdImpressions()
{
    return S().logBannerAdImpressions;
}
AdDrovelMode DrovelLib::Mode()
{
    return S().mode;
}
std::optional<std::string> DrovelLib::GetApplicationKey()
{
    return Locked(S().applicationKey);
}
std::optional<std::string> DrovelLib::GetAbTestKey()
{
    return Locked(S().abTestId);
}
DrovelLib::ServerUrls DrovelLib::GetURLs()
{
    return Locked(S().urls);
}

std::string DrovelLib::GetAbTestLogUrl()
{
    const std::string& base = S().options.ProductionBase;
    return base.empty() ? std::string() : base + ABTestHelper::Path;
}

bool DrovelLib::IsDebugModeEnabled()
{
    auto mode = Locked(S().debugMode);
    return mode && mode->IsDebugModeEnabled;
}

void DrovelLib::ReadWindowSize_UIThread()
{
    std::string screen = "unknown";
    try {
        auto source = S().options.ScreenSource;
        screen = source ? source() : DefaultScreenString();
    } catch (...) {
        screen = "unknown";
    }
    std::lock_guard guard(S().configLock);
    S().screenResolutionString = screen;
}

std::string DrovelLib::ScreenResolutionString()
{
    return Locked(S().screenResolutionString);
}
std::shared_ptr<const DrovelState> DrovelLib::StateData()
{
    return Locked(S().stateData);
}

std::string DrovelLib::GetUserID_ValidOnlyAfterSessionStart()
{
    auto state = StateData();
    return state ? state->UserId : std::string();
}

std::string DrovelLib::GetLanguageCode()
{
    auto state = StateData();
    return state ? state->Region
                 : DrovelDeviceAndUserPlatformHelpers::GetLanguageCode_PlatformImplementation();
}

std::string DrovelLib::GetCountryGeographicTwoLetterCode()
{
    return DrovelDeviceAndUserPlatformHelpers::GetTwoLetterCountryGeoCountryCode_PlatformImplementation();
}

void DrovelLib::ShowToastNotification(const std::string& title, const std::string& text)
{
    platform::Notifier::Main().ShowToast(title, text, std::chrono::seconds(4));
}

void DrovelLib::ShowPlatformPopupMessage(const std::string& errorMessage)
{
    LogPlatform("ShowPlatformPopupErrorMessage : " + errorMessage);
    try {
        // The notifier takes notices from any thread.
        ShowToastNotification("Error", errorMessage);
    } catch (...) {
    }
}

std::string DrovelLib::GetDeviceAndSessionInfoForCrashReport()
{
    std::string first;
    try {
        first = "Drovel User Info:   UserID: " + GetUserID_ValidOnlyAfterSessionStart() +
                ";  SessionID: " + std::to_string(GetSessionId()) + ";  LanguageCode: " + GetLanguageCode() +
                ";  GeoRegion: " + GetCountryGeographicTwoLetterCode() + " ## ";
    } catch (const std::exception& e) {
        first = std::string("Invalid Drovel User Info: ") + e.what() + " ## ";
    }
    std::string device;
    try {
        device = DrovelDeviceAndUserPlatformHelpers::GetDeviceInfo_PlatformImplementation();
    } catch (const std::exception& e) {
        device = std::string("GetDeviceInfo invalid, excetption: ") + e.what() + "###\n";
    }
    return first + " ## " + device;
}

std::string DrovelLib::GetIsBackendConnectionOK()
{
    if (auto error = ActiveConnectionError())
        return *error;
    return IsValidSessionId() ? "Connected to backend, all is OK"
                              : "Not connected yet..may take a few seconds";
}

void DrovelLib::PrintConnectionState(const std::function<void(std::function<void()>)>& printTask)
{
    if (printTask)
        printTask([] { PrintConnectionState_UIThread(); });
}

void DrovelLib::PrintConnectionState_UIThread()
{
    try {
        const std::string text = GetIsBackendConnectionOK() + "\r\n";
        // The service's error text may hold any character: all of it is encoded.
        std::string utf16;
        platform::ForEachUtf16Unit(text, [&](char16_t unit) {
            utf16 += static_cast<char>(unit & 0xFF);
            utf16 += static_cast<char>(unit >> 8);
        });
        std::ofstream out(platform::LocalFolder() / "DrovelConnection.txt", std::ios::binary | std::ios::app);
        out << utf16;
        if (!out)
            throw std::runtime_error("cannot append DrovelConnection.txt");
    } catch (const std::exception& e) {
        Log(e.what());
    }
}

void DrovelLib::LogDrovelExceptionToConsoleAndDiskAndShowNotification(const std::string& tag,
                                                                      const std::string& message,
                                                                      const std::exception& error)
{
    DrovelFileLogger::LogToConsoleAndFileBlocking_UnsafeUseOnlyInDebug(tag, message + "\n" + error.what(),
                                                                       true);
    ShowPlatformPopupMessage(tag + " : " + message);
}

std::string DrovelLib::Base64Encode(const std::string& text)
{
    return platform::Crypto::Base64Encode(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string DrovelLib::GetUserID_AlwaysValid_Async()
{
    std::string id = GetUserID_ValidOnlyAfterSessionStart();
    if (!id.empty())
        return id;
    try {
        return DrovelDeviceAndUserPlatformHelpers::GetUserID_PlatformImplementation_Async();
    } catch (...) {
        return {};
    }
}

std::optional<std::string> DrovelLib::ActiveConnectionError()
{
    return Locked(S().activeError);
}

void DrovelLib::EnableLoggingExceptionsToServer(const std::string& appName, bool enable)
{
    {
        std::lock_guard guard(S().configLock);
        S().errorReporting.IsReportingToServerEnabled = enable;
        S().errorReporting.ErrorReportingAppName = appName;
    }
    framework::services::DrovelQuarloEventLogger::SetAppNameAndVersion(appName);
}

DrovelErrorReportingState DrovelLib::ErrorReportingState()
{
    return Locked(S().errorReporting);
}

DrovelErrorReportingState DrovelLib::CreateDefaultErrorReportingState()
{
    return DrovelErrorReportingState(false, true, "", "");
}

void DrovelLib::MarkThatUpdateFunctionHasBeenCalled()
{
    auto mode = Locked(S().debugMode);
    if (!mode || !mode->IsDebugModeEnabled)
        return;
    std::lock_guard guard(mode->lock);
    mode->hasUpdateFunctionBeenCalled = true;
}

bool DrovelLib::HasUpdateFunctionBeenCalled()
{
    auto mode = Locked(S().debugMode);
    if (!mode)
        return false;
    std::lock_guard guard(mode->lock);
    return mode->hasUpdateFunctionBeenCalled;
}

} // namespace promo
