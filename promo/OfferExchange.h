#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace promo {

// What the promotion and pop-up libraries' exchanges with the service have in
// common: the request on a service address and the scan of a log reply.
class OfferExchange {
public:
    struct QueryPart {
        std::string Name;
        std::string Value;
        // Escaped as URI data; false sends the value as it is.
        bool Escape = true;
    };

    // Worker: a GET of endpoint?session=<the session id>&<parts>&nonce=<nonce>
    // with the client's headers; returns the answer's body. Throws when there
    // is no service address or the exchange fails ("<what> failed: ...").
    static std::string Get(const std::string& endpoint, const std::vector<QueryPart>& parts, int nonce,
                           const char* what);
    // Shows the player each line of a log reply that holds "error" in any
    // case, after prefix, up to platform::MAX_LOGGED_LINES of them; the log
    // counts the rest.
    static void ShowErrorLines(std::string_view reply, const std::string& prefix);
};

} // namespace promo
