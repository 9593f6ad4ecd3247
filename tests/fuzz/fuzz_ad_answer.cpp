// libFuzzer target for the ad answer reader: any text must read to an answer
// and a verdict without escaping.
#include <cstddef>
#include <cstdint>

#include "promo/AdAnswer.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace promo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const AdAnswer answer = AdAnswer::Parse(fuzzsupport::Text(data, size));
    // A usable answer has a banner to show, or hides the ads.
    FUZZ_REQUIRE(answer.Failure() || answer.ResponseType == ResponseType::AdsHidden || answer.ImageUrl);
    AdData delivered;
    answer.CopyTo(delivered);
    return 0;
}
