#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class WorkerPool;

// One HTTP exchange. Only http and https addresses are fetched, on redirects
// too; TLS peers are verified. A redirect never goes from https down to http,
// and the request's headers never follow a redirect to another host or port.
struct HttpRequest {
    std::string Method = "GET"; // "GET", "PUT" or "POST"
    std::string Url;
    std::vector<std::pair<std::string, std::string>> Headers; // sent as given, in order
    std::string Body;                                         // PUT and POST
    std::chrono::milliseconds ConnectTimeout{15000};
    std::chrono::milliseconds TotalTimeout{60000};
    // An answer body longer than this ends the exchange as a failure.
    size_t MaxResponseBytes = 4 * 1024 * 1024;
    bool FollowRedirects = true;
    // PEM certificates trusted in place of the system's (a test's own server);
    // empty: the system's store.
    std::string TrustedCertificatesPem;
};

struct HttpResponse {
    // A 2xx answer arrived whole. Anything else (no answer, another status,
    // time-out, abort, too long an answer) is a failure with Error set.
    bool Ok = false;
    long Status = 0; // the final answer's status; 0 when none arrived
    std::string Body;
    std::string Error;
    bool TimedOut = false;
    bool Aborted = false; // by Abort on the call or the client
    bool TooLarge = false;
    // A redirect pointed where the client does not go (another scheme, or
    // from https down to http); nothing was sent there.
    bool RedirectRefused = false;
};

// A request in flight, shared by the client and the caller.
class HttpCall {
public:
    // Any thread. The exchange ends soon after with Aborted set; the completion
    // still runs once. Aborting a finished call does nothing.
    void Abort() { abortRequested = true; }
    bool AbortRequested() const { return abortRequested; }
    bool Finished() const;
    // Blocks until the completion has run (tests, shutdown). Not on a worker.
    void Wait() const;

private:
    friend class HttpClient;
    void MarkFinished();

    std::atomic<bool> abortRequested{false};
    mutable std::mutex mutex;
    mutable std::condition_variable finishedSignal;
    bool finished = false;
};

// HTTP through libcurl. Asynchronous sends run on a worker pool and call their
// completion on the worker thread: callers hand results to their own thread.
class HttpClient {
public:
    using Completion = std::function<void(const HttpResponse&)>;

    // The client the platform's services share, on the shared worker pool.
    static HttpClient& Shared();

    explicit HttpClient(WorkerPool& pool);
    // Aborts what is in flight and waits for those calls to finish.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Any thread; returns at once. A throwing completion is logged.
    std::shared_ptr<HttpCall> SendAsync(HttpRequest request, Completion onDone);
    // On the calling thread; returns when the exchange has ended.
    HttpResponse Send(const HttpRequest& request);
    // Aborts every call in flight or queued.
    void AbortAll();
    // AbortAll, and every later call ends at once as aborted: the program is
    // quitting. Does not wait for the calls to end.
    void Shutdown();

    // Why the address or method is refused, or empty when it may be sent.
    static std::string RefusalReason(const HttpRequest& request);
    // Why a redirect from one absolute address to the next is not followed, or
    // empty when it may be.
    static std::string RedirectRefusalReason(const std::string& from, const std::string& to);
    // Percent-encodes every byte except letters, digits and "-._~" (a URI data string).
    static std::string EscapeDataString(std::string_view text);

private:
    std::shared_ptr<HttpCall> StartCall();
    HttpResponse Perform(const HttpRequest& request, const HttpCall* call);
    // Perform with any exception turned into a failed response.
    HttpResponse PerformGuarded(const HttpRequest& request, const HttpCall* call);
    // Runs the completion (guarded), then marks the call finished.
    void Finish(HttpCall& call, const Completion& onDone, const HttpResponse& response);
    void Track(const std::shared_ptr<HttpCall>& call);
    void Untrack(const HttpCall* call);

    WorkerPool& pool;
    std::mutex mutex;
    std::condition_variable drained;
    std::vector<std::shared_ptr<HttpCall>> inFlight;
    std::atomic<bool> abortAll{false};
};

} // namespace platform
