/*
 * Drives ad requests from DrovelLib::RequestAd through the fake service and back to the receiver,
 * checking the query sent, the parsing of the answer and that one request leads to one receiver
 * call. Most tests start a session first, script the service's next answers, request ads with a
 * numbered receiver and wait for the deliveries. Requests made while the session is still being
 * fetched are held, so some tests delay the session answer to see what becomes of them. Checks
 * that something did not happen wait for DrovelTasks to become idle before they look.
 */
#include <gtest/gtest.h>

#include <set>

#include <map>
#include <random>

#include "platform/images/ImageDecode.h"
#include "promo/DrovelImpressionReporting.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelTasks.h"
#include "harness/FakeImageHost.h"
#include "promo/PromoTestFixture.h"

using namespace promo;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

class AdRequestTest : public PromoClientTest {
protected:
    // Brings the client to a known session id, because the expected queries contain 4711 and a
    // request made earlier would be held instead of sent.
    void StartSession()
    {
        Start();
        ASSERT_TRUE(PumpUntilDelivered(3));
        ASSERT_EQ(DrovelLib::GetSessionId(), 4711);
    }
};

struct CapCase {
    DrovelAdType type;
    const char* cap; // null: no "&cap="
};

class AdCapabilityTest : public AdRequestTest, public ::testing::WithParamInterface<CapCase> {};

// The cap list depends on the banner format and sits between type and nonce; for formats without
// one the parameter is left out entirely, not sent empty.
TEST_P(AdCapabilityTest, QueryAnnouncesTheFormatsCapabilities)
{
    StartSession();
    AdAnswers ads;
    DrovelLib::RequestAd(ads.Receiver(0), GetParam().type);
    ASSERT_TRUE(ads.WaitFor(1));
    auto requests = fake->Journal(FakePromoService::ADREQUEST);
    ASSERT_EQ(requests.size(), 1u);
    std::string expected = "session=4711&appkey=" + std::string(KEY) +
                           "&type=" + std::to_string(static_cast<int>(GetParam().type));
    if (GetParam().cap)
        expected += "&cap=" + std::string(GetParam().cap);
    expected += "&nonce=";
    // Compares the start of the query up to and including "&nonce=", since the nonce's own value
    // is not known to the test.
    EXPECT_EQ(requests[0].RawQuery.substr(0, expected.size()), expected);
    EXPECT_EQ(requests[0].Header("X-ZVQ-AppKey"), KEY);
    EXPECT_EQ(requests[0].Header("X-ZVQ-LibVer"), "8");
}

INSTANTIATE_TEST_SUITE_P(Formats, AdCapabilityTest,
                         ::testing::Values(CapCase{DrovelAdType::Web300x250, "drovel,pubcenter,soma,velis"},
                                           CapCase{DrovelAdType::Web160x600, "drovel,pubcenter,soma,velis"},
                                           CapCase{DrovelAdType::Web728x90, "drovel,pubcenter,soma,velis"},
                                           CapCase{DrovelAdType::Web300x600, "drovel,pubcenter,soma,velis"},
                                           CapCase{DrovelAdType::Web250x250, "drovel,pubcenter"},
                                           CapCase{DrovelAdType::Regular480x80, "drovel,pubcenter"},
                                           CapCase{DrovelAdType::Win8SmallFlag180x240, "drovel"},
                                           CapCase{DrovelAdType::Button250x80, nullptr},
                                           CapCase{DrovelAdType::Web500x130, nullptr}));

// Loopback play shows what the real service would: each banner size gets an
// image of its own frame size, two frames stacked.
TEST_F(AdRequestTest, TheFakeAnswersEachBannerSizeWithItsOwnTwoFrameImage)
{
    FakeImageHost images;
    images.ServeBanners();
    // Has to be set before the first request, so that the answers point to the image host started
    // above.
    fake->AnswerBannersBySize(images.Url(""));
    StartSession();
    struct Case {
        DrovelAdType Type;
        int Width, FrameHeight;
    };
    // The size of the image need not follow from the type's name: Incentivized480x80 is answered
    // with frames of 250 by 250.
    const Case cases[] = {{DrovelAdType::Web728x90, 728, 90},
                          {DrovelAdType::Web300x250, 300, 250},
                          {DrovelAdType::Web160x600, 160, 600},
                          {DrovelAdType::Incentivized480x80, 250, 250}};
    // The port is what follows the last colon of the host's address; stoi stops at the first
    // non-digit, so a slash after it does no harm.
    httplib::Client client("127.0.0.1", std::stoi(images.Url("").substr(images.Url("").rfind(':') + 1)));
    for (const Case& c : cases) {
        const std::string name = std::to_string(static_cast<int>(c.Type));
        AdAnswers ads;
        DrovelLib::RequestAd(ads.Receiver(0), c.Type);
        ASSERT_TRUE(ads.WaitFor(1)) << name;
        const auto data = ads.All()[0].Data;
        // Checked with ASSERT because the lines below dereference both; a null here ends the test
        // instead of crashing it.
        ASSERT_TRUE(data && data->ImageUrl) << name;
        const std::string path = FakePromoService::BannerImagePath(c.Width, c.FrameHeight);
        EXPECT_EQ(*data->ImageUrl, images.Url(path)) << name;
        auto got = client.Get(path);
        ASSERT_TRUE(got && got->status == 200) << name;
        const auto image =
            platform::DecodeImage(std::vector<uint8_t>(got->body.begin(), got->body.end()), "banner " + name);
        EXPECT_EQ(image.Width, c.Width) << name;
        // Two frames lie one above the other, so the 728x90 banner is an image 180 pixels high.
        EXPECT_EQ(image.Height, 2 * c.FrameHeight) << name;
        // Pixels are stored row by row; the offset is computed in size_t.
        const auto at = [&](int x, int y) { return image.Pixels[size_t(y) * image.Width + x]; };
        // Compares the centres of both frames: for 728x90 these are (364, 45) and (364, 135).
        // Equal pixels would mean that the image does not show two distinct frames.
        EXPECT_NE(at(c.Width / 2, c.FrameHeight / 2), at(c.Width / 2, c.FrameHeight + c.FrameHeight / 2))
            << "upper and lower frames differ";
    }
}

struct AnswerCase {
    const char* name;
    FakeAnswer answer;
    bool success;
    const char* error; // null: none
    // The expected codes in order. An answer without a fallback list and one with an empty list
    // look the same here, as both give an empty vector.
    std::vector<std::string> fallback;
};

class AdAnswerTest : public AdRequestTest, public ::testing::WithParamInterface<AnswerCase> {};

// Builds a scripted answer that leaves everything but lines and status at FakeAnswer's defaults,
// so it comes without added delay.
FakeAnswer Lines(std::vector<std::string> lines, int status = 200)
{
    FakeAnswer a;
    a.Lines = std::move(lines);
    a.Status = status;
    return a;
}

TEST_P(AdAnswerTest, AnswerIsParsedAndDeliveredOnce)
{
    StartSession();
    fake->Script(FakePromoService::ADREQUEST, GetParam().answer);
    AdAnswers ads;
    DrovelLib::RequestAd(ads.Receiver(0), DrovelAdType::Web300x250);
    ASSERT_TRUE(ads.WaitFor(1));
    // Gives a wrong second delivery the time to arrive before the count is taken.
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    auto all = ads.All();
    ASSERT_EQ(all.size(), 1u);
    const AdData& d = *all[0].Data;
    EXPECT_EQ(all[0].Success, GetParam().success);
    if (GetParam().error)
        EXPECT_EQ(d.ErrorMessage, std::string(GetParam().error));
    else
        EXPECT_FALSE(d.ErrorMessage);
    std::vector<std::string> codes;
    if (d.Fallback)
        for (auto& c : *d.Fallback)
            codes.push_back(c->Code);
    EXPECT_EQ(codes, GetParam().fallback);
}

// A failed request without a usable list ends with the single fallback "pubcenter", whereas
// "soma,unknown,velis" keeps the two known codes in order. An own banner (type:3) needs an image
// line, while type:4 succeeds even with an empty one and type:2 without one. An error line beats
// an otherwise good banner, and with status 503 the body no longer counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdAnswerTest,
    ::testing::Values(
        AnswerCase{"OwnBanner", FakePromoService::DefaultAdRequest(), true, nullptr, {}},
        AnswerCase{
            "OwnBannerWithoutImage", Lines({"type:3", "url:x"}), false, "Reporting no ad!", {"pubcenter"}},
        AnswerCase{"AdsHidden", Lines({"type:2"}), true, nullptr, {}},
        AnswerCase{"FallbackToOwnWithEmptyImage", Lines({"type:4", "image:"}), true, nullptr, {}},
        AnswerCase{
            "ErrorWins", Lines({"type:3", "image:a.png", "error:no fill"}), false, "no fill", {"pubcenter"}},
        AnswerCase{"FallbackList",
                   Lines({"type:1", "fallback:soma,unknown,velis"}),
                   false,
                   "Reporting no ad!",
                   {"soma", "velis"}},
        AnswerCase{
            "EmptyFallbackList", Lines({"type:1", "fallback:"}), false, "Reporting no ad!", {"pubcenter"}},
        AnswerCase{"BadKind", Lines({"type:three"}), false, "Exception while requesting ad", {"pubcenter"}},
        AnswerCase{"ServerError",
                   Lines({"type:3", "image:a.png"}, 503),
                   false,
                   "WebException while requesting ad, check internet connection",
                   {"pubcenter"}},
        AnswerCase{"Empty", Lines({}), false, "Reporting no ad!", {"pubcenter"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdRequestTest, AnswerFieldsTakeTheTextAfterTheFirstColon)
{
    StartSession();
    fake->Script(FakePromoService::ADREQUEST, Lines({"type:3", "url:http://h:81/c?a=b", "image:i.png",
                                                     "marketid:9N1", "somapublisherid:12", "somaadspaceid:x",
                                                     "velistag:a%20b%2Fc", "url:https://last/one"}));
    AdAnswers ads;
    DrovelLib::RequestAd(ads.Receiver(0), DrovelAdType::Web300x250);
    ASSERT_TRUE(ads.WaitFor(1));
    const AdData& d = *ads.All()[0].Data;
    EXPECT_EQ(d.ClickUrl, std::string("https://last/one"));
    EXPECT_EQ(d.ImageUrl, std::string("i.png"));
    EXPECT_EQ(d.MarketId, std::string("9N1"));
    EXPECT_EQ(d.SomaPublisherId, 12);
    // An unreadable number in this field reads as 0 and the ad stays usable, unlike an unreadable
    // type, which fails the whole request.
    EXPECT_EQ(d.SomaAdSpaceId, 0);
    EXPECT_EQ(d.VelisKey, std::string("a b/c"));
    EXPECT_EQ(d.ResponseType, ResponseType::StandardWPBanner);
}

// Three requests are made before any session id exists. Once the session answer is released, each
// must go out a single time with id 9001 and reach its receiver.
TEST_F(AdRequestTest, HeldRequestsAreSentOnceEachWithTheNewId)
{
    FakeAnswer held = FakePromoService::DefaultSession(9001);
    held.Delay = 10min; // until released
    fake->Script(FakePromoService::SESSION, held);
    Start();
    ASSERT_TRUE(fake->WaitForRequests(FakePromoService::SESSION, 1, testsupport::WAIT_DEADLINE));
    AdAnswers ads;
    const DrovelAdType types[] = {DrovelAdType::Web300x250, DrovelAdType::Web160x600,
                                  DrovelAdType::Web728x90};
    for (int i = 0; i < 3; ++i)
        DrovelLib::RequestAd(ads.Receiver(i), types[i]);
    // Leaves time for a request sent too early to show up; without the pause the two checks below
    // could pass before it reached the service.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(ads.All().empty());
    EXPECT_TRUE(fake->Journal(FakePromoService::ADREQUEST).empty());
    fake->ReleaseHeld();
    ASSERT_TRUE(ads.WaitFor(3));
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    auto requests = fake->Journal(FakePromoService::ADREQUEST);
    ASSERT_EQ(requests.size(), 3u);
    // The requests may arrive in any order, which a multiset hides, while a request sent twice
    // would still show.
    std::multiset<std::string> sent;
    for (auto& r : requests) {
        EXPECT_EQ(r.QueryParts().at(0), (std::pair<std::string, std::string>{"session", "9001"}));
        // The query starts with session, appkey and type, so index 2 is the type.
        sent.insert(r.QueryParts().at(2).second);
    }
    EXPECT_EQ(sent, (std::multiset<std::string>{"10", "14", "8"}));
    for (auto& a : ads.All())
        EXPECT_TRUE(a.Success);
}

// Which request draws which scripted answer is not fixed, so the test checks only what must hold
// for any pairing: one call per tag, and success exactly when there is no error message.
TEST_F(AdRequestTest, OneReceiverCallPerRequestOverRandomAnswers)
{
    StartSession();
    // A fixed seed scripts the same sequence of answers in every run.
    std::mt19937 rng(20261215);
    constexpr int N = 36;
    for (int i = 0; i < N; ++i) {
        FakeAnswer a;
        switch (rng() % 7) {
        case 0:
            a = FakePromoService::DefaultAdRequest();
            break;
        case 1:
            a = Lines({"type:1", "fallback:soma"});
            break;
        case 2:
            a = Lines({"error:nothing"});
            break;
        case 3:
            a = Lines({"type:?"});
            break;
        case 4:
            a = Lines({"type:3"}, 500);
            break;
        case 5:
            a = FakePromoService::DefaultAdRequest();
            a.Drop = true;
            break;
        default:
            a = FakePromoService::DefaultAdRequest();
            a.Delay = (rng() % 2) ? 3s : 100ms; // past or (mostly) within the time-out
            break;
        }
        fake->Script(FakePromoService::ADREQUEST, a);
    }
    // Set after the session has started, so that start is not subject to the short limits. With
    // 1000 ms, an answer delayed by 3 s times out and one delayed by 100 ms arrives.
    DrovelHttp::SetTimeoutsForTesting(1000ms, 1000ms);
    AdAnswers ads;
    for (int i = 0; i < N; ++i)
        DrovelLib::RequestAd(ads.Receiver(i), (i % 2) ? DrovelAdType::Web300x250 : DrovelAdType::Web250x250);
    ASSERT_TRUE(ads.WaitFor(N, 40s));
    ASSERT_TRUE(DrovelTasks::WaitForIdle(20s));
    std::map<int, int> calls;
    for (auto& a : ads.All()) {
        ++calls[a.Tag];
        EXPECT_EQ(a.Success, !a.Data->ErrorMessage.has_value());
    }
    // N different tags mean that no receiver was left out; the loop below then rules out a second
    // call to any of them.
    EXPECT_EQ(calls.size(), size_t(N));
    for (auto& [tag, n] : calls)
        EXPECT_EQ(n, 1) << tag;
}

// The request count of impression reporting, as its statistics text shows it.
int CountedAdRequests()
{
    const std::string text = DrovelImpressionReporting::GetDataForDebugText();
    const std::string key = "(ADREQUEST Req:";
    // stoi reads the digits right after the key and stops at the first other character. A text
    // without this entry counts as zero requests, which is the state after a reset.
    const size_t at = text.find(key);
    return at == std::string::npos ? 0 : std::stoi(text.substr(at + key.size()));
}

// Counting belongs to sending, not asking: two requests that are held and then answered because
// the session failed leave the count at 0, and three that reach the service raise it to 3.
TEST_F(AdRequestTest, RequestsAreCountedWhenSentWhoeverAsks)
{
    // The statistics are static and outlive a single test, so earlier requests would otherwise be
    // included in the counts.
    DrovelImpressionReporting::ResetForTesting();
    FakeAnswer failing = Lines({}, 500);
    failing.Delay = 10min; // until released
    fake->Script(FakePromoService::SESSION, failing);
    Start();
    ASSERT_TRUE(fake->WaitForRequests(FakePromoService::SESSION, 1, testsupport::WAIT_DEADLINE));
    AdAnswers held;
    DrovelLib::RequestAd(held.Receiver(0), DrovelAdType::Web300x250);
    DrovelLib::RequestAd(held.Receiver(1), DrovelAdType::Web728x90);
    fake->ReleaseHeld();
    // Both held receivers are called although the session answer was a 500, so a failed session
    // does not leave callers waiting.
    ASSERT_TRUE(held.WaitFor(2));
    EXPECT_EQ(CountedAdRequests(), 0);

    // After the failed start, the jump in time followed by the activation leads to a new session;
    // the wait for a valid id ensures that the next requests are sent and not held.
    AdvanceClock(13h);
    DrovelLib::OnAppActivated();
    ASSERT_TRUE(PumpUntil([] { return DrovelLib::IsValidSessionId(); }));
    AdAnswers sent;
    for (int i = 0; i < 3; ++i)
        DrovelLib::RequestAd(sent.Receiver(i), DrovelAdType::Web300x250);
    ASSERT_TRUE(sent.WaitFor(3));
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    // The journal covers the whole test, so 3 also proves that the two held requests never went
    // out.
    EXPECT_EQ(fake->Journal(FakePromoService::ADREQUEST).size(), 3u);
    EXPECT_EQ(CountedAdRequests(), 3);
    // Lets the reporting finish its own work before the fixture is torn down.
    DrovelImpressionReporting::WaitForIdleForTesting();
}

TEST_F(AdRequestTest, NothingHappensWithoutBanners)
{
    // A live session, so that with banners on the same request would be sent and answered.
    Start(true, true, /*withBanners=*/false);
    ASSERT_TRUE(PumpUntilDelivered(3));
    AdAnswers ads;
    DrovelLib::RequestAd(ads.Receiver(0), DrovelAdType::Web300x250);
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    // The receiver gets no call at all, not even one with an error, so callers must not wait for
    // an answer when banners are off.
    EXPECT_TRUE(ads.All().empty());
    EXPECT_TRUE(fake->Journal(FakePromoService::ADREQUEST).empty());
}

} // namespace
