/*
 * Sends the client's requests through the platform's HTTP client and takes web addresses apart as
 * text. Send copies a request into the platform's form, blocks on the client that DrovelTasks
 * supplies, and moves the outcome into an answer. The text helpers keep no state; HostOf relies on
 * AuthorityStart.
 */
#include "promo/DrovelHttp.h"

#include <atomic>

#include "platform/net/HttpClient.h"
#include "promo/DrovelTasks.h"
#include "promo/StringUtil.h"

namespace promo {
namespace {

// Zero means no override. Atomic, as a test may set the limits while workers in Send read them.
std::atomic<long long> connectTimeoutMs{0};
std::atomic<long long> totalTimeoutMs{0};

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

DrovelHttpAnswer DrovelHttp::Send(const DrovelHttpRequest& request)
{
    platform::HttpRequest r;
    r.Method = request.Method;
    r.Url = request.Url;
    r.Headers = request.Headers;
    bool identifies = false;
    // One such header is enough, and the prefix is matched in this exact case.
    for (const auto& [name, value] : request.Headers)
        identifies = identifies || name.starts_with("X-ZVQ-");
    if (!request.ContentType.empty())
        r.Headers.emplace_back("Content-Type", request.ContentType);
    r.Body = request.Body;
    // The client's identification must not follow a redirect to another host.
    r.FollowRedirects = !identifies;
    if (request.MaxResponseBytes > 0)
        r.MaxResponseBytes = request.MaxResponseBytes;
    if (long long c = connectTimeoutMs.load(); c > 0)
        r.ConnectTimeout = std::chrono::milliseconds(c);
    if (long long t = totalTimeoutMs.load(); t > 0)
        r.TotalTimeout = std::chrono::milliseconds(t);
    platform::HttpResponse response = DrovelTasks::Http().Send(r);
    DrovelHttpAnswer answer;
    answer.Ok = response.Ok;
    answer.Status = response.Status;
    answer.Body = std::move(response.Body);
    answer.Error = std::move(response.Error);
    answer.TooLarge = response.TooLarge;
    answer.Aborted = response.Aborted;
    return answer;
}

std::string DrovelHttp::EscapeDataString(std::string_view text)
{
    return platform::HttpClient::EscapeDataString(text);
}

std::string DrovelHttp::UnescapeDataString(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must be there: "%41" gives 4 * 16 + 1 = 65, "A", while a last "%4" stays as
        // it is. Output is not scanned again, so "%2541" ends as "%41".
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

size_t DrovelHttp::AuthorityStart(std::string_view url)
{
    const std::string scheme = ToLower(url.substr(0, 8));
    if (scheme.starts_with("http://"))
        return 7;
    if (scheme.starts_with("https://"))
        return 8;
    return std::string_view::npos;
}

std::string DrovelHttp::HostOf(std::string_view url)
{
    const size_t start = AuthorityStart(url);
    if (start == std::string_view::npos)
        return {};
    // start was found in url, so it fits here only while ToLower keeps the length.
    const std::string lower = ToLower(url);
    size_t end = lower.find_first_of("/?#", start);
    std::string authority = lower.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (size_t at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    // An IPv6 address has colons of its own, so it is cut at "]" and keeps its brackets:
    // "[::1]:80" gives "[::1]", an unclosed one gives an empty host.
    if (authority.starts_with("[")) {
        size_t close = authority.find(']');
        return close == std::string::npos ? std::string() : authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

void DrovelHttp::SetTimeoutsForTesting(std::chrono::milliseconds connect, std::chrono::milliseconds total)
{
    connectTimeoutMs = connect.count();
    totalTimeoutMs = total.count();
}

} // namespace promo
