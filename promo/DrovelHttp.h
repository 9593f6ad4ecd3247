#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace promo {

struct DrovelHttpRequest {
    std::string Method = "GET";
    std::string Url;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string ContentType;
    std::string Body;
    // Zero: the platform's default cap.
    size_t MaxResponseBytes = 0;
};

struct DrovelHttpAnswer {
    // True only for a 2xx answer read to its end.
    bool Ok = false;
    long Status = 0;
    std::string Body;
    // Why it failed; never holds the address (queries carry the key).
    std::string Error;
    bool TooLarge = false;
    // Ended by the client (an abort, or the client stopping), not by the peer.
    bool Aborted = false;
};

// The client's HTTP exchanges, on the platform's HTTP layer.
class DrovelHttp {
public:
    // Blocking: call it on a worker thread.
    static DrovelHttpAnswer Send(const DrovelHttpRequest& request);

    // URI data escaping, the platform's: all but letters, digits and "-._~" as %XX of UTF-8 bytes.
    static std::string EscapeDataString(std::string_view text);
    // %XX to bytes; a malformed escape stays as it is.
    static std::string UnescapeDataString(std::string_view text);
    // Where the authority begins in an address whose scheme is http or https
    // (any case); npos for anything else.
    static size_t AuthorityStart(std::string_view url);
    // Lower-cased host of an http or https address, empty for anything else.
    static std::string HostOf(std::string_view url);

    // Shorter limits for loopback tests; zero restores the defaults (15 s, 60 s).
    static void SetTimeoutsForTesting(std::chrono::milliseconds connect, std::chrono::milliseconds total);
};

} // namespace promo
