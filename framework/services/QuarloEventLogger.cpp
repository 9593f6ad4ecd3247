/*
 * Turns a tag and a message into a small JSON body and sends it over the shared HTTP client, for
 * two loggers that differ in identity, extra headers and message text. A log call composes the
 * text, lets BuildBody escape it and add the stored name and version, and passes the result to
 * Send, inside platform::Guarded. Both loggers share the address, the time limits, BuildBody and
 * Send, while each keeps its own name and version. SetAppNameAndVersion has to run before the
 * first event, which otherwise carries NOT_SET.
 */
#include "framework/services/QuarloEventLogger.h"

#include "framework/services/DrovelQuarloEventLogger.h"
#include "platform/system/Guarded.h"
#include "platform/net/HttpClient.h"
#include "platform/system/Log.h"

#include "BuildConfig.h"

#include <exception>
#include <mutex>

namespace framework::services {

namespace {

constexpr const char* NOT_SET = "NOT_SET";

// Name and version of one logger; replaced as a pair while sends may read them.
struct Identity {
    std::mutex mutex;
    std::string name = NOT_SET;
    std::string version = NOT_SET;

    void Set(const std::string& n, const std::string& v)
    {
        std::lock_guard lock(mutex);
        name = n;
        version = v;
    }
    // Copies both strings under one lock, so a body cannot pair an old name with a new version.
    // Two separate calls, such as GameName and then GameVersion, have no such guarantee.
    std::pair<std::string, std::string> Get()
    {
        std::lock_guard lock(mutex);
        return {name, version};
    }
};

// Constructed on first use, which C++ makes thread-safe, so it does not depend on the order in
// which static objects are initialised.
Identity& FrameworkIdentity()
{
    static Identity identity;
    return identity;
}

Identity& DrovelIdentity()
{
    static Identity identity;
    return identity;
}

std::string RemoveAll(std::string text, const std::string& what)
{
    // An empty search text is found at every position and erases nothing, so the loop below would
    // never end.
    if (what.empty())
        return text;
    // The search resumes where the erased text began, so a match formed across the joint is left
    // alone: removing "ab" from "aabb" gives "ab".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
    return text;
}

QuarloEventLogger::Headers WithDrovelHeaders()
{
    QuarloEventLogger::Headers headers;
    // The hook is asked again for each send, so its values may change between events; without one
    // the list stays empty.
    if (DrovelQuarloEventLogger::SetRequestHeaders)
        DrovelQuarloEventLogger::SetRequestHeaders(headers);
    return headers;
}

} // namespace

std::string QuarloEventLogger::LogServletAddress = config::EVENT_LOG_ADDRESS;
namespace {
// Named once because the definitions below and ResetForTesting must agree: 15 seconds to connect,
// 30 for the whole exchange.
constexpr std::chrono::milliseconds DEFAULT_CONNECT_TIMEOUT{15000};
constexpr std::chrono::milliseconds DEFAULT_TOTAL_TIMEOUT{30000};
} // namespace

// Unlike the identities, these settings have no lock, so change them only while no other thread is
// logging.
std::chrono::milliseconds QuarloEventLogger::ConnectTimeout{DEFAULT_CONNECT_TIMEOUT};
std::chrono::milliseconds QuarloEventLogger::TotalTimeout{DEFAULT_TOTAL_TIMEOUT};
std::function<std::optional<std::string>()> QuarloEventLogger::DeviceAndSessionInfoSource;
std::function<void(QuarloEventLogger::Headers&)> DrovelQuarloEventLogger::SetRequestHeaders;

// Escapes text for use between JSON quotes, which the caller supplies. None and empty both give an
// empty string, so the server cannot tell them apart.
std::string QuarloEventLogger::cleanForJSON(const std::optional<std::string>& s)
{
    if (!s || s->empty())
        return {};
    std::string out;
    out.reserve(s->size() + 8);
    for (char ch : *s) {
        // Unsigned, so that UTF-8 bytes from 128 up count as large values and pass the test in the
        // default branch; as negative chars they would be dropped.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case 8:
            out += "\\b";
            break;
        case 9:
            out += "\\t";
            break;
        case 10:
            out += "\\n";
            break;
        case 12:
            out += "\\f";
            break;
        case 13:
            out += "\\r";
            break;
        case '"':
        case '\\':
        case '/':
            out += '\\';
            out += ch;
            break;
        default:
            if (c >= 32)
                out += ch;
            break;
        }
    }
    return out;
}

// Escapes only the tag and the message. The name and version go in as they stand, so they must not
// hold quotes, backslashes or control characters.
std::string QuarloEventLogger::BuildBody(const std::string& name, const std::string& version,
                                         const std::optional<std::string>& tag,
                                         const std::optional<std::string>& message)
{
    return " { \"appName\":\"" + name + "\",    \"appVersion\":\"" + version + "\",    \"tag\":\"" +
           cleanForJSON(tag) + "\",    \"message\":\"" + cleanForJSON(message) + "\" }";
}

// The prefix is removed here, not when the name is stored, so GameName still returns the full
// name. It goes wherever it occurs in the name, not just at the front.
std::string QuarloEventLogger::makeJsonStringForRequest(const std::optional<std::string>& tag,
                                                        const std::optional<std::string>& message)
{
    auto [name, version] = FrameworkIdentity().Get();
    return BuildBody(RemoveAll(name, config::MAKER_DOMAIN_PREFIX), version, tag, message);
}

// A failing or silent source yields a marker text in place of the line, so trouble with the device
// information does not cost the event itself.
std::string QuarloEventLogger::GetDeviceAndSessionInfo()
{
    std::optional<std::string> line;
    try {
        if (DeviceAndSessionInfoSource)
            line = DeviceAndSessionInfoSource();
    } catch (...) {
        return "EXCEPTION_GETTING_DEVICE_INFO";
    }
    if (!line)
        return "NULL_ERROR_GETTING_DEVICE_INFO ## ";
    return " DevInfo: " + *line + "  ##   ";
}

// Works on raw text; escaping follows in BuildBody and so covers the device line too. "boom"
// becomes "@@@  boom", and an absent message leaves the start tag alone.
std::string QuarloEventLogger::PrepareMessage(const std::optional<std::string>& message,
                                              bool appendFullDeviceAndSessionInfo)
{
    std::string text = ExceptionStartTag + message.value_or("");
    if (appendFullDeviceAndSessionInfo)
        text = GetDeviceAndSessionInfo() + "   " + text;
    return text;
}

std::string QuarloEventLogger::GetAppVersionBasedOnPlatform()
{
    // The version is a build setting here, so reading it cannot fail.
    return config::PACKAGE_VERSION;
}

void QuarloEventLogger::SetAppNameAndVersion(const std::string& appName)
{
    FrameworkIdentity().Set(appName, GetAppVersionBasedOnPlatform());
}

std::string QuarloEventLogger::GameName()
{
    return FrameworkIdentity().Get().first;
}

std::string QuarloEventLogger::GameVersion()
{
    return FrameworkIdentity().Get().second;
}

// Hands one request to the shared client and reports failure only in the local log, with no result
// for the caller. Address and limits are copied into the request, so later changes to the settings
// do not touch it.
void QuarloEventLogger::Send(const std::string& address, const std::string& body, Headers headers,
                             bool blocking)
{
    platform::HttpRequest request;
    request.Method = HttpMethod;
    request.Url = address;
    request.Headers = std::move(headers);
    // Appended after the caller's headers without looking for an existing entry, so a header hook
    // that adds its own Content-Type ends up with two.
    request.Headers.emplace_back("Content-Type", ContentType);
    request.Body = body;
    request.ConnectTimeout = ConnectTimeout;
    request.TotalTimeout = TotalTimeout;
    // The answer is not read, only its status line and a little of its body.
    request.MaxResponseBytes = 64 * 1024;
    auto& client = platform::HttpClient::Shared();
    if (blocking) {
        auto response = client.Send(request);
        if (!response.Ok)
            platform::Log::Write("event log: not sent: " + response.Error);
        return;
    }
    // The request is moved in and the callback captures nothing, so no local of this call has to
    // outlive it.
    client.SendAsync(std::move(request), [](const platform::HttpResponse& response) {
        if (!response.Ok)
            platform::Log::Write("event log: not sent: " + response.Error);
    });
}

void QuarloEventLogger::LogBlocking(const std::optional<std::string>& tag,
                                    const std::optional<std::string>& message,
                                    bool appendFullDeviceAndSessionInfo)
{
    platform::Guarded("event log", "sending", [&] {
        Send(LogServletAddress,
             makeJsonStringForRequest(tag, PrepareMessage(message, appendFullDeviceAndSessionInfo)), {},
             true);
    });
}

// Only the exchange is deferred: the device source runs and the body is built before Send is
// called, so a slow source still holds up the caller.
void QuarloEventLogger::LogAsync(const std::optional<std::string>& tag,
                                 const std::optional<std::string>& message,
                                 bool appendFullDeviceAndSessionInfo)
{
    platform::Guarded("event log", "sending", [&] {
        Send(LogServletAddress,
             makeJsonStringForRequest(tag, PrepareMessage(message, appendFullDeviceAndSessionInfo)), {},
             false);
    });
}

// ---- the promotion client's twin ----

std::string DrovelQuarloEventLogger::makeJsonStringForRequest(const std::optional<std::string>& tag,
                                                              const std::optional<std::string>& message)
{
    // Uses the twin's own identity and, unlike the framework's version, leaves the name
    // unshortened.
    auto [name, version] = DrovelIdentity().Get();
    return QuarloEventLogger::BuildBody(name, version, tag, message);
}

// The message goes out without start tag or device line, since PrepareMessage is not used here.
// Headers are gathered inside the guarded lambda, so a throwing hook is handled like a failed
// send.
void DrovelQuarloEventLogger::LogBlocking(const std::optional<std::string>& tag,
                                          const std::optional<std::string>& message)
{
    platform::Guarded("event log", "sending", [&] {
        QuarloEventLogger::Send(QuarloEventLogger::LogServletAddress, makeJsonStringForRequest(tag, message),
                                WithDrovelHeaders(), true);
    });
}

void DrovelQuarloEventLogger::LogAsync(const std::optional<std::string>& tag,
                                       const std::optional<std::string>& message)
{
    platform::Guarded("event log", "sending", [&] {
        QuarloEventLogger::Send(QuarloEventLogger::LogServletAddress, makeJsonStringForRequest(tag, message),
                                WithDrovelHeaders(), false);
    });
}

void DrovelQuarloEventLogger::SetAppNameAndVersion(const std::string& appName)
{
    DrovelIdentity().Set(appName, GetAppVersionBasedOnPlatform());
}

std::string DrovelQuarloEventLogger::GetAppVersionBasedOnPlatform()
{
    return QuarloEventLogger::GetAppVersionBasedOnPlatform();
}

std::string DrovelQuarloEventLogger::GameName()
{
    return DrovelIdentity().Get().first;
}

std::string DrovelQuarloEventLogger::GameVersion()
{
    return DrovelIdentity().Get().second;
}

// Covers the twin as well, because both loggers use the same address and limits. A new static
// setting has to be added here too, or it leaks from one test into the next.
void QuarloEventLogger::ResetForTesting()
{
    LogServletAddress = config::EVENT_LOG_ADDRESS;
    ConnectTimeout = DEFAULT_CONNECT_TIMEOUT;
    TotalTimeout = DEFAULT_TOTAL_TIMEOUT;
    DeviceAndSessionInfoSource = nullptr;
    DrovelQuarloEventLogger::SetRequestHeaders = nullptr;
    FrameworkIdentity().Set(NOT_SET, NOT_SET);
    DrovelIdentity().Set(NOT_SET, NOT_SET);
}

} // namespace framework::services
