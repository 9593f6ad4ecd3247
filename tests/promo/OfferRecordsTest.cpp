// Offer answers, cache records and the names and links built from them:
// everything here is a pure function of the text the service sends.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <stdexcept>

#include "platform/system/WallClock.h"
#include "promo/DrovelImageCache.h"
#include "promo/DrovelLinks.h"
#include "harness/FakePromoService.h"
#include "promo/PromoRecords.h"
#include "promo/StringUtil.h"

namespace {

using namespace promo;
using testsupport::FakePromoService;
using Json = nlohmann::ordered_json;
using std::chrono::hours;
using std::chrono::seconds;
// A fixed span of 24 hours; multiples of it convert to seconds without a cast, as the interval
// table needs.
constexpr auto DAY = hours(24);

// Each line, the last included, ends in CR LF. The text is built from separate lines so that a
// case can leave out or misplace just one of them.
std::string Body(const std::vector<std::string>& lines)
{
    std::string body;
    for (const auto& l : lines)
        body += l + "\r\n";
    return body;
}

std::string B64(const std::string& text)
{
    return FakePromoService::Base64(text);
}

// One answer, line by line, and what should come of it. An empty id list and an unset one differ:
// the first means the answer was read but no record was kept, the second that parsing throws.
struct PromoCase {
    const char* name;
    std::vector<std::string> lines;
    // Ids of the records kept, in order; unset: the answer is dropped whole.
    std::optional<std::vector<std::string>> ids;
    // Further checks on the kept records; they run only when there is at least one, so r[0] may be
    // used in them.
    std::function<void(const std::vector<std::shared_ptr<PromoResult>>&)> check = nullptr;
};

TEST(PromoAnswer, ReadsRecordsByTheLineGrammar)
{
    // Sixty arrays inside one another are well-formed JSON, so the refusal can come only from the
    // depth.
    const std::string deep = std::string(60, '[') + std::string(60, ']');
    const std::vector<PromoCase> cases = {
        {"two complete records in answer order",
         {"result:ok", "p,id:a", "p,marketId:MA", "p:done", "p,id:b", "p,marketId:MB", "p:done"},
         std::vector<std::string>{"a", "b"}},
        {"no market id: closed but not kept",
         {"p,id:a", "p,clickUrl:http://h/x", "p:done"},
         std::vector<std::string>{}},
        {"an empty market id is kept",
         {"p,id:a", "p,marketId:", "p:done"},
         std::vector<std::string>{"a"},
         [](const auto& r) { EXPECT_EQ(r[0]->marketId, std::optional<std::string>("")); }},
        {"a record without done is dropped by the next id and at the end",
         {"p,id:a", "p,marketId:MA", "p,id:b", "p,marketId:MB", "p:done", "p,id:c", "p,marketId:MC"},
         std::vector<std::string>{"b"}},
        {"only the first colon splits",
         {"p,id:a", "p,marketId:M", "p,clickUrl:https://h.test:8443/go?x=1:2", "p:done"},
         std::vector<std::string>{"a"},
         [](const auto& r) {
             // The scheme, port and query each hold a colon; splitting at any but the first would
             // cut the address short.
             EXPECT_EQ(r[0]->clickUrl, std::optional<std::string>("https://h.test:8443/go?x=1:2"));
         }},
        {"a click address holding ,id: opens a record",
         {"p,id:a", "p,clickUrl:http://h/?q=,id:z", "p,marketId:M", "p:done"},
         std::vector<std::string>{"http://h/?q=,id:z"},
         [](const auto& r) { EXPECT_FALSE(r[0]->clickUrl); }},
        {"button data never counts as an image address",
         {"p,id:a", "p,marketId:M", "p,portraitButtonData:" + B64(R"({"rect":[1,2,3,4]})"),
          "p,landscapeButtonData:" + B64(R"({"text":"x"})"), "p:done"},
         std::vector<std::string>{"a"},
         [](const auto& r) {
             // The button field names begin with the same words as the two image fields, so
             // matching by prefix would store Base64 text as an image address.
             EXPECT_FALSE(r[0]->portrait);
             EXPECT_FALSE(r[0]->landscape);
             EXPECT_EQ(r[0]->portraitButtonData->at("rect").size(), 4u);
             EXPECT_EQ(r[0]->landscapeButtonData->at("text"), "x");
         }},
        {"later lines overwrite, fields in any order",
         {"p,id:a", "p,priority:3", "p,gridButton:http://h/g1.png", "p,marketId:M",
          "p,gridButton:http://h/g2.png", "p,priority:-7", "p:done"},
         std::vector<std::string>{"a"},
         [](const auto& r) {
             // The second address and the second priority replace the first ones: the priority
             // goes from 3 to -7 and is not summed or refused as a repeat.
             EXPECT_EQ(r[0]->gridButton, std::optional<std::string>("http://h/g2.png"));
             EXPECT_EQ(r[0]->priority, -7);
         }},
        {"a priority that is a word drops the answer",
         {"p,id:a", "p,marketId:M", "p:done", "p,id:b", "p,priority:high", "p:done"},
         std::nullopt},
        {"a priority past 32 bits drops the answer",
         {"p,id:a", "p,priority:2147483648", "p:done"},
         std::nullopt},
        {"a field line before the first record drops the answer",
         {"p,marketId:M", "p,id:a", "p:done"},
         std::nullopt},
        {"a field line after done drops the answer",
         {"p,id:a", "p,marketId:M", "p:done", "p,clickUrl:x"},
         std::nullopt},
        {"done with no record open drops the answer", {"p:done"}, std::nullopt},
        {"Base64 that does not decode", {"p,id:a", "p,portraitButtonData:%%%", "p:done"}, std::nullopt},
        {"JSON that does not parse",
         {"p,id:a", "p,portraitButtonData:" + B64("{nope"), "p:done"},
         std::nullopt},
        {"JSON nested past the limit",
         {"p,id:a", "p,landscapeButtonData:" + B64(deep), "p:done"},
         std::nullopt},
    };
    // A fixed instant in January 2027, handed to the parser so that the result does not depend on
    // the running clock.
    const OfferTime now = OfferTime::Utc(std::chrono::system_clock::time_point(seconds(1'800'000'000)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.ids) {
            EXPECT_ANY_THROW(PromoResult::ParseAnswer(Body(c.lines), now));
            continue;
        }
        auto records = PromoResult::ParseAnswer(Body(c.lines), now);
        std::vector<std::string> ids;
        for (const auto& r : records) {
            ids.push_back(r->id.value_or("<none>"));
            // All records of one answer carry the time that was passed in, not one taken while
            // reading.
            EXPECT_EQ(r->_retrievedTime, now);
        }
        EXPECT_EQ(ids, *c.ids);
        if (c.check && !records.empty())
            c.check(records);
    }
}

// Asked at every line, so a quit ends the reading of the largest answer at once.
TEST(PromoAnswer, ReadingEndsAtTheFirstLineAfterAStop)
{
    std::vector<std::string> lines{"result:ok"};
    // Three lines a record make 3001 lines with the opening one. Nothing stands before the comma
    // or colon here, and the records are still read.
    for (int i = 0; i < 1000; ++i)
        lines.insert(lines.end(), {",id:" + std::to_string(i), ",marketId:b", ":done"});
    const std::string body = Body(lines);
    const OfferTime now = OfferTime::Utc(std::chrono::system_clock::time_point(seconds(1'800'000'000)));

    int asked = 0;
    // The callback says no ten times and yes on the eleventh call, which makes the parser throw.
    EXPECT_THROW(PromoResult::ParseAnswer(body, now, [&] { return ++asked > 10; }), std::runtime_error);
    // Exactly 11 calls show that the parser neither asked again nor went on after the yes.
    EXPECT_EQ(asked, 11) << "read on after the stop";
    // With a callback that never stops it, the same text gives all its records, so the throw above
    // came from the stop and not from the text.
    EXPECT_EQ(PromoResult::ParseAnswer(body, now, [] { return false; }).size(), 1000u);
}

// Image bytes and the sent-view flag are set here although they are not stored, so that finding
// them empty and false after reading means something.
TEST(PromoRecord, JsonRoundTripKeepsEveryStoredField)
{
    PromoResult full;
    full.id = "tilesaga";
    full.priority = -12;
    full.clickUrl = "https://h/c";
    full.gridButton = "https://h/g.png";
    full.portrait = "https://h/p.png";
    full.landscape = "https://h/l.png";
    full.marketId = "9N1";
    full.portraitButtonData = Json::parse(R"({"rect":[1,2,3,4]})");
    full.gridImageBytes = {1, 2, 3};
    // The odd 7 microseconds are 70 ticks of 100 nanoseconds; a time stored in whole seconds would
    // lose them.
    full._retrievedTime = OfferTime::Utc(
        std::chrono::system_clock::time_point(seconds(1'700'000'000) + std::chrono::microseconds(7)));
    full._sentViewLog = true;

    Json written = full.GetAsJson();
    // The key is written as null though the record has no landscape data. The reader throws when a
    // button key is missing, so leaving it out would make the entry unreadable.
    EXPECT_TRUE(written.at("landscapeButtonHtml").is_null()) << "both button keys are written";
    // Going through dump and parse checks the text that would be stored, not just the JSON object
    // in memory.
    auto back = PromoResult::FromJsonValue(Json::parse(written.dump()));
    EXPECT_EQ(back->id, full.id);
    EXPECT_EQ(back->priority, full.priority);
    EXPECT_EQ(back->clickUrl, full.clickUrl);
    EXPECT_EQ(back->gridButton, full.gridButton);
    EXPECT_EQ(back->portrait, full.portrait);
    EXPECT_EQ(back->landscape, full.landscape);
    EXPECT_EQ(back->marketId, full.marketId);
    EXPECT_EQ(back->portraitButtonData, full.portraitButtonData);
    EXPECT_FALSE(back->landscapeButtonData);
    EXPECT_EQ(back->_retrievedTime, full._retrievedTime);
    EXPECT_TRUE(back->gridImageBytes.empty());
    EXPECT_FALSE(back->_sentViewLog);

    PromoResult bare;
    bare.id = "x";
    // The time is written as text holding the tick count, and zero is written too, not skipped.
    EXPECT_EQ(bare.GetAsJson().at("_retrievedTime"), "0") << "a new record was retrieved at tick 0";
    auto bareBack = PromoResult::FromJsonValue(bare.GetAsJson());
    EXPECT_EQ(bareBack->GetAsJson(), bare.GetAsJson());
    EXPECT_FALSE(bareBack->marketId);
    EXPECT_FALSE(bareBack->clickUrl);
    // Absent texts leave their key out, whereas the button keys stay as null, so the two kinds of
    // absence must be written differently.
    EXPECT_FALSE(bare.GetAsJson().contains("marketId")) << "none leaves the key out";
}

TEST(PromoRecord, UnreadableCacheEntriesThrow)
{
    // The readable entry shows that a button value may be null or an empty object and that the
    // time is digits in quotes.
    const char* good =
        R"({"id":"a","priority":1,"portraitButtonHtml":null,"landscapeButtonHtml":{},"_retrievedTime":"5"})";
    EXPECT_NO_THROW(PromoResult::FromJsonValue(Json::parse(good)));
    // In order: a missing button key, a null id, a priority given as text, one past 32 bits, a
    // time that is a word, a time given as a bare number, and an array in place of the object.
    for (const char* bad :
         {R"({"id":"a","landscapeButtonHtml":null})",
          R"({"id":null,"portraitButtonHtml":null,"landscapeButtonHtml":null})",
          R"({"id":"a","priority":"1","portraitButtonHtml":null,"landscapeButtonHtml":null})",
          R"({"id":"a","priority":1e12,"portraitButtonHtml":null,"landscapeButtonHtml":null})",
          R"({"id":"a","portraitButtonHtml":null,"landscapeButtonHtml":null,"_retrievedTime":"soon"})",
          R"({"id":"a","portraitButtonHtml":null,"landscapeButtonHtml":null,"_retrievedTime":5})",
          R"([1,2])"}) {
        SCOPED_TRACE(bad);
        EXPECT_ANY_THROW(PromoResult::FromJsonValue(Json::parse(bad)));
    }
}

// The first flag asks for landscape and the second for portrait. The grid image's bytes are needed
// even when both flags are false.
TEST(PromoRecord, ValidToShowLooksAtGridAndLandscapeBytesButThePortraitAddress)
{
    PromoResult p;
    EXPECT_FALSE(p.IsValidToShow(false, false));
    p.gridImageBytes = {1};
    EXPECT_TRUE(p.IsValidToShow(false, false));
    EXPECT_FALSE(p.IsValidToShow(true, false));
    EXPECT_FALSE(p.IsValidToShow(false, true));
    p.portrait = "https://h/p.png";
    // The portrait address alone is enough for the second flag, while the first one needs loaded
    // landscape bytes.
    EXPECT_TRUE(p.IsValidToShow(false, true)) << "portrait bytes are not required";
    p.landscapeImageBytes = {1};
    EXPECT_TRUE(p.IsValidToShow(true, true));
}

// Sets the two addresses and leaves the other fields at the fake's defaults, among them the market
// id and start date that the sample below relies on.
testsupport::FakePopup PopupWith(std::string clickUrl, std::string imageUrl)
{
    testsupport::FakePopup p;
    p.ClickUrl = std::move(clickUrl);
    p.ImageUrl = std::move(imageUrl);
    return p;
}

// Since 0 stands for no pop-up, no case may use it as a real id.
struct PopupCase {
    const char* name;
    std::vector<std::string> lines;
    // The id taken, 0 for none; unset: the answer is refused.
    std::optional<int64_t> id;
};

TEST(PopupAnswer, TakesTheFirstRecordClosedWithAMarketId)
{
    const std::vector<PopupCase> cases = {
        {"no market id gives none", {"result:ok", "q,id:1", "q,clickUrl:http://h/", "q:done"}, 0},
        {"the first of two", {"q,id:1", "q,marketId:A", "q:done", "q,id:2", "q,marketId:B", "q:done"}, 1},
        {"lines after the first are not read", {"q,id:1", "q,marketId:A", "q:done", "q,priority:junk"}, 1},
        {"a market-less record is passed over", {"q,id:1", "q:done", "q,id:2", "q,marketId:B", "q:done"}, 2},
        {"a record without done is not taken", {"q,id:1", "q,marketId:A"}, 0},
        {"a click address holding ,id: starts a record",
         {"q,id:1", "q,marketId:A", "q,clickUrl:http://h/?,id:9", "q:done"},
         std::nullopt},
        {"an id that is not a number", {"q,id:x", "q,marketId:A", "q:done"}, std::nullopt},
        {"a field line before the first record", {"q,marketId:A", "q,id:1", "q:done"}, std::nullopt},
        {"a date in another form",
         {"q,id:1", "q,dateStart:03/04/2025", "q,marketId:A", "q:done"},
         std::nullopt},
        {"a date that is not in the calendar",
         {"q,id:1", "q,dateEnd:2025-02-30", "q,marketId:A", "q:done"},
         std::nullopt},
        {"a cap past 32 bits",
         {"q,id:1", "q,impressionCap:2147483648", "q,marketId:A", "q:done"},
         std::nullopt},
        {"title data that is not JSON",
         {"q,id:1", "q,titleTextData:" + B64("{"), "q,marketId:A", "q:done"},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.id) {
            EXPECT_ANY_THROW(PopupResult::ParseAnswer(Body(c.lines)));
            continue;
        }
        auto popup = PopupResult::ParseAnswer(Body(c.lines));
        // No pop-up is an ordinary result, a null pointer, and is kept apart from a refused
        // answer, which throws.
        EXPECT_EQ(popup ? popup->id : 0, *c.id);
    }

    // This answer comes from the fake service's own writer, so it also shows that the fake and the
    // parser agree on the format.
    auto sample = PopupResult::ParseAnswer(
        Body(FakePromoService::PopupAnswer(PopupWith("https://h.test:81/a:b", "http://h/i.png")).Lines));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->clickUrl, std::optional<std::string>("https://h.test:81/a:b"));
    // The image address itself serves as the image key.
    EXPECT_EQ(sample->imageKey, std::optional<std::string>("http://h/i.png"));
    EXPECT_EQ(sample->startDate, OfferTime::ParseDate("2020-01-01"));
}

// The interval is the date range divided by the cap plus one: 8 days with a cap of 3 gives 8 / 4 =
// 2 days. A cap of -1 would divide by zero, and the largest cap would overflow when one is added,
// so both give the never interval, as does the lowest cap. One below the largest still divides:
// 691200 seconds over 2147483647 is 0. A range that runs backwards gives a fixed 50,000,000
// seconds.
TEST(PopupRecord, ShowIntervalTable)
{
    struct Case {
        int32_t cap;
        std::chrono::seconds range;
        std::chrono::seconds expected;
    };
    const auto never = PopupResult::NEVER_INTERVAL;
    const Case cases[] = {
        {3, 8 * DAY, 2 * DAY},
        {0, 8 * DAY, 8 * DAY},
        {-1, 8 * DAY, never},
        {std::numeric_limits<int32_t>::min(), 8 * DAY, never},
        {1, -2 * DAY, seconds(50'000'000)},
        {std::numeric_limits<int32_t>::max(), 8 * DAY, never},
        {std::numeric_limits<int32_t>::max() - 1, 8 * DAY, seconds(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cap);
        PopupResult p;
        p.impressionCap = c.cap;
        p.startDate = OfferTime::ParseDate("2025-03-01");
        // With the range of -2 days the end falls before the start, which a service answer could
        // also contain.
        p.endDate = p.startDate + c.range;
        // The interval is worked out from the cap and dates held at this moment, so they have to
        // be set before the call.
        p.computeTimeToShowInterval();
        EXPECT_EQ(p._intervalBetweenPopupShows, c.expected);
    }
    EXPECT_EQ(never, hours(24 * 100000));
}

TEST(PopupRecord, DatesAreOnlyYearMonthDay)
{
    // Besides the first and last day of the calendar, these include a leap day and two midnights
    // just outside what a 64-bit count of nanoseconds from 1970 can hold, 1677-09-21 and
    // 2262-04-12. A parser that went through such a count would garble them.
    for (const char* date :
         {"2025-04-03", "2024-02-29", "0001-01-01", "1677-09-21", "2262-04-12", "9999-12-31"}) {
        SCOPED_TRACE(date);
        EXPECT_EQ(OfferTime::ParseDate(date).FormatDate(), date);
    }
    // 2023 was no leap year, and 0000-12-31 and 10000-01-01 are one day outside either end. Short
    // fields, a time of day and surrounding white space are refused too, not trimmed or guessed
    // at.
    for (const char* bad :
         {"03/04/2025", "2025-4-3", "2025-04-03T10:00", "2023-02-29", "2025-13-01", "0000-12-31",
          "10000-01-01", "", "yyyy-MM-dd", " 2025-04-03", "2025-04-03 ", "\t2025-04-03\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_ANY_THROW(OfferTime::ParseDate(bad));
    }
    // The widest possible range must hold today, so the comparison may not overflow at either end.
    PopupResult always;
    always.startDate = OfferTime::ParseDate("0001-01-01");
    always.endDate = OfferTime::ParseDate("9999-12-31");
    EXPECT_TRUE(always.IsCurrentDateInRange());
}

TEST(OfferTime, TicksCountFromTheFirstDayAndSpansSaturate)
{
    constexpr int64_t HIGHEST = std::numeric_limits<int64_t>::max();
    constexpr int64_t LOWEST = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(OfferTime::ParseDate("0001-01-01").Ticks, 0);
    // 719162 days lie between the first day and 1970, and each has 864,000,000,000 ticks of 100
    // nanoseconds.
    EXPECT_EQ(OfferTime::ParseDate("1970-01-01").Ticks, 621'355'968'000'000'000);
    const OfferTime last = OfferTime::ParseDate("9999-12-31");
    EXPECT_EQ(last.Ticks, 3'155'378'112'000'000'000);
    EXPECT_EQ(OfferTime::Utc(std::chrono::system_clock::time_point{}).Ticks, 621'355'968'000'000'000);
    // One nanosecond is less than a tick, so the conversion has to round down. Rounding toward
    // zero would give the tick of 1970 itself.
    EXPECT_EQ(OfferTime::Utc(std::chrono::system_clock::time_point{} - std::chrono::nanoseconds(1)).Ticks,
              621'355'967'999'999'999)
        << "an instant before 1970 counts down, not toward 1970";

    // The last date and the longest spacing of shows still fit exactly.
    const OfferTime farthest = last + PopupResult::NEVER_INTERVAL;
    // The sum lies past the last calendar day but is kept exactly, so taking the last day away
    // again gives back the whole interval.
    EXPECT_EQ(farthest.Ticks, last.Ticks + 100'000 * OfferTime::TICKS_PER_DAY);
    EXPECT_EQ(farthest - last, PopupResult::NEVER_INTERVAL);
    // Only the printed form is held to the calendar: a time past the last day prints as that day,
    // while its ticks stay as they are.
    EXPECT_EQ(farthest.FormatDate(), "9999-12-31");

    // There is room for 5 ticks and a second needs 10,000,000, so the sum stops at the limit and
    // does not wrap to a negative time.
    EXPECT_EQ((OfferTime{HIGHEST - 5} + seconds(1)).Ticks, HIGHEST);
    EXPECT_EQ((OfferTime{LOWEST + 5} - seconds(1)).Ticks, LOWEST);
    EXPECT_EQ((OfferTime{} + seconds::max()).Ticks, HIGHEST);
    // The lowest span has no positive counterpart in 64 bits, so subtraction cannot simply negate
    // it and add.
    EXPECT_EQ((OfferTime{} - seconds::min()).Ticks, HIGHEST);
    EXPECT_EQ((OfferTime{} + seconds::min()).Ticks, LOWEST);
    // Spans whose own tick count leaves 64 bits: the sum saturates, or lands exactly when in range.
    EXPECT_EQ((OfferTime{8970} - seconds(2'531'867'566'425'711'360)).Ticks, LOWEST);
    // The span is about 2.5e25 ticks, far beyond 64 bits, so multiplying it out would wrap. A
    // start of -8970 does not bring the sum back into range, and it stops at the highest value.
    EXPECT_EQ((OfferTime{-8970} + seconds(2'531'867'566'425'711'360)).Ticks, HIGHEST);
    // The span is 922337203686 seconds, whose ticks just exceed 64 bits, yet the result fits:
    // 4775807 - 10000000 = -5224193. Stopping at the limit as soon as the span itself overflows
    // would get this wrong.
    EXPECT_EQ((OfferTime{HIGHEST} - seconds(HIGHEST / OfferTime::TICKS_PER_SECOND + 1)).Ticks,
              HIGHEST % OfferTime::TICKS_PER_SECOND - OfferTime::TICKS_PER_SECOND);
    // The true distance needs 65 bits with its sign. It is cut to the highest tick count and then
    // given in whole seconds, 922337203685.
    EXPECT_EQ(OfferTime{HIGHEST} - OfferTime{LOWEST}, seconds(HIGHEST / OfferTime::TICKS_PER_SECOND));
    EXPECT_EQ(OfferTime{LOWEST} - OfferTime{HIGHEST}, seconds(LOWEST / OfferTime::TICKS_PER_SECOND));
    // Times before the first day print as the first day, matching the clamp at the other end.
    EXPECT_EQ(OfferTime{LOWEST}.FormatDate(), "0001-01-01");
}

TEST(PopupRecord, JsonRoundTripKeepsCountersAndDropsTheTimeOfDay)
{
    // A still clock keeps LocalNow from moving during the test. The setting is static, so it has
    // to be cleared at the end.
    platform::WallClock::SetForTesting(
        [] { return std::chrono::system_clock::time_point(seconds(1'800'000'000)); });
    PopupResult p;
    // The id is past 32 bits, which catches a reader that narrows it.
    p.id = 9'000'000'000LL;
    p.priority = 4;
    p.marketId = "9NX";
    p.imageKey = "http://h/i.png";
    p.impressionCap = 3;
    // The five hours are there to be lost: dates are written as year, month and day.
    p.startDate = OfferTime::ParseDate("2027-01-10") + hours(5);
    p.endDate = OfferTime::ParseDate("2027-01-18");
    p.titleTextData = Json::parse(R"({"text":"T"})");
    p.imageBytes = {1, 2};
    // Unlike the dates, the time of the next show must keep its time of day, so it is set 30 hours
    // ahead and compared exactly.
    p.SetShowCounters(2, OfferTime::LocalNow() + hours(30));

    auto back = PopupResult::FromJsonValue(Json::parse(p.GetAsJson().dump()));
    EXPECT_EQ(back->id, p.id);
    EXPECT_EQ(back->priority, 4);
    EXPECT_EQ(back->marketId, p.marketId);
    EXPECT_FALSE(back->clickUrl);
    EXPECT_EQ(back->imageKey, p.imageKey);
    EXPECT_EQ(back->startDate, OfferTime::ParseDate("2027-01-10"));
    EXPECT_EQ(back->endDate, p.endDate);
    EXPECT_EQ(back->titleTextData, p.titleTextData);
    EXPECT_FALSE(back->subtitleTextData);
    EXPECT_EQ(back->NumImpressionsMadeByUser(), 2);
    EXPECT_EQ(back->TimeAtWhichToShowAdAgain(), p.TimeAtWhichToShowAdAgain());
    // The test never asks p for its interval, so the reader must work it out: 8 days over 3 + 1
    // shows. Had the five hours been kept, it would be 46 hours and 45 minutes instead.
    EXPECT_EQ(back->_intervalBetweenPopupShows, 2 * DAY);
    EXPECT_TRUE(back->imageBytes.empty());
    platform::WallClock::SetForTesting({});
}

TEST(PopupRecord, UnreadableCacheEntriesThrow)
{
    // The members the bad entries share, without the braces and the id, so that each entry can put
    // its own id and one wrong member in front.
    const std::string base =
        R"("dateStart":"2025-01-01","dateEnd":"2025-02-01","yesButtonData":null,"noButtonData":null,"titleTextData":null,"subtitleTextData":null)";
    EXPECT_NO_THROW(PopupResult::FromJsonValue(Json::parse("{\"id\":\"3\"," + base + "}")));
    // The id must be text: a bare 3 is refused, and so is an entry without one. Numbers past 32
    // bits, a time that is a word, another date form and missing button or title keys also throw.
    // The last two entries are written out whole, since base already holds the dates and keys they
    // change or leave out.
    for (const std::string& bad : std::vector<std::string>{
             "{\"id\":3," + base + "}", "{" + base + "}",
             "{\"id\":\"3\",\"impressionCap\":1e300," + base + "}",
             "{\"id\":\"3\",\"priority\":-2147483649," + base + "}",
             "{\"id\":\"3\",\"_timeAtWhichToShowAdAgain\":\"later\"," + base + "}",
             "{\"id\":\"3\",\"dateStart\":\"01/02/2025\",\"dateEnd\":\"2025-02-01\",\"yesButtonData\":null,"
             "\"noButtonData\":null,\"titleTextData\":null,\"subtitleTextData\":null}",
             "{\"id\":\"3\",\"dateStart\":\"2025-01-01\",\"dateEnd\":\"2025-02-01\"}"}) {
        SCOPED_TRACE(bad);
        EXPECT_ANY_THROW(PopupResult::FromJsonValue(Json::parse(bad)));
    }
}

TEST(OfferImages, EachAddressHasAFileOfItsOwnThatKeepsTheExtension)
{
    // An empty extension means the address is accepted and its file name has none; a null one
    // means that it is refused.
    struct Case {
        const char* url;
        const char* extension; // nullptr: refused
    };
    const Case cases[] = {
        {"https://h/a/b/c.png?x=1", ".png"},
        {"http://h:8080/img/offer.JPG#top", ".JPG"},
        {"https://h/a/%2E%2E", ""},
        {"https://h/a/b%2Fc.png", ".png"},
        {"https://h/a/archive.tar.gz", ".gz"},
        {"https://h/a/x.averylongextension", ""},
        {"https://h/a/x.p-g", ""},
        {"https://h/a/x.", ""},
        {"https://h/a/b/", nullptr},
        {"https://h/a/..", nullptr},
        {"https://h/a/.", nullptr},
        {"https://h/a\\b.png", nullptr},
        {"https://h", nullptr},
        {"https://h?x=/a.png", nullptr},
        {"file:///etc/passwd", nullptr},
        {"ftp://h/a.png", nullptr},
        {"img/a.png", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        if (!c.extension) {
            EXPECT_THROW(DrovelImageCache::FileNameOf(c.url), std::invalid_argument);
            continue;
        }
        const std::string name = DrovelImageCache::FileNameOf(c.url);
        // The name is 64 lowercase hexadecimal digits followed by the extension, so nothing else
        // from the address reaches the file system.
        EXPECT_EQ(name.size(), 64 + std::string(c.extension).size()) << name;
        EXPECT_TRUE(name.ends_with(c.extension)) << name;
        EXPECT_EQ(name.substr(0, 64).find_first_not_of("0123456789abcdef"), std::string::npos) << name;
        EXPECT_EQ(DrovelImageCache::FileNameOf(c.url), name) << "the same address, the same file";
    }
    // The NUL is added as a character because the table's C strings would end at it and hide the
    // rest of the address.
    std::string withNul = std::string("https://h/a") + '\0' + "b.png";
    EXPECT_THROW(DrovelImageCache::FileNameOf(withNul), std::invalid_argument);

    // Addresses that share their last segment, or differ in anything else, never share a file.
    const std::string sameEnding[] = {
        "https://h/img/popup.png",     "https://other/img/popup.png", "https://h/x/popup.png",
        "https://h/img/popup.png?v=2", "https://h/img/popup.png#a",   "http://h/img/popup.png",
        "https://h:444/img/popup.png", "https://h/IMG/popup.png",     "https://h/img/popup.png?",
    };
    // A set drops repeats, so it is as large as the list only if no two addresses share a name.
    // Some pairs differ by a single mark, such as the trailing question mark.
    std::set<std::string> names;
    for (const auto& url : sameEnding)
        names.insert(DrovelImageCache::FileNameOf(url));
    EXPECT_EQ(names.size(), std::size(sameEnding));
    // An image named like the client's cache lands in the images folder, never on the cache.
    auto path = DrovelImageCache::PathOf("https://h/x/drovelcache.dat");
    EXPECT_NE(path.filename(), "drovelcache.dat");
    // The file lies directly in the images folder, whatever path the address had.
    EXPECT_EQ(path.parent_path().filename(), DrovelImageCache::FOLDER);
}

TEST(OfferLinks, OnlyCheckedIdsAndWebAddressesAreOpened)
{
    DrovelLinks::SetSettingsForTesting(
        DrovelLinks::Settings{"https://store.test/p/{id}", "https://store.test/c/{id}?x=1", "maker.games"});
    std::vector<std::string> opened;
    // Addresses are collected here and no browser is started. The hook refers to a local, so it is
    // taken out again before the test returns.
    DrovelLinks::SetOpenerForTesting([&](const std::string& a) { opened.push_back(a); });

    EXPECT_EQ(DrovelLinks::StoreProductPage("ABC123"),
              std::optional<std::string>("https://store.test/p/ABC123"));
    EXPECT_EQ(DrovelLinks::StoreProductPage("-.a_"), std::optional<std::string>("https://store.test/p/-.a_"));
    EXPECT_EQ(DrovelLinks::StoreCollectionPage(),
              std::optional<std::string>("https://store.test/c/maker.games?x=1"));
    // A slash, question mark, ampersand, space or line end in an id could change the address it is
    // put into. Dots, dashes and underscores are allowed, as in -.a_, but an id made of nothing
    // else is refused.
    for (const char* badId : {"", "a b", "../x", "a/b", "a?b=1", "a&b", "-x\n", ".", "..", "._-"}) {
        SCOPED_TRACE(badId);
        EXPECT_FALSE(DrovelLinks::StoreProductPage(badId));
    }
    EXPECT_EQ(DrovelLinks::ClickAddress("https://h/go?x=1"), std::optional<std::string>("https://h/go?x=1"));
    // The address has to start with http or https. A leading dash, a line break inside it or a
    // missing scheme is refused too.
    for (const char* bad :
         {"javascript:alert(1)", "file:///etc/passwd", "-https://h/", "https://h/\r\nx", "//h/x", "h/x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(DrovelLinks::ClickAddress(bad));
    }

    // A market id goes before the click address, which is used only when there is no market id at
    // all. The third call has an empty id and opens nothing, although its click address is good.
    // The last three have nothing usable, so six calls leave two addresses, in call order.
    DrovelLinks::OpenOffer(std::string("ABC123"), std::string("https://h/click"), "test");
    DrovelLinks::OpenOffer(std::nullopt, std::string("https://h/click"), "test");
    DrovelLinks::OpenOffer(std::string(""), std::string("https://h/click"), "test");
    DrovelLinks::OpenOffer(std::string("bad id"), std::nullopt, "test");
    DrovelLinks::OpenOffer(std::nullopt, std::string("ftp://h/x"), "test");
    DrovelLinks::OpenOffer(std::nullopt, std::nullopt, "test");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://store.test/p/ABC123", "https://h/click"}));

    // An empty collection template switches that page off; the count stays at the two addresses
    // opened above.
    DrovelLinks::SetSettingsForTesting(DrovelLinks::Settings{"https://store.test/p/{id}", "", ""});
    DrovelLinks::OpenCollection("test");
    EXPECT_EQ(opened.size(), 2u) << "no collection page configured: nothing opens";
    DrovelLinks::SetOpenerForTesting({});
    DrovelLinks::SetSettingsForTesting(std::nullopt);
}

} // namespace
