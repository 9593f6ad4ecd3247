/*
 * Carries out HTTP exchanges with libcurl, either on a pool thread (SendAsync) or on the caller's
 * (Send). Both take the same path: StartCall tracks the call, PerformGuarded runs the transfer,
 * and Finish delivers the result, wakes waiters and untracks the call. The list of calls in flight
 * is what lets Shutdown abort them and the destructor wait for them. Perform follows redirects
 * itself, one transfer per hop, under a single overall deadline. Failures are reported in the
 * response rather than thrown.
 */
#include "platform/net/HttpClient.h"

#include "platform/system/Guarded.h"

#include "platform/net/BackgroundWork.h"
#include "platform/system/Log.h"
#include "platform/drawing/Text.h"
#include "platform/system/WorkerPool.h"

#include "platform/net/CurlLibrary.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <mutex>

namespace platform {

namespace {

// Used when the request's own value is zero or negative. The total limit covers the whole chain of
// redirects, while the connect limit starts afresh for each hop.
constexpr std::chrono::milliseconds DEFAULT_CONNECT_TIMEOUT{15000};
constexpr std::chrono::milliseconds DEFAULT_TOTAL_TIMEOUT{60000};
constexpr long MAX_REDIRECTS = 8;

// A scheme with something after it.
bool HasScheme(const std::string& url, std::string_view scheme)
{
    return url.size() > scheme.size() && StartsWithNoCase(url, scheme);
}

// Where OnBody puts the answer. The tooLarge flag tells a body over the limit from other write
// errors, which libcurl reports with the same code.
struct Sink {
    std::string* body;
    size_t limit;
    bool tooLarge = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    // Tested before appending, so the body never grows past the limit. With a limit of 10 and 8
    // bytes held, a chunk of 2 fits and a chunk of 3 ends the transfer.
    if (sink->body->size() + n > sink->limit) {
        sink->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    sink->body->append(data, n);
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A non-zero answer makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. An abort thus takes
    // effect at the next progress callback, not at the moment it is requested.
    auto* call = static_cast<const HttpCall*>(user);
    return call && call->AbortRequested() ? 1 : 0;
}

std::chrono::milliseconds OrDefault(std::chrono::milliseconds value, std::chrono::milliseconds fallback)
{
    // libcurl reads 0 as "never": every exchange keeps a limit.
    return value.count() > 0 ? value : fallback;
}

struct UrlParts {
    std::string scheme, host, port;
};

// Scheme, host and port (the scheme's default when none is written), lower
// case; all empty for a text that is no absolute address.
UrlParts PartsOf(const std::string& url)
{
    UrlParts parts;
    const CurlLibrary* curl = CurlLibrary::Get();
    if (!curl)
        return parts;
    CURLU* u = curl->url();
    if (!u)
        return parts;
    // Schemes libcurl does not support are parsed too, so a redirect to one is seen with its real
    // scheme and refused for that.
    if (curl->url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        auto get = [u, curl](CURLUPart part, unsigned flags) {
            char* text = nullptr;
            std::string value;
            if (curl->url_get(u, part, &text, flags) == CURLUE_OK && text)
                value = text;
            // The text was allocated by libcurl and must go back through its own free, which
            // accepts null.
            curl->free(text);
            std::transform(value.begin(), value.end(), value.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
            return value;
        };
        parts.scheme = get(CURLUPART_SCHEME, 0);
        parts.host = get(CURLUPART_HOST, 0);
        parts.port = get(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    }
    curl->url_cleanup(u);
    return parts;
}

// Owns one transfer handle and its header list. libcurl keeps only a pointer to the list, so the
// list has to live until the transfer is over. The handle may be null if creation failed; Perform
// checks this before using it.
struct EasyHandle {
    explicit EasyHandle(const CurlLibrary& lib) : lib(lib), curl(lib.easy_init()) {}
    ~EasyHandle()
    {
        lib.slist_free_all(headers);
        if (curl)
            lib.easy_cleanup(curl);
    }
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;

    const CurlLibrary& lib;
    CURL* curl;
    curl_slist* headers = nullptr;
};

} // namespace

bool HttpCall::Finished() const
{
    std::lock_guard lock(mutex);
    return finished;
}

void HttpCall::Wait() const
{
    // Returns at once if the call has already finished. It must not be called from the call's own
    // completion: finished is set only after the completion returns, so the wait would never end.
    std::unique_lock lock(mutex);
    finishedSignal.wait(lock, [this] { return finished; });
}

void HttpCall::MarkFinished()
{
    {
        // Set under the lock so that a waiter cannot test the flag, miss the signal and then sleep
        // for good.
        std::lock_guard lock(mutex);
        finished = true;
    }
    finishedSignal.notify_all();
}

HttpClient& HttpClient::Shared()
{
    return BackgroundWork::Shared().Http();
}

HttpClient::HttpClient(WorkerPool& pool) : pool(pool) {}

HttpClient::~HttpClient()
{
    // Queued tasks hold a plain pointer to this client, so it must outlive every tracked call.
    // Aborting first keeps the wait short. Destroying the client from a completion would block
    // forever, since that call is still tracked.
    Shutdown();
    std::unique_lock lock(mutex);
    drained.wait(lock, [this] { return inFlight.empty(); });
}

std::string HttpClient::RefusalReason(const HttpRequest& request)
{
    // An empty result means the request may go out. Methods are compared exactly, so "get" is
    // refused.
    if (request.Method != "GET" && request.Method != "PUT" && request.Method != "POST")
        return "unsupported method '" + request.Method + "'";
    if (request.Url.empty())
        return "no address";
    if (!HasScheme(request.Url, "http://") && !HasScheme(request.Url, "https://"))
        return "only http and https addresses are fetched";
    // This also rules out a zero byte, which would cut the address short when it is passed on as a
    // C string.
    for (unsigned char c : request.Url)
        if (c <= 0x20 || c == 0x7f)
            return "address holds a space or control character";
    // A line break in a name or value would start another header line: the value "a\r\nX: b" would
    // send a second header X.
    for (auto& [name, value] : request.Headers) {
        if (name.empty() || name.find_first_of(":\r\n") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos)
            return "malformed header '" + name + "'";
    }
    return {};
}

std::string HttpClient::EscapeDataString(std::string_view text)
{
    static const char* HEX = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Works byte by byte, so a UTF-8 letter becomes several escapes: the bytes C3 A9 give
    // "%C3%A9", and a space (0x20) gives "%20". The unsigned type keeps the table index from going
    // negative for bytes above 0x7F.
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

std::shared_ptr<HttpCall> HttpClient::StartCall()
{
    auto call = std::make_shared<HttpCall>();
    // Tracked first: a Shutdown racing with this either finds the call or has
    // already set the flag read below.
    Track(call);
    if (abortAll)
        call->Abort();
    return call;
}

HttpResponse HttpClient::PerformGuarded(const HttpRequest& request, const HttpCall* call)
{
    // An exception must not get past this point, or Finish would be skipped: waiters would hang
    // and the call would stay in inFlight, blocking the destructor.
    try {
        return Perform(request, call);
    } catch (const std::exception& e) {
        HttpResponse response;
        response.Error = std::string("request failed: ") + e.what();
        return response;
    }
}

void HttpClient::Finish(HttpCall& call, const Completion& onDone, const HttpResponse& response)
{
    // The order matters. The completion runs before the call is marked finished, so whoever
    // returns from Wait sees its effects. Untrack comes last because the client may be destroyed
    // as soon as its list is empty; nothing after it may touch the client.
    if (onDone)
        Guarded("http", "completion", [&] { onDone(response); });
    call.MarkFinished();
    Untrack(&call);
}

std::shared_ptr<HttpCall> HttpClient::SendAsync(HttpRequest request, Completion onDone)
{
    auto call = StartCall();
    // Shared, so the completion is still there when the pool refuses the task.
    auto job = std::make_shared<std::pair<HttpRequest, Completion>>(std::move(request), std::move(onDone));
    bool posted =
        pool.Post([this, call, job] { Finish(*call, job->second, PerformGuarded(job->first, call.get())); });
    if (!posted) {
        // The pool is shutting down: finish the call here so nobody waits on it.
        HttpResponse response;
        // Here the completion runs on the caller's thread, before SendAsync returns, so a caller
        // must not hold a lock that its completion also takes.
        response.Aborted = true;
        response.Error = "worker pool stopped";
        Finish(*call, job->second, response);
    }
    return call;
}

HttpResponse HttpClient::Send(const HttpRequest& request)
{
    // Tracked like an asynchronous call, so AbortAll and Shutdown can also end a blocking Send.
    auto call = StartCall();
    HttpResponse response = PerformGuarded(request, call.get());
    Finish(*call, nullptr, response);
    return response;
}

void HttpClient::AbortAll()
{
    // Reaches only the calls tracked now; ones started later run normally unless Shutdown has set
    // abortAll.
    std::lock_guard lock(mutex);
    for (auto& call : inFlight)
        call->Abort();
}

void HttpClient::Shutdown()
{
    // The flag goes up before the sweep, so a call tracked after the sweep still sees it. This
    // does not wait for the calls to end; the destructor does.
    abortAll = true;
    AbortAll();
}

void HttpClient::Track(const std::shared_ptr<HttpCall>& call)
{
    std::lock_guard lock(mutex);
    inFlight.push_back(call);
}

void HttpClient::Untrack(const HttpCall* call)
{
    std::lock_guard lock(mutex);
    inFlight.erase(std::remove_if(inFlight.begin(), inFlight.end(),
                                  [call](const std::shared_ptr<HttpCall>& c) { return c.get() == call; }),
                   inFlight.end());
    // Signalled with the lock held, so the destructor cannot leave its wait and destroy the
    // condition variable while notify_all is still using it.
    if (inFlight.empty())
        drained.notify_all();
}

std::string HttpClient::RedirectRefusalReason(const std::string& from, const std::string& to)
{
    // Going from http up to https is allowed, the reverse is not. A target that cannot be parsed
    // has an empty scheme and is refused by the first test.
    UrlParts source = PartsOf(from);
    UrlParts target = PartsOf(to);
    if (target.scheme != "http" && target.scheme != "https")
        return "redirect to another scheme refused";
    if (source.scheme == "https" && target.scheme == "http")
        return "redirect from https down to http refused";
    return {};
}

HttpResponse HttpClient::Perform(const HttpRequest& request, const HttpCall* call)
{
    // Checks the request, then makes one transfer per pass of the loop until a final answer, an
    // error or a limit ends it. Ok is set only for a 2xx status. Other final statuses give an
    // error but keep their body, so a caller can still read what a 404 said.
    HttpResponse response;
    if (auto reason = RefusalReason(request); !reason.empty()) {
        response.Error = reason;
        return response;
    }
    // A call aborted while still queued ends here, before libcurl is loaded or a connection is
    // opened.
    if (call && call->AbortRequested()) {
        response.Aborted = true;
        response.Error = "aborted";
        return response;
    }
    const CurlLibrary* lib = CurlLibrary::Get();
    if (!lib) {
        response.Error = "no HTTP library: " + CurlLibrary::Error();
        return response;
    }
    EasyHandle easy(*lib);
    if (!easy.curl) {
        response.Error = "cannot create a transfer";
        return response;
    }
    CURL* c = easy.curl;
    Sink sink{&response.Body, request.MaxResponseBytes};
    char errorText[CURL_ERROR_SIZE] = {};
    const auto totalTimeout = OrDefault(request.TotalTimeout, DEFAULT_TOTAL_TIMEOUT);
    // Fixed once for all hops: with a total of 60 s, a first hop that took 20 s leaves 40 s for
    // the rest.
    const auto deadline = std::chrono::steady_clock::now() + totalTimeout;

    // Redirects are followed here, hop by hop, so each target is checked
    // before anything is sent to it.
    std::string url = request.Url;
    std::string method = request.Method;
    bool withBody = method == "POST" || method == "PUT";
    bool withHeaders = true;
    for (long hop = 0;; ++hop) {
        // Clears the options of the previous hop but keeps open connections, so a redirect to the
        // same server can reuse one. Every option must therefore be set again below on each pass.
        lib->easy_reset(c);
        lib->easy_setopt(c, CURLOPT_URL, url.c_str());
        lib->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        // Makes libcurl hand a 3xx answer back to this loop instead of following it unchecked.
        lib->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        lib->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        lib->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_blob trusted{const_cast<char*>(request.TrustedCertificatesPem.data()),
                          request.TrustedCertificatesPem.size(), CURL_BLOB_COPY};
        if (!request.TrustedCertificatesPem.empty())
            lib->easy_setopt(c, CURLOPT_CAINFO_BLOB, &trusted);
        // Transfers run on several threads, where libcurl's use of signals for timeouts would be
        // unsuitable.
        lib->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Spent time has to end the exchange here, because a timeout of 0 given to libcurl would
        // mean no limit.
        if (left.count() <= 0) {
            response.Body.clear();
            response.TimedOut = true;
            response.Error = "timed out";
            return response;
        }
        lib->easy_setopt(
            c, CURLOPT_CONNECTTIMEOUT_MS,
            static_cast<long>(OrDefault(request.ConnectTimeout, DEFAULT_CONNECT_TIMEOUT).count()));
        lib->easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        lib->easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
        lib->easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
        lib->easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        // Progress reports are off by default; without this OnProgress would not run and an abort
        // would go unnoticed.
        lib->easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        lib->easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
        lib->easy_setopt(c, CURLOPT_XFERINFODATA, call);
        // Lets libcurl refuse early when the server announces a longer body. OnBody still catches
        // answers that come without a length.
        if (request.MaxResponseBytes > 0)
            lib->easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.MaxResponseBytes));

        if (withBody) {
            // The size has to be set before the copy: otherwise libcurl measures the body up to
            // its first zero byte and would cut binary data short.
            lib->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
            lib->easy_setopt(c, CURLOPT_COPYPOSTFIELDS, request.Body.c_str());
            if (method == "PUT")
                lib->easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
        } else {
            lib->easy_setopt(c, CURLOPT_HTTPGET, 1L);
        }
        // The last hop's list can go now, as easy_reset has already made the handle forget it.
        lib->slist_free_all(easy.headers);
        easy.headers = nullptr;
        // The length test of 12 makes the prefix comparison an exact match: "content-type" passes,
        // "Content-Type-X" does not.
        for (auto& [name, value] : request.Headers) {
            // On another host only the body's own description goes along.
            if (!withHeaders && !(withBody && name.size() == 12 && StartsWithNoCase(name, "Content-Type")))
                continue;
            // libcurl reads "Name:" with nothing after it as an order to drop that header; "Name;"
            // sends it with an empty value.
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            easy.headers = lib->slist_append(easy.headers, line.c_str());
        }
        // No 100-continue round trip before a body.
        easy.headers = lib->slist_append(easy.headers, "Expect:");
        lib->easy_setopt(c, CURLOPT_HTTPHEADER, easy.headers);

        // Emptied for each hop because libcurl does not fill it for every error; when it stays
        // empty, the general text for the code is used.
        errorText[0] = '\0';
        response.Body.clear();
        CURLcode rc = lib->easy_perform(c);
        response.Status = 0;
        lib->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.Status);

        if (rc != CURLE_OK) {
            // A partial body is dropped, so a failed transfer never looks like a short answer.
            response.Body.clear();
            if (rc == CURLE_ABORTED_BY_CALLBACK) {
                response.Aborted = true;
                response.Error = "aborted";
            } else if (rc == CURLE_OPERATION_TIMEDOUT) {
                response.TimedOut = true;
                response.Error = "timed out";
            } else if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
                response.TooLarge = true;
                response.Error = "answer larger than " + std::to_string(request.MaxResponseBytes) + " bytes";
            } else {
                response.Error = errorText[0] ? std::string(errorText) : std::string(lib->easy_strerror(rc));
            }
            return response;
        }

        const long status = response.Status;
        // Other 3xx codes, such as 304, are not followed and end as an HTTP status error.
        const bool redirect =
            status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        // libcurl resolves a relative Location into a full address. It stays null without such a
        // header or when following is off, and the 3xx is then the final answer.
        char* location = nullptr;
        if (redirect && request.FollowRedirects)
            lib->easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        if (location == nullptr) {
            if (status >= 200 && status < 300)
                response.Ok = true;
            else
                response.Error = "HTTP status " + std::to_string(status);
            return response;
        }
        // Copied because the text belongs to the handle and would not outlast its next use.
        const std::string next = location;
        response.Body.clear();
        if (auto reason = RedirectRefusalReason(url, next); !reason.empty()) {
            response.RedirectRefused = true;
            response.Error = reason;
            return response;
        }
        // Eight redirects are followed, making nine requests at most: the answer at hop 8 gives 9
        // > 8 and stops.
        if (hop + 1 > MAX_REDIRECTS) {
            response.Error = "too many redirects";
            return response;
        }
        UrlParts from = PartsOf(url), to = PartsOf(next);
        // Keeps headers meant for one server, such as credentials, from reaching another. A move
        // from http to https on the same host also counts, since the port changes from 80 to 443.
        if (from.host != to.host || from.port != to.port)
            withHeaders = false; // and stays off, whatever later hops do
        // A 303 always turns into a GET, a 301 or 302 only for POST. A PUT keeps its method and
        // body on 301 and 302, and 307 and 308 keep both for every method.
        if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
            method = "GET";
            withBody = false;
        }
        url = next;
    }
}

} // namespace platform
