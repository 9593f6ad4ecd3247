// A stop requested while the client reads a wide answer or cache ends the
// read inside its JSON, and a read ended so is never taken for a damaged file.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "framework/services/QuarloJsonHelpers.h"
#include "framework/services/StoppableJson.h"
#include "platform/system/Crypto.h"
#include "promo/DrovelCommonCache.h"
#include "promo/DrovelPopupLib.h"
#include "promo/DrovelPromoLib.h"
#include "promo/DrovelTasks.h"
#include "promo/Mediation.h"
#include "promo/OfferTestFixture.h"
#include "promo/PromoRecords.h"
#include "promo/SessionAnswer.h"

namespace testsupport {
namespace {

using namespace promo;
using framework::services::ParseStopped;
using framework::services::QuarloJsonHelpers;
using Json = nlohmann::ordered_json;
using Stop = std::function<bool()>;

// An array of many empty objects: cheap text, a value per object.
const std::string& Wide()
{
    static const std::string text = [] {
        std::string t = "[{}";
        for (int i = 1; i < 200000; ++i)
            t += ",{}";
        return t + "]";
    }();
    return text;
}

std::string Base64(const std::string& text)
{
    return platform::Crypto::Base64Encode({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

struct StopCase {
    const char* Name;
    // Asks the reader makes before its JSON text is reached (one a line, for the line readers).
    int AsksBeforeTheJson;
    std::function<void(const Stop&)> Read;
};

class StopDuringReadTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopDuringReadTest, EndsAtTheFirstAskAfterTheRequest)
{
    // The request comes with the JSON's second ask: its first shows the read under way.
    const int stopAt = GetParam().AsksBeforeTheJson + 2;
    int asked = 0;
    const Stop stopping = [&] { return ++asked >= stopAt; };
    EXPECT_THROW(GetParam().Read(stopping), ParseStopped);
    // Once more at most, as the part read is let go; a read to the end asks about fifty times.
    EXPECT_LE(asked, stopAt + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, StopDuringReadTest,
    ::testing::Values(
        StopCase{
            "SessionAssignment", 1,
            [](const Stop& s) { SessionAnswer::Parse("session:5\r\nabtest:" + Base64(Wide()) + "\r\n", s); }},
        StopCase{"Mediation", 0, [](const Stop& s) { Mediation::ParseConfig(Wide(), s); }},
        StopCase{"PromotionButtonData", 4,
                 [](const Stop& s) {
                     PromoResult::ParseAnswer("result:ok\r\n,id:1\r\n,marketId:m\r\n,portraitButtonData:" +
                                                  Base64(Wide()) + "\r\n",
                                              OfferTime::UtcNow(), s);
                 }},
        StopCase{"PopupTitleData", 4,
                 [](const Stop& s) {
                     PopupResult::ParseAnswer(
                         "result:ok\r\n,id:1\r\n,marketId:m\r\n,titleTextData:" + Base64(Wide()) + "\r\n", s);
                 }},
        StopCase{"PromotionsCache", 0,
                 [](const Stop& s) {
                     DrovelPromoLib::ReadPromoCache(R"({"readyPromos":[{"portraitButtonHtml":)" + Wide() +
                                                        R"(,"landscapeButtonHtml":null}]})",
                                                    s);
                 }},
        StopCase{"PopupsCache", 0,
                 [](const Stop& s) {
                     DrovelPopupLib::ReadPopupCache(R"({"cachedPopup":{"titleTextData":)" + Wide() + "}}", s);
                 }},
        StopCase{"CommonCache", 0,
                 [](const Stop& s) {
                     DrovelCommonCache::FromJson(R"({"_sessionCount":3,"_abTestData":)" + Wide() + "}",
                                                 nullptr, s);
                 }}),
    [](const auto& info) { return std::string(info.param.Name); });

// The common cache's load at quit: an empty cache in its place would be saved
// over the count; a pop-up cache left unread names no file, so nothing may be
// deleted for want of it.
class StoppedCacheReadTest : public OfferTest {
protected:
    void TearDown() override
    {
        DrovelTasks::SetStoppingForTesting(false);
        OfferTest::TearDown();
    }
};

TEST_F(StoppedCacheReadTest, IsNotTakenForAnEmptyOrDamagedFile)
{
    std::ofstream(CacheFile(DrovelCommonCache::CACHE_DATAFILE)) << R"({"_sessionCount":7})";
    EXPECT_EQ(DrovelCommonCache::LoadCacheAsync(DrovelCommonCache::CACHE_DATAFILE).SessionCount, 7);
    std::ofstream(CacheFile(DrovelPopupLib::POPUPS_CACHE_DATAFILE)) << R"({"cachedAlreadyUsedPopups":[]})";
    // With promotions off, the promotions' names in use are their cache file's.
    WriteCachedPromos({Offer("kept", 1)});
    EXPECT_EQ(DrovelPromoLib::ImageFileNamesInUse().size(), 2u);
    DrovelTasks::SetStoppingForTesting(true);
    EXPECT_THROW(DrovelCommonCache::LoadCacheAsync(DrovelCommonCache::CACHE_DATAFILE), ParseStopped);
    EXPECT_THROW(DrovelPopupLib::ImageFileNamesInUse(), ParseStopped);
    EXPECT_THROW(DrovelPromoLib::ImageFileNamesInUse(), ParseStopped);
}

// Whether a record's cache form fits is counted as the cache would write it,
// no further than the cap, and a stop requested meanwhile ends the count.
TEST(OfferCacheFitTest, CountsTheWrittenFormUpToTheCapAndEndsAtTheStop)
{
    PromoResult promo;
    promo.id = "1";
    promo.marketId = "m";
    PopupResult popup;
    popup.marketId = "m";
    auto written = [](const auto& record) {
        try {
            return record.GetAsJson().dump().size() <= MAX_CACHED_OFFER_BYTES;
        } catch (const Json::exception&) {
            return false; // not UTF-8: the writer refuses it
        }
    };
    auto fits = [&](const Json& data) {
        promo.landscapeButtonData = data;
        popup.subtitleTextData = data;
        EXPECT_EQ(popup.FitsCache(), written(popup))
            << data.dump(-1, ' ', false, Json::error_handler_t::replace);
        EXPECT_EQ(promo.FitsCache(), written(promo));
        return promo.FitsCache();
    };
    // A string that brings the promotion's written form to the cap, then one byte past it.
    promo.landscapeButtonData = "";
    const size_t room = MAX_CACHED_OFFER_BYTES - promo.GetAsJson().dump().size();
    EXPECT_TRUE(fits(std::string(room, 'a')));
    EXPECT_FALSE(fits(std::string(room + 1, 'a')));
    EXPECT_TRUE(fits(Json::parse(R"({"a":[1,2.5,null,"\u00e9\n"],"b":{}})")));
    EXPECT_FALSE(fits(std::string("\xff")));

    // Far wider than the cap: counted only as far as the cap, asked every few
    // thousand writes (to its end, the count would ask about 490 times).
    const Json wide = Json::array_t(1000000);
    promo.landscapeButtonData = wide;
    int asked = 0;
    EXPECT_FALSE(promo.FitsCache([&] { return ++asked, false; }));
    EXPECT_LE(asked, static_cast<int>(MAX_CACHED_OFFER_BYTES / framework::services::STOP_CHECK_INTERVAL) + 1);
    asked = 0;
    EXPECT_THROW(promo.FitsCache([&] { return ++asked >= 2; }), ParseStopped);
    EXPECT_EQ(asked, 2);
    popup.titleTextData = wide;
    asked = 0;
    EXPECT_THROW(popup.FitsCache([&] { return ++asked >= 2; }), ParseStopped);
    EXPECT_EQ(asked, 2);
}

} // namespace
} // namespace testsupport
