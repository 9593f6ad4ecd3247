/*
 * Checks what the client does when its session cannot start, and how its common cache file is
 * written, read back and kept whole. Each offline case breaks the service in one way and expects
 * the same failed session, answered from the cache or from defaults. The cache tests go through
 * real starts or call the save and load functions directly. Seeding and scripting have to come
 * before Start, and checks on the file after a start wait for the workers to be idle.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/Paths.h"
#include "promo/DrovelCommonCache.h"
#include "promo/DrovelFilePlatformHelpers.h"
#include "promo/DrovelHttp.h"
#include "promo/DrovelTasks.h"
#include "promo/PromoTestFixture.h"

using namespace promo;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

enum class Offline { AddressUnset, ServiceStopped, Status500, HeldPastTimeOut, DroppedConnection };

struct OfflineCase {
    const char* name;
    Offline kind;
    bool cached;
};

class OfflineTest : public PromoClientTest, public ::testing::WithParamInterface<OfflineCase> {};

// Leaves a cache file with both optional parts filled, as a past run would. Callers go on without
// waiting, so they count on the save being finished when the call returns.
void SeedCache(int count)
{
    DrovelCommonCache::Snapshot s;
    s.SessionCount = count;
    s.MediationConfig = std::make_shared<Mediation::AdMediationConfig>(FakePromoService::SampleConfig());
    s.AbTestData = std::make_shared<TestOption>(FakePromoService::SampleTest());
    DrovelCommonCache::SaveCachAsync(DrovelCommonCache::CACHE_DATAFILE, s);
}

TEST_P(OfflineTest, SessionFailsAndTheCacheAnswers)
{
    const OfflineCase& c = GetParam();
    if (c.cached)
        SeedCache(3);
    FakeAnswer answer;
    switch (c.kind) {
    case Offline::AddressUnset:
        Reset("");
        break;
    case Offline::ServiceStopped:
        fake->Stop();
        break;
    case Offline::Status500:
        // The body holds a well-formed session line, so the status alone has to fail the start. If
        // the body were read, the session id would be 99 and not the expected -1.
        answer.Status = 500;
        answer.Lines = {"session:99"};
        fake->Script(FakePromoService::SESSION, answer);
        break;
    case Offline::HeldPastTimeOut:
        // Set before Start so that the session request runs under the short limits. The client
        // gives up after about a second, while the answer is held for ten minutes.
        DrovelHttp::SetTimeoutsForTesting(1000ms, 1000ms);
        answer = FakePromoService::DefaultSession();
        answer.Delay = 10min; // until the fake stops
        fake->Script(FakePromoService::SESSION, answer);
        break;
    case Offline::DroppedConnection:
        // The scripted answer is otherwise a good one, so only the broken connection can make this
        // start fail.
        answer = FakePromoService::DefaultSession();
        answer.Drop = true;
        fake->Script(FakePromoService::SESSION, answer);
        break;
    }
    Start();
    AdAnswers ads;
    DrovelLib::RequestAd(ads.Receiver(1), DrovelAdType::Web300x250);
    DrovelLib::RequestAd(ads.Receiver(2), DrovelAdType::Web728x90);
    ASSERT_TRUE(ads.WaitFor(2));
    // A failed start delivers two events, the mediation and the test assignment. The starts that
    // succeed in CacheTest wait for three.
    ASSERT_TRUE(PumpUntilDelivered(2));
    // Ready means that the start has ended, not that it succeeded: the id stays at -1 while ready
    // is true.
    EXPECT_EQ(DrovelLib::GetSessionId(), -1);
    EXPECT_TRUE(DrovelLib::IsSessionReady());
    auto answers = ads.All();
    ASSERT_EQ(answers.size(), 2u);
    // Answers must come in the order of the requests, tags 1 then 2. Each failed answer still
    // carries one fallback provider for the caller to use.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(answers[i].Tag, int(i + 1));
        EXPECT_FALSE(answers[i].Success);
        EXPECT_EQ(answers[i].Data->ErrorMessage, std::string("Cannot connect to addrovel"));
        ASSERT_TRUE(answers[i].Data->Fallback);
        ASSERT_EQ(answers[i].Data->Fallback->size(), 1u);
        EXPECT_EQ((*answers[i].Data->Fallback)[0]->Code, "pubcenter");
    }
    // With a cache, its configuration and assignment are delivered. Without one, both events still
    // arrive, with empty values, so a listener is not left waiting.
    if (c.cached)
        EXPECT_EQ(Events(), (std::vector<std::string>{
                                "mediation:2", "abtest:KorKey_._kor123_/_UseMin_._1_/_Ad300_._unit300"}));
    else
        EXPECT_EQ(Events(), (std::vector<std::string>{"mediation:0", "abtest:none"}));
    ASSERT_NE(LastConfig(), nullptr);
    // A later request fails at once, on this thread.
    AdAnswers late;
    DrovelLib::RequestAd(late.Receiver(3), DrovelAdType::Web250x250);
    EXPECT_EQ(late.All().size(), 1u);
    // A failed start writes no cache.
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    // A start that succeeds raises the stored count by one, so a seeded 3 would become 4 if the
    // failed start had saved. Without a seeded file the load gives 0.
    EXPECT_EQ(DrovelCommonCache::LoadCacheAsync(DrovelCommonCache::CACHE_DATAFILE).SessionCount,
              c.cached ? 3 : 0);
}

// The cases with a cache and those without are split over the kinds of failure, as the answer
// should depend on the cache and not on how the service failed. The names become part of the test
// names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, OfflineTest,
                         ::testing::Values(OfflineCase{"AddressUnset", Offline::AddressUnset, false},
                                           OfflineCase{"ServiceStopped", Offline::ServiceStopped, true},
                                           OfflineCase{"Status500", Offline::Status500, false},
                                           OfflineCase{"HeldPastTimeOut", Offline::HeldPastTimeOut, true},
                                           OfflineCase{"DroppedConnection", Offline::DroppedConnection,
                                                       false}),
                         [](const auto& info) { return std::string(info.param.name); });

class CacheTest : public PromoClientTest {};

TEST_F(CacheTest, FirstRunWritesTheGoldenFileAndTheSecondCountsTwo)
{
    Start();
    ASSERT_TRUE(PumpUntilDelivered(3));
    // The delivered events do not show that the file is on disk, so the test also waits for the
    // workers before reading it.
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    const auto file = platform::TemporaryFolder() / "drovelcache.dat";
    const std::string written = ReadFile(file);
    const auto golden = FixturePath("promo/drovelcache_first_run.dat");
    // In update mode the golden file is replaced before it is compared, so the comparison below
    // then passes whatever was written. Without overwrite_existing the copy would fail on a golden
    // file that is already there.
    if (UpdateExpected() || std::getenv("VELMORA_UPDATE_EXPECTED"))
        std::filesystem::copy_file(file, golden, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(written, ReadFile(golden));
    EXPECT_EQ(DrovelCommonCache::FromJson(written).SessionCount, 1);

    // The client is set up anew but the folder stays, so the second start finds the first one's
    // file and counts from 1 to 2.
    Reset(fake->BaseUrl());
    Start();
    ASSERT_TRUE(PumpUntilDelivered(3));
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    auto second = DrovelCommonCache::FromJson(ReadFile(file));
    EXPECT_EQ(second.SessionCount, 2);
    EXPECT_EQ(DrovelLib::GetSessionCount(), 2);
}

TEST_F(CacheTest, LatestAnswerReplacesTheCachedValues)
{
    SeedCache(4);
    FakeAnswer bare;
    // The answer names a session and nothing else. The seeded configuration and assignment must
    // then vanish from the file, since a start replaces the cached values and does not merge them,
    // while the count still goes from 4 to 5.
    bare.Lines = {"session:77"};
    fake->Script(FakePromoService::SESSION, bare);
    Start();
    ASSERT_TRUE(PumpUntilDelivered(3));
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    auto s = DrovelCommonCache::LoadCacheAsync(DrovelCommonCache::CACHE_DATAFILE);
    EXPECT_EQ(s.SessionCount, 5);
    EXPECT_EQ(s.MediationConfig, nullptr);
    EXPECT_EQ(s.AbTestData, nullptr);
}

std::shared_ptr<Mediation::AdMediationGroup> WeightedGroup(float weight)
{
    Mediation::ProviderList providers{std::make_shared<Mediation::AdMediationProvider>("Drovel", true)};
    return std::make_shared<Mediation::AdMediationGroup>(providers, weight);
}

TEST_F(CacheTest, ANonFiniteWeightIsNeverWrittenOverAGoodCache)
{
    DrovelCommonCache::Snapshot good;
    good.SessionCount = 3;
    good.MediationConfig =
        std::make_shared<Mediation::AdMediationConfig>(Mediation::GroupList{WeightedGroup(2)});
    DrovelCommonCache::SaveCachAsync("drovelcache.dat", good);
    // JSON has no number for infinity or NaN, and nlohmann writes both as null, which would not
    // read back as a weight. The changed count shows which snapshot is on disk: 3 means the whole
    // save was refused, 4 would mean that it went through.
    for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        // The copy shares its configuration with the good snapshot, so the pointer is replaced
        // below and the shared object is left as it is.
        DrovelCommonCache::Snapshot s = good;
        s.SessionCount = 4;
        s.MediationConfig =
            std::make_shared<Mediation::AdMediationConfig>(Mediation::GroupList{WeightedGroup(bad)});
        DrovelCommonCache::SaveCachAsync("drovelcache.dat", s);
        auto read = DrovelCommonCache::LoadCacheAsync("drovelcache.dat");
        EXPECT_EQ(read.SessionCount, 3) << bad;
        ASSERT_NE(read.MediationConfig, nullptr);
        EXPECT_EQ(
            read.MediationConfig->GetAdGroupsForAdType(Mediation::AdType::BannerAd)->GetGroup(0)->Weight(),
            2.0f);
    }
}

// One damaged file and what must be left after loading it. The defaults describe a total loss:
// count 0 and neither part.
struct BadFile {
    const char* name;
    std::optional<std::string> content; // none: no file
    // What survives: a part its reader refuses goes alone, the count stays.
    int count = 0;
    bool config = false;
    bool test = false;
};

class BadCacheFileTest : public PromoClientTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadCacheFileTest, KeepsOnlyWhatItCanRead)
{
    const BadFile& c = GetParam();
    // No content and empty content are different cases: the first leaves no file at all, the
    // second writes a file of zero bytes.
    if (c.content)
        DrovelFilePlatformHelpers::WriteContentsToFile("drovelcache.dat", *c.content);
    auto s = DrovelCommonCache::LoadCacheAsync("drovelcache.dat");
    EXPECT_EQ(s.SessionCount, c.count);
    EXPECT_EQ(s.MediationConfig != nullptr, c.config);
    EXPECT_EQ(s.AbTestData != nullptr, c.test);
    // The surviving part is compared in its written JSON form with the sample, so a part that was
    // read only in part or altered also fails.
    const Mediation::AdMediationConfig config = FakePromoService::SampleConfig();
    const TestOption test = FakePromoService::SampleTest();
    if (c.config) {
        EXPECT_EQ(Mediation::WriteConfig(s.MediationConfig.get()), Mediation::WriteConfig(&config));
    }
    if (c.test) {
        EXPECT_EQ(WriteTestOption(s.AbTestData.get()), WriteTestOption(&test));
    }
}

// A file as an earlier version wrote it: count 3, the sample values, and one
// part's text in place of its value.
std::string CacheWith(const char* key, const std::string& part)
{
    const Mediation::AdMediationConfig config = FakePromoService::SampleConfig();
    const TestOption test = FakePromoService::SampleTest();
    nlohmann::ordered_json j;
    j["_sessionCount"] = 3;
    j["_mediationConfig"] = Mediation::WriteConfig(&config);
    j["_abTestData"] = WriteTestOption(&test);
    // The key already exists, so its value is replaced in place and the other two entries keep
    // their sample values. The part has to be valid JSON itself, as parse throws otherwise.
    j[key] = nlohmann::ordered_json::parse(part);
    return j.dump();
}

// A configuration of groups each with one provider whose id is idBytes long.
std::string ConfigOf(size_t groups, size_t idBytes)
{
    Mediation::GroupList list;
    // All groups go into one list, so a count above MAX_GROUPS_PER_AD_TYPE breaks the limit on
    // groups, while a long id breaks the limit on text with a single group.
    for (size_t i = 0; i < groups; ++i)
        list.push_back(std::make_shared<Mediation::AdMediationGroup>(
            Mediation::ProviderList{
                std::make_shared<Mediation::AdMediationProvider>(std::string(idBytes, 'p'), false)},
            1.0f));
    const Mediation::AdMediationConfig config(list);
    return Mediation::WriteConfig(&config).dump();
}

// Damage to the JSON text itself loses everything: Truncated holds a complete count of 3, yet 0 is
// expected. Where the text parses and one part is refused, the count and the other part stay. The
// oversized cases go just past a limit: one group more, one byte more, or a name that fills the
// whole allowance before its key and quotes are added.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCacheFileTest,
    ::testing::Values(
        BadFile{"Missing", std::nullopt}, BadFile{"Null", "null"}, BadFile{"Empty", ""},
        BadFile{"Truncated", "{\"_sessionCount\":3,\"_med"},
        BadFile{"WrongCount", "{\"_sessionCount\":\"three\"}"}, BadFile{"Array", "[1,2]"},
        // Past the nesting limit the parser refuses the whole text, as bad JSON.
        BadFile{"DeeplyNestedTest", "{\"_sessionCount\":3,\"_abTestData\":{\"variables\":{\"v\":" +
                                        std::string(100000, '[') + std::string(100000, ']') + "}}}"},
        // A value its reader refuses no longer costs the count (which decides
        // the pop-up's second session) or the other value.
        BadFile{"UnreadableConfig", CacheWith("_mediationConfig", "{\"adGroupsByAdType\":{\"Banner\":null}}"),
                3, false, true},
        BadFile{"NineGroups",
                CacheWith("_mediationConfig", ConfigOf(Mediation::MAX_GROUPS_PER_AD_TYPE + 1, 8)), 3, false,
                true},
        BadFile{"LongText", CacheWith("_mediationConfig", ConfigOf(1, Mediation::MAX_TEXT_BYTES + 1)), 3,
                false, true},
        BadFile{"LargeTest",
                CacheWith("_abTestData",
                          "{\"optkey\":\"k\",\"name\":\"" + std::string(MAX_TEST_OPTION_BYTES, 'n') + "\"}"),
                3, true, false},
        BadFile{"TestNotAnObject", CacheWith("_abTestData", "[1]"), 3, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Kills a child process in the middle of endless saves and checks that the file is always one
// complete snapshot. The small and large snapshots differ in the count and in both parts, so a
// mixture of the two can be told from either.
TEST_F(CacheTest, AProcessKilledWhileSavingLeavesTheOldOrTheNewFile)
{
    DrovelCommonCache::Snapshot small;
    small.SessionCount = 1;
    // As large as the reader takes (every list and text at its cap, an
    // assignment near its own), so a complete write always reads back.
    DrovelCommonCache::Snapshot large;
    large.SessionCount = 2;
    Mediation::GroupList groups;
    for (size_t g = 0; g < Mediation::MAX_GROUPS_PER_AD_TYPE; ++g) {
        Mediation::ProviderList providers;
        for (size_t p = 0; p < Mediation::MAX_PROVIDERS_PER_GROUP; ++p) {
            auto provider = std::make_shared<Mediation::AdMediationProvider>(
                std::string(Mediation::MAX_TEXT_BYTES, char('a' + p)), false);
            // The providers of a group differ in their id letter and the groups in their user data
            // letter, with each text exactly at its cap.
            provider->userData = std::string(Mediation::MAX_TEXT_BYTES, char('A' + g));
            providers.push_back(provider);
        }
        groups.push_back(std::make_shared<Mediation::AdMediationGroup>(providers, 1.0f));
    }
    large.MediationConfig = std::make_shared<Mediation::AdMediationConfig>(groups);
    auto test = std::make_shared<TestOption>(FakePromoService::SampleTest());
    // The 4096 bytes left free make room for the other fields of the assignment, which count
    // towards the same limit.
    test->name = std::string(MAX_TEST_OPTION_BYTES - 4096, 'n');
    large.AbTestData = test;
    // Checked before any process is killed: if the reader refused the large assignment, every
    // complete large file would look damaged in the rounds below.
    ASSERT_NE(DrovelCommonCache::FromJson(DrovelCommonCache::ToJson(large)).AbTestData, nullptr);
    // Puts a complete file in place first, so a child killed before its first save still leaves
    // something valid to read.
    DrovelCommonCache::SaveCachAsync("drovelcache.dat", small);
    for (int round = 0; round < 6; ++round) {
        // A fork copies only the calling thread. A lock held by another thread at that moment
        // would stay locked in the child for good.
        pid_t child = ForkWhenThreadsRest();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop, so it cannot run on into the parent's checks; only
            // the kill ends it. Even turns save the large snapshot, so it comes first.
            for (int i = 0;; ++i)
                DrovelCommonCache::SaveCachAsync("drovelcache.dat", i % 2 ? small : large);
        }
        // The delays run from 15 to 50 ms in steps of 7, so the kills fall at different points of
        // the child's saves.
        std::this_thread::sleep_for(std::chrono::milliseconds(15 + 7 * round));
        kill(child, SIGKILL);
        int status = 0;
        // Waiting for the child reaps it and makes sure that no writer is left when the file is
        // read.
        waitpid(child, &status, 0);
        std::string text = DrovelFilePlatformHelpers::ReadFile("drovelcache.dat");
        auto s = DrovelCommonCache::FromJson(text); // throws for a torn file
        // Either snapshot is right, as the moment of the kill decides which one was saved last.
        // The parts must then agree with the count: both present with 2, both absent with 1.
        EXPECT_TRUE(s.SessionCount == 1 || s.SessionCount == 2);
        EXPECT_EQ(s.MediationConfig != nullptr, s.SessionCount == 2);
        EXPECT_EQ(s.AbTestData != nullptr, s.SessionCount == 2);
    }
}

} // namespace
