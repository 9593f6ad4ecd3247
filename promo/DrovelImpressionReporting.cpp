/*
 * Collects ad event records in memory, turns them into per-network counters and posts those as
 * text lines over HTTP. ReportImpression appends each record to three lists in one process-wide
 * state and, unless a check is already pending, queues a background check. That check sends the
 * batch once the interval has passed and then writes the new records to the debug log. A
 * suspension, or a forced call, takes the same send path directly on the calling thread. Taking
 * the batch and moving the send time happen under one lock, while network and file work run
 * outside it.
 */
#include "promo/DrovelImpressionReporting.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/host/AppSuspension.h"
#include "platform/system/DelayedTasks.h"
#include "platform/net/HttpClient.h"
#include "platform/system/Log.h"
#include "platform/files/Paths.h"
#include "platform/drawing/Text.h"
#include "platform/host/UiDispatcher.h"
#include "platform/system/WallClock.h"
#include "platform/system/WorkerPool.h"
#include "promo/DrovelFileLogger.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelLib.h"

namespace promo {

namespace {

using Reporting = DrovelImpressionReporting;
using Info = Reporting::ImpressionInfo;

// Indexed by the numeric value of Provider, so both lists must change together and in the same
// order: Microsoft_Video has the value 7 and is entry 7 here. The suffixes matter too, because the
// overlay texts sort networks into banners, videos and interstitials by name.
const char* const PROVIDER_NAMES[] = {
    "ADREQUEST", "Microsoft", "Lifestreet", "Drovel", "Vungle", "Korvane", "Smaato",
    "Microsoft_Video", "Lifestreet_Video", "Vungle_Video", "Korvane_Video", "Amazon_Video",
    "Google_Video", "Facebook_Video", "AppLovinVideoEndpoint_Video", "IronSource_Video",
    "Leadbolt_Video", "Microsoft_Interstitial", "Lifestreet_Interstitial", "Vungle_Interstitial",
    "Korvane_Interstitial", "Amazon_Interstitial", "Google_Interstitial", "Facebook_Interstitial",
    "AppLovinVideoEndpoint_Interstitial", "IronSource_Interstitial", "Leadbolt_Interstitial",
};

// A one-permit semaphore whose wait is bounded.
class Gate {
public:
    // Returns at once when the permit is free, otherwise sleeps until a release or the timeout.
    // The predicate is tested under the mutex, so a spurious wake-up does not hand out a permit
    // that is still held.
    bool TryAcquireFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock guard(mutex);
        if (!freed.wait_for(guard, timeout, [this] { return !held; }))
            return false;
        // Set before the mutex is let go, so two waiters woken close together cannot both get the
        // permit.
        held = true;
        return true;
    }
    void Release()
    {
        {
            std::lock_guard guard(mutex);
            held = false;
        }
        // Notified after the mutex is released, so the woken thread does not run straight into it.
        // One permit came free, so waking one waiter is enough.
        freed.notify_one();
    }

private:
    std::mutex mutex;
    std::condition_variable freed;
    bool held = false;
};

// Releases a permit that was obtained, and only then.
class GateHold {
public:
    // The constructor may block for the whole timeout and does not throw on failure, so the caller
    // has to ask Owned() before touching what the gate protects.
    GateHold(Gate& gate, std::chrono::milliseconds timeout) : gate(gate), owned(gate.TryAcquireFor(timeout)) {}
    ~GateHold()
    {
        if (owned)
            gate.Release();
    }
    // A copy would release the same permit a second time and let two holders in.
    GateHold(const GateHold&) = delete;
    GateHold& operator=(const GateHold&) = delete;
    bool Owned() const { return owned; }

private:
    Gate& gate;
    bool owned;
};

// The single set of data behind all the static methods. Records, callbacks and the task count have
// separate mutexes, so reading a hook or counting a task does not wait for a long aggregation.
struct State {
    std::mutex lock; // the records and the last send time
    // Starts at the first use of the state, not at zero, so the first unforced send is due ten
    // minutes after that.
    platform::WallClock::TimePoint lastSend = platform::WallClock::Now();
    // Records since the last send; SendIfDue empties the list.
    std::vector<Info> aggregated;
    // Not emptied by a send, since the overlay shows totals; it grows by one entry per record.
    std::vector<Info> debugAll; // every record of the run
    // Records not yet written to the debug log; each check that gets the gate swaps the list out.
    std::vector<Info> pendingDebugLines;
    // True from the moment a check is queued until it takes its records, so a burst of records
    // shares one check.
    bool checkScheduled = false;

    Gate sendGate;    // one send check at a time
    Gate fileLogGate; // one append at a time
    std::atomic<int> debugFileExists{-1};
    std::atomic<bool> markerCheckRunning{false};
    // The id of the current suspension subscription, with 0 standing for none.
    std::atomic<int> suspendSubscription{0};

    std::mutex callbackLock;
    std::function<void()> onReported;
    std::function<void()> overlayRefresh;
    Reporting::Hooks hooks;

    std::mutex idleLock;
    std::condition_variable idle;
    int running = 0;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive together.
State& S()
{
    static State state;
    return state;
}

// Returns a copy, so callers can run a hook without holding callbackLock.
Reporting::Hooks CurrentHooks()
{
    auto& s = S();
    std::lock_guard guard(s.callbackLock);
    return s.hooks;
}

// Runs a tracked background task that logs whatever it throws.
void Background(std::function<void()> task)
{
    auto& s = S();
    {
        // Counted before the task is posted; otherwise WaitForIdleForTesting could see zero while
        // a task is queued but not yet started.
        std::lock_guard guard(s.idleLock);
        ++s.running;
    }
    auto body = [task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& e) {
            platform::Log::Write(std::string("impression reporting: ") + e.what());
        } catch (...) {
            platform::Log::Write("impression reporting: unknown failure");
        }
        // Reached after a failure as well, because both handlers above fall through to it; the
        // count then drops once for every run of the body.
        auto& st = S();
        std::lock_guard guard(st.idleLock);
        --st.running;
        st.idle.notify_all();
    };
    auto hooks = CurrentHooks();
    // The hook returns nothing, so the comma expression counts its call as posted; only the worker
    // pool can report a refusal.
    bool posted = hooks.RunInBackground ? (hooks.RunInBackground(body), true)
                                        : platform::WorkerPool::Shared().Post(body);
    // A refused body does not run and cannot lower the count itself. Without this step a waiter
    // for idle would block forever.
    if (!posted) {
        std::lock_guard guard(s.idleLock);
        --s.running;
        s.idle.notify_all();
    }
}

void CheckIfDebugLogFileExistsIfRequired()
{
    auto& s = S();
    // The first test ends the matter once the answer is known. The exchange lets one caller
    // through while a lookup is under way, so many quick records do not queue many lookups.
    if (s.debugFileExists.load() != -1 || s.markerCheckRunning.exchange(true))
        return;
    Background([] {
        auto& st = S();
        // Tested again because TryLogToDebugFile may have found the answer while this task was
        // waiting.
        if (st.debugFileExists.load() == -1)
            st.debugFileExists = Reporting::DoesZvqDebugFileExist() ? 1 : 0;
        st.markerCheckRunning = false;
    });
}

void TryLogToDebugFile(const std::string& text)
{
    // The queued lookup may not have run yet, so the answer is fetched here on the spot. It is
    // then kept: a marker file created later goes unnoticed for the rest of the run.
    if (S().debugFileExists.load() == -1)
        S().debugFileExists = Reporting::DoesZvqDebugFileExist() ? 1 : 0;
    if (S().debugFileExists.load() == 1)
        DrovelFileLogger::LogToConsoleAndFileAsync("Ad Stats", text, true);
}

// Gives a name for the listed codes and the plain number for others, so 404 is logged as
// "NotFound" and 429 as "429".
std::string StatusName(long status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "NoContent";
    case 400: return "BadRequest";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "NotFound";
    case 500: return "InternalServerError";
    case 502: return "BadGateway";
    case 503: return "ServiceUnavailable";
    default: return std::to_string(status);
    }
}

void ExecutePostRequestToServer(const std::string& postContent, std::chrono::milliseconds connect,
                                std::chrono::milliseconds total)
{
    if (!DrovelLib::bLogBannerAdImpressions())
        return; // the aggregate is dropped
    Reporting::Log("##### DrovelImpressionReporting: ExecutePostRequestToServer");
    Reporting::Log(postContent);
    Reporting::Log("##### Result:");
    const std::string url = Reporting::BuildUploadUrl();
    if (url.empty()) {
        Reporting::Log("no mediation-log address");
        Reporting::Log("#####");
        return;
    }
    platform::HttpRequest request;
    request.Method = "POST";
    request.Url = url;
    // Deliberately without the client's identification headers.
    request.Headers = {{"Content-Type", "application/json"}};
    request.Body = postContent;
    request.ConnectTimeout = connect;
    request.TotalTimeout = total;
    // Caps the reply at 65536 bytes, as only a few of its lines are logged anyway.
    request.MaxResponseBytes = 64 * 1024;
    // Blocks the calling thread until the exchange ends or its limits expire, so no record lock
    // may be held here.
    platform::HttpResponse response = platform::HttpClient::Shared().Send(request);
    // The reply is the service's text: a few of its lines, cleaned, and a
    // count of the rest, in one append.
    std::string result = response.Status ? StatusName(response.Status)
                                         : "no answer: " + platform::LoggableText(response.Error);
    // A 2xx status with a failure: the reply broke off (too large, timed out, aborted).
    if (response.Status >= 200 && response.Status < 300 && !response.Ok)
        result += ", then failed: " + platform::LoggableText(response.Error);
    platform::LogLineBudget logged;
    for (std::string_view line : platform::LineRange(response.Body))
        if (logged.Take())
            result += "\n" + platform::LoggableText(line);
    if (logged.Dropped())
        result += "\n" + logged.Rest("reply lines not logged");
    Reporting::Log(result + "\n#####");
}

// Decides and takes the batch under the lock, then uploads without it, so ReportImpression is not
// held up by the network. When two calls overlap, the second finds the list already empty and
// posts nothing twice.
void SendIfDue(bool force, std::chrono::milliseconds connect, std::chrono::milliseconds total)
{
    auto& s = S();
    Reporting::Aggregate aggregate;
    {
        std::lock_guard guard(s.lock);
        const auto now = platform::WallClock::Now();
        // Kept as a fraction, not cut to whole minutes: after 9 min 30 s the value is 9.5, the
        // call returns and the records stay for a later one; at exactly 10 it goes on.
        const double minutes = std::chrono::duration<double, std::ratio<60>>(now - s.lastSend).count();
        if (!force && minutes < Reporting::NumMinutesBetweenServerDataSending)
            return;
        // Moved even when there turns out to be nothing to send, so an empty attempt also starts a
        // new interval.
        s.lastSend = now;
        // Taken and cleared here: these records are gone whatever the upload does.
        aggregate = Reporting::AggregateOnly(s.aggregated);
        s.aggregated.clear();
    }
    if (aggregate.empty()) {
        Reporting::Log("##### DrovelImpressionReporting: ExecutePostRequestToServer: SKIPPING, NO DATA TO SEND");
        return;
    }
    const int64_t ts = Reporting::GetTimestamp();
    const std::string body = Reporting::BuildUploadBody(aggregate, ts);
    Reporting::Log("##### DrovelImpressionReporting: ExecutePostRequestToServer " + std::to_string(ts));
    ExecutePostRequestToServer(body, connect, total);
}

void RunSendCheck()
{
    auto& s = S();
    // Held to the end of the function, so the upload and the debug lines of one check finish
    // before the next check begins.
    GateHold gate(s.sendGate, std::chrono::milliseconds(3000));
    if (!gate.Owned()) {
        // Another check holds it; it will see these records' time too. Retry once free.
        std::lock_guard guard(s.lock);
        if (!s.checkScheduled) {
            s.checkScheduled = true;
            Background(RunSendCheck);
        }
        return;
    }
    // Subscribed to the suspension exactly once, renewed by every check.
    {
        // The old id is swapped for 0 before it is unsubscribed, so no one else can pick up the
        // same id and unsubscribe it again.
        const int previous = s.suspendSubscription.exchange(0);
        if (previous)
            platform::AppSuspension::Unsubscribe(previous);
        const int id = platform::AppSuspension::Subscribe([] { Reporting::OnAppSuspend(); });
        if (const int raced = s.suspendSubscription.exchange(id))
            platform::AppSuspension::Unsubscribe(raced);
    }
    std::vector<Info> records;
    {
        std::lock_guard guard(s.lock);
        // The flag is cleared and the records are taken under one lock. A record added before this
        // point is in this batch; one added after it finds the flag clear and queues a check of
        // its own.
        s.checkScheduled = false;
        records.swap(s.pendingDebugLines);
    }
    auto hooks = CurrentHooks();
    SendIfDue(false, hooks.ConnectTimeout, hooks.TotalTimeout);
    for (const auto& record : records) {
        // Aggregating a single record gives one entry whose counters are 0 or 1. A Vungle_Video
        // request therefore logs "Vungle_Video: Video: Req:1, Loaded:0" and so on, next to a
        // banner and an interstitial line full of zeros.
        for (const auto& [name, counters] : Reporting::AggregateOnly({record})) {
            TryLogToDebugFile(name + ": Banner: " + counters.ToStringDebug_Banner());
            TryLogToDebugFile(name + ": Video: " + counters.ToStringDebug_Video());
            TryLogToDebugFile(name + ": Interstitial: " + counters.ToStringDebug_Interstitial());
        }
    }
}

std::string Switch()
{
    return DrovelLib::bLogBannerAdImpressions() ? "True" : "False";
}

// Copies the list so that the aggregation for the overlay runs without blocking reporters.
std::vector<Info> DebugCopy()
{
    std::lock_guard guard(S().lock);
    return S().debugAll;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size test must come first: for a shorter text the unsigned subtraction would wrap around
    // and compare would throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

const char* DrovelImpressionReporting::ProviderName(Provider provider)
{
    // A negative value becomes a very large index in this cast, so the one upper bound check below
    // catches it too.
    const auto i = static_cast<size_t>(provider);
    return i < std::size(PROVIDER_NAMES) ? PROVIDER_NAMES[i] : "Unknown";
}

// Sets the four banner flags; the twelve video and interstitial flags keep their default of false.
DrovelImpressionReporting::ImpressionInfo::ImpressionInfo(Provider provider, bool request, bool impression,
                                                          bool error, bool click)
    : _provider(provider), _timestamp(GetTimestamp())
{
    Flags[AdRequest] = request;
    Flags[SuccessfulImpression] = impression;
    Flags[AdError] = error;
    Flags[AdClick] = click;
}

Info DrovelImpressionReporting::ImpressionInfo::CreateForVideo(Provider provider, bool request, bool loaded,
                                                               bool noFill, bool finished, bool error, bool click)
{
    Info info;
    info._provider = provider;
    info._timestamp = GetTimestamp();
    // The order must match the enum from VideoAdRequest on, since the loop writes by offset:
    // finished is element 3 and lands in flag 4 + 3 = 7, VideoFinished.
    const bool flags[] = {request, loaded, noFill, finished, error, click};
    for (int i = 0; i < 6; ++i)
        info.Flags[VideoAdRequest + i] = flags[i];
    return info;
}

Info DrovelImpressionReporting::ImpressionInfo::CreateForInterstitial(Provider provider, bool request,
                                                                      bool loaded, bool noFill, bool finished,
                                                                      bool error, bool click)
{
    Info info;
    info._provider = provider;
    info._timestamp = GetTimestamp();
    // Same layout as for videos but starting at flag 10, so click, element 5, fills flag 15, the
    // last one.
    const bool flags[] = {request, loaded, noFill, finished, error, click};
    for (int i = 0; i < 6; ++i)
        info.Flags[InterstitialAdRequest + i] = flags[i];
    return info;
}

std::string DrovelImpressionReporting::ProviderAggregator::ToStringDebug_Banner() const
{
    return "Req:" + std::to_string(Counters[Info::AdRequest]) +
           ",Impress:" + std::to_string(Counters[Info::SuccessfulImpression]) +
           ",Error:" + std::to_string(Counters[Info::AdError]) + ",Click:" + std::to_string(Counters[Info::AdClick]);
}

namespace {
// Reads six neighbouring counters, so first must be the start of a video or interstitial block;
// with 10 it reaches 15, the end of the array.
std::string SixCounters(const std::array<int32_t, Info::FlagCount>& c, int first)
{
    return "Req:" + std::to_string(c[first]) + ", Loaded:" + std::to_string(c[first + 1]) +
           ", NoFill:" + std::to_string(c[first + 2]) + ", Finished:" + std::to_string(c[first + 3]) +
           ", Error:" + std::to_string(c[first + 4]) + ", Click:" + std::to_string(c[first + 5]);
}
} // namespace

std::string DrovelImpressionReporting::ProviderAggregator::ToStringDebug_Video() const
{
    return SixCounters(Counters, Info::VideoAdRequest);
}

std::string DrovelImpressionReporting::ProviderAggregator::ToStringDebug_Interstitial() const
{
    return SixCounters(Counters, Info::InterstitialAdRequest);
}

void DrovelImpressionReporting::ReportImpression(const ImpressionInfo& info)
{
    auto& s = S();
    try {
        CheckIfDebugLogFileExistsIfRequired();
        bool scheduleCheck = false;
        {
            std::lock_guard guard(s.lock);
            s.aggregated.push_back(info);
            s.debugAll.push_back(info);
            s.pendingDebugLines.push_back(info);
            // Set under the same lock as the appends, so of several threads reporting together
            // just one queues the check.
            if (!s.checkScheduled)
                scheduleCheck = s.checkScheduled = true;
        }
        std::function<void()> callback;
        {
            std::lock_guard guard(s.callbackLock);
            // Copied here and called after the lock is released, so a callback may itself replace
            // the callback without deadlocking.
            callback = s.onReported;
        }
        if (callback)
            callback();
        if (scheduleCheck)
            Background(RunSendCheck);
    } catch (const std::exception& e) {
        platform::Log::Write(std::string("impression reporting: ") + e.what());
    } catch (...) {
        platform::Log::Write("impression reporting: unknown failure");
    }
    // A separate block, so an exception in the part above does not cost the overlay its refresh.
    try {
        std::function<void()> refresh;
        Hooks hooks;
        {
            std::lock_guard guard(s.callbackLock);
            refresh = s.overlayRefresh;
            hooks = s.hooks;
        }
        if (!refresh)
            return;
        // The timer only passes the refresh on to the UI queue. It holds its own copy, so a
        // refresh replaced within the 500 ms still runs once for this record.
        auto later = [refresh] { platform::UiDispatcher::Main().RunAsync(refresh); };
        if (hooks.RunAfter)
            hooks.RunAfter(std::chrono::milliseconds(500), later);
        else
            platform::DelayedTasks::Shared().RunAfter(std::chrono::milliseconds(500), later);
    } catch (...) {
        // the overlay refresh is best effort
    }
}

int64_t DrovelImpressionReporting::GetTimestamp()
{
    return platform::WallClock::UnixSeconds();
}

bool DrovelImpressionReporting::IsBannerProvider(const std::string& providerString)
{
    // Relies on banner names having no underscore: "Vungle" passes, "Vungle_Video" does not.
    return providerString.find('_') == std::string::npos;
}

// Groups by name with a linear search, which is cheap for so few names and keeps the order of
// first occurrence. Smaato request, Vungle request, Smaato impression give Smaato with one request
// and one impression, then Vungle with one request.
DrovelImpressionReporting::Aggregate DrovelImpressionReporting::AggregateOnly(const std::vector<ImpressionInfo>& source)
{
    Aggregate result;
    for (const auto& record : source) {
        const std::string key = ProviderName(record._provider);
        auto it = std::find_if(result.begin(), result.end(), [&](const auto& e) { return e.first == key; });
        if (it == result.end()) {
            result.emplace_back(key, ProviderAggregator{});
            it = std::prev(result.end());
        }
        // Flags and Counters share one index layout, so a record that sets several flags raises
        // several counters.
        for (size_t i = 0; i < record.Flags.size(); ++i)
            if (record.Flags[i])
                ++it->second.Counters[i];
    }
    return result;
}

// Three requests, two impressions and one error for Smaato at 1700000000 become
// "Smaato@1700000000:3,2,1" and CRLF. Clicks are left out, and a network with video events alone
// still gets a line, with 0,0,0.
std::string DrovelImpressionReporting::BuildUploadBody(const Aggregate& aggregate, int64_t timestamp)
{
    std::string body;
    for (const auto& [name, c] : aggregate)
        body += name + "@" + std::to_string(timestamp) + ":" + std::to_string(c.Counters[Info::AdRequest]) + "," +
                std::to_string(c.Counters[Info::SuccessfulImpression]) + "," +
                std::to_string(c.Counters[Info::AdError]) + "\r\n";
    return body;
}

std::string DrovelImpressionReporting::BuildUploadUrl()
{
    const std::string base = DrovelLib::GetURLs().MEDIATION_LOG_URL_V1;
    // An empty result tells ExecutePostRequestToServer to log that there is no address and skip
    // the exchange.
    if (base.empty())
        return {};
    // The query is opened here, so the configured address must not carry one already. A missing
    // application key is sent as an empty value.
    return base + "?user=" + DrovelHttp::EscapeDataString(DrovelLib::GetUserID_ValidOnlyAfterSessionStart()) +
           "&session=" + std::to_string(DrovelLib::GetSessionId()) +
           "&appkey=" + DrovelHttp::EscapeDataString(DrovelLib::GetApplicationKey().value_or(""));
}

// Runs on the caller's thread and returns after the exchange, so a due call can block for up to
// the total timeout. It does not wait for the send gate.
void DrovelImpressionReporting::TrySendingToServer(bool bForceSend)
{
    auto hooks = CurrentHooks();
    SendIfDue(bForceSend, hooks.ConnectTimeout, hooks.TotalTimeout);
}

void DrovelImpressionReporting::OnAppSuspend()
{
    try {
        auto hooks = CurrentHooks();
        // The window is closing: the exchange gets a short, fixed budget.
        SendIfDue(true, std::min(hooks.ConnectTimeout, hooks.SuspendTimeout), hooks.SuspendTimeout);
    } catch (const std::exception& e) {
        platform::Log::Write(std::string("impression reporting at suspension: ") + e.what());
    } catch (...) {
        platform::Log::Write("impression reporting at suspension failed");
    }
}

std::string DrovelImpressionReporting::GetDataForDebugText()
{
    std::string text = " | Stats: Server Log Impr: " + Switch() + "\n Banners: ";
    // Aggregates the records of the whole run, so an upload does not reset the figures shown.
    for (const auto& [name, c] : AggregateOnly(DebugCopy()))
        if (IsBannerProvider(name))
            text += "(" + name + " " + c.ToStringDebug_Banner() + ") ";
    return text;
}

std::string DrovelImpressionReporting::GetDataForDebugText_VideosAndInterstitials()
{
    // One aggregate feeds both sections, so videos and interstitials show the same moment even
    // while records arrive.
    const auto aggregate = AggregateOnly(DebugCopy());
    std::string text = " | Stats: Server Log Impr: " + Switch() + "\n Videos: \n";
    for (const auto& [name, c] : aggregate)
        if (EndsWith(name, Postfix_Video))
            text += "(" + name + " " + c.ToStringDebug_Video() + ") \n";
    text += "\n Interstitials: \n";
    for (const auto& [name, c] : aggregate)
        if (EndsWith(name, Postfix_Interstitial))
            text += "(" + name + " " + c.ToStringDebug_Interstitial() + ") \n";
    return text + "\n";
}

int DrovelImpressionReporting::DoesDebugLogFileExist()
{
    return S().debugFileExists.load();
}

bool DrovelImpressionReporting::DoesZvqDebugFileExist()
{
    std::error_code error;
    // With the error code argument a failed lookup counts as absent instead of throwing.
    return std::filesystem::exists(platform::LocalFolder() / DebugFileNameForDebugActivation, error);
}

void DrovelImpressionReporting::SetOnImpressionReported(std::function<void()> callback)
{
    // Only later reports see the new callback; one that has already copied the old one still calls
    // it.
    std::lock_guard guard(S().callbackLock);
    S().onReported = std::move(callback);
}

void DrovelImpressionReporting::SetDelayedOverlayRefresh(std::function<void()> refresh)
{
    std::lock_guard guard(S().callbackLock);
    S().overlayRefresh = std::move(refresh);
}

void DrovelImpressionReporting::Log(const std::string& text)
{
    auto& s = S();
    // Serialises the appends. The wait is short because this also runs during a suspension, where
    // the time is limited.
    GateHold gate(s.fileLogGate, std::chrono::milliseconds(300));
    if (!gate.Owned())
        return; // a line is lost rather than the caller held
    try {
        std::error_code error;
        const auto folder = platform::LocalFolder();
        // A failure here is ignored, and the append below is tried regardless.
        std::filesystem::create_directories(folder, error);
        platform::AppendToLogFile(folder / LogFileName, text + '\n');
    } catch (...) {
        // the log is best effort
    }
}

void DrovelImpressionReporting::SetHooksForTesting(Hooks hooks)
{
    std::lock_guard guard(S().callbackLock);
    S().hooks = std::move(hooks);
}

void DrovelImpressionReporting::ResetForTesting()
{
    // Comes first so that no background check is still reading or clearing the lists while they
    // are reset. It must not be called from such a task, which would wait for itself.
    WaitForIdleForTesting();
    auto& s = S();
    {
        std::lock_guard guard(s.lock);
        s.aggregated.clear();
        s.debugAll.clear();
        s.pendingDebugLines.clear();
        s.lastSend = platform::WallClock::Now();
    }
    // Back to unknown, so the next record looks for the marker file again. Hooks and callbacks
    // stay as they were set.
    s.debugFileExists = -1;
}

void DrovelImpressionReporting::WaitForIdleForTesting()
{
    auto& s = S();
    std::unique_lock guard(s.idleLock);
    // A task that queues another raises the count before its own is taken off, so the wait covers
    // the whole chain. The delayed overlay refresh is not counted.
    s.idle.wait(guard, [&] { return s.running == 0; });
}

} // namespace promo
