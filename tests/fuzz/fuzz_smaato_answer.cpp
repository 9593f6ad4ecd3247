// libFuzzer target for the Smaato XML answer: any text gives a record (the
// error answer for anything unreadable) and only beacons that are not blank.
#include <cstddef>
#include <cstdint>

#include "platform/drawing/Text.h"
#include "promo/SmaatoLib.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace promo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader must replace what the list held; a text read from XML never
    // holds a NUL, so no answer can bring the stale entry back.
    const std::string stale("\0left over", 10);
    std::vector<std::string> beacons{stale};
    const SmaatoAdData ad = SmaatoLib::ReadAnswer(fuzzsupport::Text(data, size), beacons);
    for (const std::string& beacon : beacons)
        FUZZ_REQUIRE(!platform::Trim(beacon).empty() && beacon != stale);
    // An answer read as failed pings no beacon and carries nothing to show.
    if (!ad.ErrorMessage.empty())
        FUZZ_REQUIRE(beacons.empty() && ad.ResponseType == SmaatoAdResponseType::Error &&
                     ad.ClickUrl.empty() && ad.ImageLinkUrl.empty() && ad.AdText.empty() &&
                     ad.RichMediaData.empty());
    return 0;
}
