/*
 * Checks the ad client from the request address to the finished ad record, mostly over a loopback
 * server. Request sends through SmaatoLib and drains the UI queue until the callback has stored
 * the answer; other tests call the address builder, the XML reader or the user agent cache
 * directly. The server's address, the device and the user agent are static state in SmaatoConfig,
 * so they are set before each request and reset after each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "AdSourceConfig.h"
#include "platform/host/UiDispatcher.h"
#include "promo/DrovelException.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelTasks.h"
#include "promo/FakeSmaatoServer.h"
#include "promo/SmaatoConfig.h"
#include "promo/SmaatoLib.h"

using namespace promo;
using testsupport::FakeSmaatoServer;

namespace {

// The default make and system name contain spaces, an ampersand and a slash, so that the address
// tests show the escaping: "Example & Sons" must be sent as Example%20%26%20Sons. The Id is what
// goes out as ownid.
platform::DeviceInformation Device(std::string model = "Model 7", std::string make = "Example & Sons")
{
    platform::DeviceInformation d;
    d.SystemManufacturer = std::move(make);
    d.SystemProductName = std::move(model);
    d.FriendlyName = "table";
    d.OperatingSystem = "Debian GNU/Linux";
    d.Id = "0a1b2c3d-0000-4000-8000-00000000abcd";
    return d;
}

class SmaatoClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ExceptionReporter::ResetForTesting();
        SmaatoConfig::ResetForTesting();
        SmaatoConfig::SetBaseForTesting(server.Base());
        SmaatoConfig::SetDeviceForTesting(Device());
        // Callbacks left in the queue by an earlier test would otherwise run in this test's first
        // Drain.
        platform::UiDispatcher::Main().Clear();
    }
    void TearDown() override
    {
        // The address is reset while the server is still running, since fixture members are
        // destroyed only after TearDown.
        SmaatoConfig::ResetForTesting();
        platform::UiDispatcher::Main().Clear();
    }

    // Runs the UI queue until the request has completed.
    SmaatoAdData Request(DrovelAdType type, int32_t space = 65, int32_t pub = 923)
    {
        std::optional<SmaatoAdData> result;
        SmaatoLib::RequestAdData(space, pub, type, [&](const SmaatoAdData& d) { result = d; });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The answer comes through the UI queue and nothing else drains it here, so merely
        // sleeping in this loop would end in the timeout.
        while (!result && std::chrono::steady_clock::now() < deadline) {
            platform::UiDispatcher::Main().Drain();
            std::this_thread::yield();
        }
        EXPECT_TRUE(result) << "no answer in time";
        // After a timeout the caller gets an error record instead of an empty optional. Its text
        // differs from the messages the tests expect, so their own checks fail as well.
        return result.value_or(SmaatoAdData("timed out"));
    }

    // Each test gets a fresh server, so its request list and beacon counts start empty.
    FakeSmaatoServer server;
};

TEST_F(SmaatoClient, RequestAddressesForEverySizeInParameterOrder)
{
    // The text stops after "&session=" because the hash changes from run to run. The address is
    // therefore checked as two fixed beginnings and one fixed ending, with the hash skipped
    // between them.
    const std::string device = "&ownid=0a1b2c3d-0000-4000-8000-00000000abcd&response=XML&devicemodel=Model%207"
                               "&osname=Debian%20GNU%2FLinux&devicemake=Example%20%26%20Sons&portrait=True&session=";
    struct Case {
        DrovelAdType Type;
        const char* Dimension;
    } cases[] = {{DrovelAdType::Web300x250, "medrect"},
                 {DrovelAdType::Web300x600, "medrect"},
                 {DrovelAdType::Web160x600, "sky"},
                 {DrovelAdType::Web728x90, "leader"}};
    for (const auto& c : cases) {
        std::string url = SmaatoLib::GetRequestURL(65, -3, c.Type);
        std::string start = server.Base() + "/oapi/reqAd.jsp?adspace=65&pub=-3&beacon=true&client=sdkw81-112"
                                            "&apiver=413&format=all&modifyrm=false&coppa=0&formatstrict=false";
        // These are ASSERTs because the next substr relies on the part before it having the
        // expected length.
        ASSERT_EQ(url.substr(0, start.size()), start);
        std::string rest = url.substr(start.size());
        ASSERT_EQ(rest.substr(0, device.size()), device) << rest;
        EXPECT_TRUE(rest.ends_with(std::string("&dimension=") + c.Dimension)) << rest;
    }
    // Sizes without a dimension name throw here. RequestAdData turns the same case into an error
    // answer, as the test for unsupported sizes shows.
    for (DrovelAdType unsupported : {DrovelAdType::Web250x250, DrovelAdType::Regular480x80})
        EXPECT_THROW(SmaatoLib::GetRequestURL(1, 2, unsupported), DrovelException);
}

TEST_F(SmaatoClient, NoModelOrMakeLeavesTheirPartsOutButAlwaysSendsTheSystemName)
{
    auto device = Device("", "");
    device.OperatingSystem = "";
    SmaatoConfig::SetDeviceForTesting(device);
    std::string url = SmaatoLib::GetRequestURL(1, 2, DrovelAdType::Web728x90);
    EXPECT_EQ(url.find("devicemodel"), std::string::npos);
    EXPECT_EQ(url.find("devicemake"), std::string::npos);
    // An empty system name still sends "osname=", and portrait follows it directly, so the missing
    // make leaves no gap.
    EXPECT_NE(url.find("&response=XML&osname=&portrait=True"), std::string::npos) << url;
}

TEST_F(SmaatoClient, SessionHashHoldsForTheRunAndChangesWithANewOne)
{
    // Base64 writes four characters for every three bytes begun: 32 bytes make 11 groups, hence 44
    // characters.
    std::string first = SmaatoConfig::Session();
    EXPECT_EQ(first.size(), 44u); // Base64 of 32 bytes
    EXPECT_EQ(SmaatoConfig::Session(), first);
    // The address carries the session escaped: Base64 may hold "+" and "/".
    const std::string url = SmaatoLib::GetRequestURL(1, 2, DrovelAdType::Web728x90);
    EXPECT_NE(url.find("&session=" + DrovelHttp::EscapeDataString(first)), std::string::npos) << url;
    SmaatoConfig::SetDeviceForTesting(Device()); // a new run reads the device again
    // The device values are the same as before, so the new hash cannot come from them alone.
    EXPECT_NE(SmaatoConfig::Session(), first);
}

TEST_F(SmaatoClient, UnsupportedSizeSendsNothing)
{
    SmaatoAdData data = Request(DrovelAdType::Web250x250);
    EXPECT_EQ(data.ResponseType, SmaatoAdResponseType::Error);
    EXPECT_EQ(data.ErrorMessage, SmaatoLib::REQUEST_FAILED);
    // The size is refused before anything is sent, so the server must not have seen a request.
    EXPECT_TRUE(server.Targets().empty());
}

TEST_F(SmaatoClient, NoServerConfiguredIsAnErrorAnswer)
{
    SmaatoConfig::SetBaseForTesting("");
    SmaatoAdData data = Request(DrovelAdType::Web728x90);
    EXPECT_EQ(data.ErrorMessage, SmaatoLib::REQUEST_FAILED);
    // With no request at the server, the error can only have been made by the client itself.
    EXPECT_TRUE(server.Targets().empty());
}

TEST_F(SmaatoClient, AnswersOverLoopback)
{
    using testsupport::SmaatoErrorAnswer;
    using testsupport::SmaatoImageAnswer;
    using testsupport::SmaatoRichMediaAnswer;
    using testsupport::SmaatoTextAnswer;

    // SetAnswer must come before each Request. The error answer goes first, while the request
    // count is still zero, so that the count of 1 and the User-Agent header belong to this
    // request.
    server.SetAnswer(SmaatoErrorAnswer("no ad available"));
    SmaatoAdData error = Request(DrovelAdType::Web300x250);
    EXPECT_EQ(error.ResponseType, SmaatoAdResponseType::Error);
    // The service's own description is passed on here; answers that cannot be used give
    // REQUEST_FAILED instead.
    EXPECT_EQ(error.ErrorMessage, "no ad available");
    ASSERT_EQ(server.Requests().Count(), 1u);
    EXPECT_EQ(server.Requests().All()[0].Headers["User-Agent"], std::string(config::USER_AGENT));

    server.SetAnswer(SmaatoImageAnswer("https://img.example/a.png", "https://click.example/x"));
    SmaatoAdData image = Request(DrovelAdType::Web728x90);
    EXPECT_EQ(image.ResponseType, SmaatoAdResponseType::Image);
    EXPECT_EQ(image.ImageLinkUrl, "https://img.example/a.png");
    EXPECT_EQ(image.ClickUrl, "https://click.example/x");

    server.SetAnswer(SmaatoTextAnswer("Headline", {"one", "two", "three"}, "https://click.example/t"));
    SmaatoAdData text = Request(DrovelAdType::Web160x600);
    EXPECT_EQ(text.ResponseType, SmaatoAdResponseType::Text);
    EXPECT_EQ(text.AdText, "Headline");
    EXPECT_EQ(text.AdTextDescription, (std::vector<std::string>{"one", "two", "three"}));

    server.SetAnswer(SmaatoTextAnswer("Only", {}, "https://click.example/t"));
    EXPECT_TRUE(Request(DrovelAdType::Web160x600).AdTextDescription.empty());

    server.SetAnswer(SmaatoRichMediaAnswer("<p>rich & <b>bold</b></p>", "https://click.example/r"));
    SmaatoAdData rich = Request(DrovelAdType::Web300x600);
    EXPECT_EQ(rich.ResponseType, SmaatoAdResponseType::RichMedia);
    // Markup and the bare ampersand must come back exactly as they were put in, not as XML
    // elements or escapes.
    EXPECT_EQ(rich.RichMediaData, "<p>rich & <b>bold</b></p>");

    server.SetAnswer("not xml at all <");
    EXPECT_EQ(Request(DrovelAdType::Web728x90).ErrorMessage, SmaatoLib::REQUEST_FAILED);

    // The body is a valid image answer, so the failure shows that the status alone is enough to
    // reject it.
    server.SetAnswer(SmaatoImageAnswer("https://img.example/a.png", "https://c"), 500);
    EXPECT_EQ(Request(DrovelAdType::Web728x90).ErrorMessage, SmaatoLib::REQUEST_FAILED);
}

// Feeds texts straight to the reader, so no server or UI queue is needed. An ad of unknown type is
// an error with an empty message that keeps its click address, while an unreadable answer has
// REQUEST_FAILED and no address. Element names match whatever their prefix, so s:ad is read as ad.
// The long case is the cap in blanks plus 21 bytes of tags, and so just over it.
TEST(SmaatoAnswer, ReaderTable)
{
    struct Case {
        const char* Name;
        std::string Xml;
        SmaatoAdResponseType Type;
        std::string Message;
        std::string Click;
    } cases[] = {
        {"unknown type keeps the click address",
         R"(<response><status>success</status><ads><ad type="VIDEO"><action target="https://c/v"/></ad></ads></response>)",
         SmaatoAdResponseType::Error, "", "https://c/v"},
        {"prefixed namespace",
         R"(<s:response xmlns:s="urn:x"><s:ads><s:ad type="IMG"><s:link>https://i</s:link><s:action target="https://c"/></s:ad></s:ads></s:response>)",
         SmaatoAdResponseType::Image, "", "https://c"},
        {"a DTD is refused",
         R"(<?xml version="1.0"?><!DOCTYPE response [<!ENTITY big "xxxxxxxx">]><response><ads><ad type="TXT"><adtext>&big;</adtext><action target="https://c"/></ad></ads></response>)",
         SmaatoAdResponseType::Error, SmaatoLib::REQUEST_FAILED, ""},
        {"missing action", R"(<response><ads><ad type="IMG"><link>https://i</link></ad></ads></response>)",
         SmaatoAdResponseType::Error, SmaatoLib::REQUEST_FAILED, ""},
        {"missing ad", R"(<response><status>success</status></response>)", SmaatoAdResponseType::Error,
         SmaatoLib::REQUEST_FAILED, ""},
        {"error without desc", R"(<response><status>error</status><error/></response>)",
         SmaatoAdResponseType::Error, SmaatoLib::REQUEST_FAILED, ""},
        {"too long", "<response>" + std::string(SmaatoLib::MAX_ANSWER_BYTES, ' ') + "</response>",
         SmaatoAdResponseType::Error, SmaatoLib::REQUEST_FAILED, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> beacons;
        SmaatoAdData data = SmaatoLib::ReadAnswer(c.Xml, beacons);
        EXPECT_EQ(data.ResponseType, c.Type) << c.Name;
        EXPECT_EQ(data.ErrorMessage, c.Message) << c.Name;
        EXPECT_EQ(data.ClickUrl, c.Click) << c.Name;
    }
}

TEST_F(SmaatoClient, BeaconsAreCalledOnceAndBlankOrNonWebOnesSkipped)
{
    server.SetAnswer(testsupport::SmaatoImageAnswer(
        "https://i/a.png", "https://c",
        {server.Url("/beacon/1"), "   ", server.Url("/beacon/2"), "file:///etc/passwd", " " + server.Url("/beacon/3")}));
    // Five addresses are listed and two may be called. The blank one, the file address and the one
    // with a leading space must be dropped without spoiling the ad itself.
    SmaatoAdData data = Request(DrovelAdType::Web728x90);
    EXPECT_EQ(data.ResponseType, SmaatoAdResponseType::Image);
    ASSERT_TRUE(server.WaitForBeacons(2, std::chrono::seconds(20)));
    ASSERT_TRUE(DrovelTasks::WaitForIdle(std::chrono::seconds(20))); // every beacon task has ended
    EXPECT_EQ(server.BeaconCount("/beacon/1"), 1);
    EXPECT_EQ(server.BeaconCount("/beacon/2"), 1);
    // The untrimmed " http://..." address is not an http address: refused.
    EXPECT_EQ(server.BeaconCount("/beacon/3"), 0);
}

// However many beacons an answer lists, the first few are called and no more.
TEST_F(SmaatoClient, BeaconsPastTheCapAreDropped)
{
    std::vector<std::string> listed;
    // A blank entry stands before each address to show that skipped ones do not use up the cap. If
    // they did, only about half of MAX_BEACONS would be called.
    for (size_t i = 0; i < SmaatoLib::MAX_BEACONS + 3; ++i)
        listed.insert(listed.end(), {" ", server.Url("/beacon/" + std::to_string(i))});
    server.SetAnswer(testsupport::SmaatoImageAnswer("https://i/a.png", "https://c", listed));
    EXPECT_EQ(Request(DrovelAdType::Web728x90).ResponseType, SmaatoAdResponseType::Image);
    ASSERT_TRUE(server.WaitForBeacons(SmaatoLib::MAX_BEACONS, testsupport::WAIT_DEADLINE));
    // The wait above ends once the allowed number has arrived; only when the tasks are idle is it
    // certain that no further beacon follows.
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    for (size_t i = 0; i < SmaatoLib::MAX_BEACONS + 3; ++i)
        EXPECT_EQ(server.BeaconCount("/beacon/" + std::to_string(i)), i < SmaatoLib::MAX_BEACONS ? 1 : 0)
            << i;
}

TEST(SmaatoUserAgent, AFailedScriptKeepsTheCacheAndALaterAnswerReplacesIt)
{
    SmaatoConfig::ResetForTesting();
    std::optional<std::string> seen;
    std::string error;
    auto record = [&](const std::optional<std::string>& ua, const std::string& e) {
        seen = ua;
        error = e;
    };
    // A failed script reports its error and no user agent, because nothing has been cached yet.
    SmaatoConfig::StoreUserAgentAnswer(false, "", "boom", record);
    EXPECT_FALSE(seen);
    EXPECT_EQ(error, "boom");
    SmaatoConfig::StoreUserAgentAnswer(true, "Agent/1", "", record);
    EXPECT_EQ(seen, "Agent/1");
    SmaatoConfig::StoreUserAgentAnswer(true, "Agent/2", "", record);
    // Clearing the value first means that "Agent/2" can only come from the GetUserAgent call
    // below, not from the store above.
    seen.reset();
    SmaatoConfig::GetUserAgent(record); // cached: at once
    EXPECT_EQ(seen, "Agent/2");
    // The cached agent is static and would otherwise be seen by later tests in the same process.
    SmaatoConfig::ResetForTesting();
}

TEST(SmaatoAdDataRecord, ErrorConstructor)
{
    // A single string makes an error record with that message; the fixture's Request relies on
    // this for its timeout answer.
    SmaatoAdData d("went wrong");
    EXPECT_EQ(d.ResponseType, SmaatoAdResponseType::Error);
    EXPECT_EQ(d.ErrorMessage, "went wrong");
    EXPECT_TRUE(d.AdTextDescription.empty());
}

} // namespace
