#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "promo/AdData.h"

namespace promo {

// What an "/adrequest" answer says, read without touching the client. A
// repeated key keeps its last value. Reading stops at a "type:" value that is
// not a number; what was read before it is kept.
struct AdAnswer {
    std::optional<std::string> ClickUrl;
    std::optional<std::string> ImageUrl;
    promo::ResponseType ResponseType = promo::ResponseType::Unknown;
    std::optional<std::string> MarketId;
    std::optional<CapabilityList> Fallback;
    int32_t SomaPublisherId = 0;
    int32_t SomaAdSpaceId = 0;
    // URL-decoded.
    std::optional<std::string> VelisKey;
    // The last "error:" value: the service's own error.
    std::optional<std::string> Error;
    // A "type:" value that is not a number.
    bool Malformed = false;

    // Also the text of any other failure of the request.
    static constexpr const char* REQUEST_EXCEPTION = "Exception while requesting ad";
    static constexpr const char* NO_AD = "Reporting no ad!";

    static AdAnswer Parse(std::string_view body);
    // Why the answer is not shown: REQUEST_EXCEPTION when malformed, else the service's error, else
    // NO_AD for a kind without a banner to show; none for a usable answer
    // (an own banner with an "image:" line, or ads hidden).
    std::optional<std::string> Failure() const;
    // Copies the answer's fields into data (not its requestor or error).
    void CopyTo(AdData& data) const;
};

} // namespace promo
