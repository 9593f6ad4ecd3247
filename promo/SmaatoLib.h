#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "promo/AdData.h"
#include "promo/SmaatoAdData.h"

namespace promo {

// The Smaato ad server's client: the request address, one banner request and
// the reading of its XML answer, with the answer's tracking beacons.
class SmaatoLib {
public:
    static constexpr const char* REQUEST_FAILED = "Error making request or parsing XML";
    // Larger answers are unreadable.
    static constexpr size_t MAX_ANSWER_BYTES = 256 * 1024;
    // Beacons an answer may have called, in answer order; the rest are dropped
    // (each one costs a task and a request).
    static constexpr size_t MAX_BEACONS = 8;

    // Raises DrovelException "Size not supported" for a size the server does not serve.
    static std::string GetRequestURL(int32_t adSpaceID, int32_t publisherID, DrovelAdType drovelAdType);

    // UI thread. Completes once, on the UI queue, with the answer or an error
    // answer; never throws.
    static void RequestAdData(int32_t adSpaceID, int32_t publisherID, DrovelAdType drovelAdType,
                              std::function<void(const SmaatoAdData&)> done);

    // The answer's record, and its first MAX_BEACONS beacon addresses
    // (untrimmed, blank ones left out). Malformed XML, a DTD, text past MAX_ANSWER_BYTES or a missing
    // element give the error answer REQUEST_FAILED.
    static SmaatoAdData ReadAnswer(std::string_view xml, std::vector<std::string>& beacons);
    // Starts one GET per http or https beacon without waiting; others are skipped.
    static void CallBeacons(const std::vector<std::string>& beacons);
};

} // namespace promo
