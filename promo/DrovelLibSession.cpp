#include "promo/DrovelLib.h"

#include "framework/services/StoppableJson.h"
#include "platform/system/Guarded.h"
#include "platform/system/Log.h"
#include "platform/system/WallClock.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelImageCache.h"
#include "promo/DrovelLibState.h"
#include "promo/DrovelPopupLib.h"
#include "promo/DrovelPromoLib.h"
#include "promo/DrovelState.h"
#include "promo/DrovelTasks.h"
#include "promo/SessionAnswer.h"
#include "promo/StringUtil.h"

// The session protocol: the start, its answer, the held ad requests and the restart.
namespace promo {
namespace detail {
namespace {

// Answers held requests with the connection error, in order, on this thread.
void FailHeldRequests(const std::vector<AdRequestQueueObject>& taken)
{
    for (const auto& request : taken) {
        if (request.adDataAction)
            platform::Guarded("promotion client", "ad receiver", [&] {
                request.adDataAction(AdData::WithError(DrovelLib::CANNOT_CONNECT), false);
            });
    }
}

// A follow-up step of the start: its failure is logged, the start goes on.
void RunStep(const char* what, const std::function<void()>& step)
{
    platform::Guarded("SendSessionStartAsync", what, step);
}

// Takes what the answer set, in the order the start reads it; a refused key
// or an unreadable answer then fails the start.
void ApplySessionAnswer(const SessionAnswer& read)
{
    State& s = S();
    if (read.LastError) {
        std::lock_guard guard(s.configLock);
        s.sessionError = *read.LastError;
    }
    for (const std::string& error : read.Errors)
        Log("SendSessionStartAsync: error: " + LoggableText(error));
    if (read.ErrorCount > read.Errors.size())
        Log("SendSessionStartAsync: " +
            platform::MoreLines(read.ErrorCount - read.Errors.size(), "error lines not logged"));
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

} // namespace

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
        const SessionAnswer read = SessionAnswer::Parse(answer.Body, DrovelTasks::IsStopping);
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
                        config = Mediation::ParseConfig(*read.MediationText, DrovelTasks::IsStopping);
                    } catch (const framework::services::ParseStopped&) {
                        throw; // a configuration left unread must not replace the cached one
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
    // Offers are asked for after an answer read to its end, not after a failed
    // exchange, and only by the instance that owns the image folder: another
    // shows what is cached.
    if (!answered || !(s.loadCrossPromoAds || s.loadPopupAds) || !DrovelImageCache::TakeFolder())
        return;
    bool promotionsSaved = !s.loadCrossPromoAds;
    if (s.loadCrossPromoAds)
        RunStep("promotions", [&] { promotionsSaved = DrovelPromoLib::RequestPromos(); });
    if (s.loadPopupAds)
        RunStep("pop-ups", DrovelPopupLib::RequestPopupIfRequired);
    // Both answers are processed: the folder keeps what the two libraries
    // name. Until the promotions' file is rewritten it may name files that
    // no record in memory does, and a stop part-way leaves the folder as it is.
    if (promotionsSaved && !DrovelTasks::IsStopping())
        RunStep("image sweep", [] { DrovelImageCache::Sweep(); });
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
    DrovelImageCache::SetUser(DrovelImageCache::User::Promotions, DrovelPromoLib::ImageFileNamesInUse);
    DrovelImageCache::SetUser(DrovelImageCache::User::Popup, DrovelPopupLib::ImageFileNamesInUse);
    if (s.loadCrossPromoAds || s.loadPopupAds)
        DrovelImageCache::TakeFolder();
    // The cached promotions are in memory before the answer: an answer whose
    // images fail then still saves them.
    if (s.loadCrossPromoAds)
        RunStep("promotions start", DrovelPromoLib::InitializeAsync);
    SessionStart();
    if (s.loadPopupAds)
        RunStep("pop-ups start", DrovelPopupLib::InitializeAsync);
    // Both caches are loaded: the files an earlier version kept under the
    // older names that no kept record took over go. A stop may have cut a
    // load short: then they stay for the next run to take over.
    if ((s.loadCrossPromoAds || s.loadPopupAds) && !DrovelTasks::IsStopping())
        RunStep("older image files", [] { DrovelImageCache::RemoveOlderFilesNotTakenOver(); });
}

} // namespace detail

using namespace detail;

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

} // namespace promo
