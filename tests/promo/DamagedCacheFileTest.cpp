// A cache file replaced by something else (a FIFO, a link to a device, a
// folder, a huge sparse file) reads as absent at the next start, costs no wait
// and no memory, and the service's answer takes its place.
#include <gtest/gtest.h>

#include <system_error>

#include "promo/DrovelCommonCache.h"
#include "promo/DrovelFilePlatformHelpers.h"
#include "promo/DrovelTasks.h"
#include "promo/OfferTestFixture.h"
#include "support/DamagedFiles.h"

namespace testsupport {
namespace {

using namespace promo;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

class DamagedCacheFileTest : public OfferTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedCacheFileTest, ReadsAsAbsentAndTheAnswerReplacesIt)
{
    const std::vector<std::filesystem::path> files{CacheFile(DrovelCommonCache::CACHE_DATAFILE),
                                                   CacheFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE)};
    for (const auto& file : files)
        PlaceDamage(file, GetParam().Kind, std::uintmax_t{8} << 30);
    // The client's reader first, where a read without end or a wait ends by itself.
    ASSERT_TRUE(ReturnsWithinBounds([&] {
        for (const auto& file : files) {
            try {
                DrovelFilePlatformHelpers::ReadFile(file.filename().string());
                return false;
            } catch (const std::system_error&) {
            }
        }
        return true;
    })) << "a damaged cache file is refused at once";
    FakePopup offer = FakePromoService::SamplePopup(images.Url(""));
    offer.Id = 733;
    offer.DateStart = "2027-01-14";
    offer.DateEnd = "2027-01-20";
    ServeImage("/img/popup.png");
    fake->SetDefault(FakePromoService::POPUP, FakePromoService::PopupAnswer(offer));

    Start();
    DrovelLib::SetupDrovelParamsForGame({}, {});
    const bool settled = Settle();
    if (!settled) {
        // A worker waits on a FIFO: free it, or the test could not end.
        while (!DrovelTasks::WaitForIdle(100ms))
            for (const auto& file : files)
                ReleaseFifo(file);
    }
    ASSERT_TRUE(settled) << "a worker waited on a damaged cache file";

    EXPECT_EQ(DrovelLib::GetSessionCount(), 1);
    auto held = DrovelPopupLib::GetReadyPopupIfAny();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->id, 733);
    for (const auto& file : files)
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file))) << file;
    EXPECT_EQ(DrovelCommonCache::LoadCacheAsync(DrovelCommonCache::CACHE_DATAFILE).SessionCount, 1);
    const Json popups = Json::parse(ReadFile(CacheFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE)));
    EXPECT_EQ(popups.at("cachedPopup").at("id"), "733");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedCacheFileTest, ::testing::ValuesIn(DAMAGE_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace testsupport
