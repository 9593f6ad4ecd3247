/*
 * Starts the promotion client, carries its callbacks to the game thread and answers questions
 * about its settings, device and user. Initialize stores callbacks, addresses and switches in the
 * shared State reached through S(), then leaves the slow part of the start to a worker. Other
 * threads queue actions, and Update runs them on the thread that pumps it. configLock guards the
 * callbacks, addresses, keys and screen text, while queueLock guards the queue; neither is held
 * while a queued callback runs. The builder's mark has to be set before Initialize, or the call
 * throws.
 */
#include "promo/DrovelLib.h"

#include "BuildConfig.h"
#include "DrovelConfig.h"
#include "framework/QuarloGame.h"
#include "framework/services/QuarloEventLogger.h"
#include "platform/host/DisplayInfo.h"
#include "platform/system/Guarded.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelLibState.h"
#include "promo/DrovelImageCache.h"
#include "promo/DrovelPopupLib.h"
#include "promo/DrovelPromoLib.h"
#include "promo/DrovelState.h"
#include "promo/DrovelTasks.h"
#include "promo/StringUtil.h"

// Initialisation, the callback queue, the switches and the device state. The
// session, the ad requests and the diagnostics have their own DrovelLib*.cpp.
namespace promo {

using namespace detail;

namespace {

std::string Bool(bool b)
{
    return b ? "True" : "False";
}

// Describes the game window for the service; without a game instance there is nothing to measure
// and the text is "unknown".
std::string DefaultScreenString()
{
    auto* game = framework::QuarloGame::Instance;
    if (game == nullptr)
        return "unknown";
    platform::Rectangle bounds = game->Window().ClientBounds();
    // The scale is relative to 96 DPI: a display at 144 gives 1.5. The divisor is a double, so the
    // fraction survives.
    return DrovelDeviceAndUserPlatformHelpers::ScreenString(bounds.Width, bounds.Height,
                                                            platform::LogicalDpi() / 96.0);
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

// Swaps in a fresh State. References obtained from S() before this call must not be used
// afterwards, because the old object may be deleted here.
void DrovelLib::ResetForTesting(const Options& options)
{
    S();
    // Waits at most 20 seconds. The result decides below whether the old state can be freed.
    bool idle = DrovelTasks::WaitForIdle(std::chrono::seconds(20));
    State* old = ReplaceState(new State(options));
    // A task still running keeps using the old state: leave it alive then.
    if (idle)
        delete old;
    ABTestHelper::ResetForTesting();
    ABTestStringParser::ResetForTesting();
    DrovelPromoLib::ResetForTesting();
    DrovelPopupLib::ResetForTesting();
    DrovelImageCache::ResetForTesting();
    ExceptionReporter::ResetForTesting();
}

// Stores the callbacks and addresses first, then checks the arguments, then stores the switches
// and starts the worker. A call that fails a check has therefore already replaced the callbacks
// and addresses, but has not reached the switches or wasInitialized.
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
        // The guard has its own scope so that configLock is free again before SetServerURLs takes
        // it.
        std::lock_guard guard(s.configLock);
        s.onNewSessionStarted = std::move(onNewSessionStarted);
        s.onAdMediationLoaded = std::move(onAdMediationLoadedGameThreadCallback);
        s.onAbTestDataLoaded = std::move(onAbTestDataLoadedGameThreadCallback);
    }
    SetServerURLs(forceUseTestServer);
    // Shared with the delayed task below, which keeps its own reference. The task thus looks at
    // the record of the call that scheduled it, even if a later Initialize or a reset installs
    // another.
    auto debugMode = std::make_shared<DebugMode>(isDebugBuild);
    {
        std::lock_guard guard(s.configLock);
        s.debugMode = debugMode;
    }
    if (isDebugBuild) {
        // Ten seconds after a debug start, complains if Update has not been called by then.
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
    // Four Windows values pass; the Android ones that the builder knows are refused here.
    if (platform != PlatformType::WindowsPhone7 && platform != PlatformType::WindowsPhone7Emulator &&
        platform != PlatformType::Windows8 && platform != PlatformType::Windows8Emulator)
        raise<DrovelWrongPlatformException>("Wrong platform");
    // Only a debug build refuses a second start. Otherwise the call goes on, and the key
    // comparison below decides how much of it takes effect.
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
        // Repeating the start with the same key ends here: callbacks, addresses and switches are
        // already updated, while the running session, the mode and the stored test id stay as they
        // are and no second worker start is queued. Two absent keys also compare equal.
        if (s.applicationKey == applicationKey)
            return;
        s.applicationKey = applicationKey;
        s.abTestId = abTestId;
    }
    s.mode = AdDrovelMode::Advertising;
    // A changed key starts over, so the session counts as not ready until the new start has done
    // its work.
    s.isSessionReady = false;
    s.refreshTime = BANNER_AD_REQUEST_DEFAULT_REFRESH_TIME;
    // This thread is the UI thread: the window is measured here, before the
    // worker loads the cache.
    ReadWindowSize_UIThread();
    DrovelTasks::Run("client start", [platform] { InitDrovelThreadAsyncOnWorkerThread(platform); });
}

// Chooses the address set for later requests. The strings are built before the lock is taken, so
// the lock covers just the assignment and readers never meet a half-written set.
void DrovelLib::SetServerURLs(bool useTestServer)
{
    State& s = S();
    ServerUrls test = ServerUrls::FromBase(s.options.TestBase);
    // Applies in debug mode alone, and to the configured test base even when production is
    // selected.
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

// Either subscription may be empty and is then skipped; the setup still counts as done. The
// handlers capture nothing and look up the state when they fire, so they keep working after the
// state is replaced.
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

// Reports a missing Initialize before a missing setup call, so when both are absent the caller
// hears about the first.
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
    // Noted before the queue is looked at, so a frame without callbacks also satisfies the debug
    // watchdog.
    MarkThatUpdateFunctionHasBeenCalled();
    for (;;) {
        std::function<void()> action;
        {
            // The lock covers taking one action and is released before that action runs. A
            // callback can therefore queue another without blocking on queueLock, and workers can
            // add while a long callback is running.
            std::lock_guard guard(s.queueLock);
            if (s.gameThreadCallbacks.empty())
                return;
            action = std::move(s.gameThreadCallbacks.front());
            s.gameThreadCallbacks.pop_front();
        }
        platform::Guarded("promotion client", "callback", action);
    }
}

// Only queues the helper; its work happens on the thread that calls Update, so a worker can
// announce the data without running game code itself.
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

// Keeps the application key from going to foreign hosts: for any other address the headers are
// left untouched.
void DrovelLib::SetRequestHeaders(std::vector<std::pair<std::string, std::string>>& headers,
                                  const std::string& url)
{
    State& s = S();
    // The service's own hosts: its session and ad hosts and the event log.
    const std::string host = DrovelHttp::HostOf(url);
    // An empty host is turned away first, so an unreadable address cannot match a base that yields
    // no host either.
    if (host.empty() ||
        (host != DrovelHttp::HostOf(s.options.ProductionBase) &&
         host != DrovelHttp::HostOf(s.options.TestBase) &&
         host != DrovelHttp::HostOf(framework::services::QuarloEventLogger::LogServletAddress)))
        return;
    auto set = [&](const std::string& name, const std::string& value) {
        // Header names are compared without case, so an existing "x-zvq-appkey" is removed rather
        // than sent next to the new one.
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

// Returned by value, so a caller keeps one consistent set even if SetServerURLs runs meanwhile.
DrovelLib::ServerUrls DrovelLib::GetURLs()
{
    return Locked(S().urls);
}

// Built from the production base even while the test server is selected.
std::string DrovelLib::GetAbTestLogUrl()
{
    const std::string& base = S().options.ProductionBase;
    return base.empty() ? std::string() : base + ABTestHelper::Path;
}

// Measures before taking configLock, so a slow or throwing source never holds the lock. A failure
// is stored as "unknown" and does not stop Initialize.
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

// The local pointer keeps the record alive while its id is copied, even if another thread installs
// a new one. Without a record the id is empty.
std::string DrovelLib::GetUserID_ValidOnlyAfterSessionStart()
{
    auto state = StateData();
    return state ? state->UserId : std::string();
}

std::string DrovelLib::GetLanguageCode()
{
    // Once a record exists its Region is used as it stands, even if empty; the platform is asked
    // only when there is no record.
    auto state = StateData();
    return state ? state->Region
                 : DrovelDeviceAndUserPlatformHelpers::GetLanguageCode_PlatformImplementation();
}

std::string DrovelLib::GetCountryGeographicTwoLetterCode()
{
    return DrovelDeviceAndUserPlatformHelpers::GetTwoLetterCountryGeoCountryCode_PlatformImplementation();
}

std::string DrovelLib::GetUserID_AlwaysValid_Async()
{
    std::string id = GetUserID_ValidOnlyAfterSessionStart();
    if (!id.empty())
        return id;
    // A platform failure becomes empty text, so callers must still be ready for a missing id.
    try {
        return DrovelDeviceAndUserPlatformHelpers::GetUserID_PlatformImplementation_Async();
    } catch (...) {
        return {};
    }
}

} // namespace promo
