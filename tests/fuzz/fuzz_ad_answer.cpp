// libFuzzer target for the ad answer reader: any text must read to an answer
// and a verdict without escaping.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "promo/AdAnswer.h"

using namespace promo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const AdAnswer answer = AdAnswer::Parse(text);
    // A usable answer has a banner to show, or hides the ads.
    if (!answer.Failure() && answer.ResponseType != ResponseType::AdsHidden && !answer.ImageUrl)
        std::abort();
    AdData delivered;
    answer.CopyTo(delivered);
    return 0;
}
