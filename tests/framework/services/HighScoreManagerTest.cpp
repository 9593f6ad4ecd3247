/*
 * Drives the high score manager against a loopback server and checks local lists, submitted forms,
 * leaderboard queries, answer parsing, time-outs, ranking flags and saved settings. The manager's
 * completions are posted to a dispatcher and run when the test thread pumps it, so a test starts a
 * request, pumps until a flag changes and then reads the result. Server threads and the test share
 * the prepared answers and the hold flag, each behind its own mutex. The manager's clock is a
 * plain field of the fixture, so flag time-outs are reached by adding to it instead of waiting.
 */
#include "framework/services/HighScoreManager.h"

#include "framework/services/AppSettingsManager.h"
#include "framework/services/SettingsSerializer.h"
#include "platform/host/UiDispatcher.h"

#include "harness/LoopbackServer.h"
#include "support/RequestRecorder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include "BuildConfig.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>

using namespace std::chrono_literals;
using framework::services::AppSettingsManager;
using framework::services::HighScoreManager;
using framework::services::PeriodicMode;
using framework::services::RankingRecord;
using framework::services::ScoreRecord;

namespace {

// A loopback score server: each path answers with a settable body and status;
// requests for the windows at 900 and 901 wait for the test's go-ahead, and the
// one at 901 answers with a window of its own.
class HighScoreManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value is copied into a string because setenv may invalidate the pointer from
        // getenv. An unset variable stays nullopt, so that TearDown can tell it from an empty one.
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            previousDataHome = old;
        setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
        // Both calls come after the variable is changed, so that the settings are looked up in the
        // temporary folder and not in the user's own data.
        AppSettingsManager::ResetForTesting();
        AppSettingsManager::LoadSettings(); // no file: the session marker matches

        auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            // Recording comes before any waiting, so a test can see that a held request has
            // arrived while its answer is still pending.
            recorder.Record(req);
            std::string top = req.get_param_value("top");
            if (top == "900" || top == "901") {
                std::unique_lock lock(holdMutex);
                // The deadline lets the handler go on even if a test never releases it, so
                // stopping the server can't wait forever.
                holdCv.wait_for(lock, testsupport::WAIT_DEADLINE, [this] { return released; });
            }
            std::lock_guard lock(answerMutex);
            if (top == "901") {
                res.set_content("top:901\n1|p|from 901|1\n", "text/plain");
                return;
            }
            res.status = status;
            // A path without a prepared answer gets an empty body, because operator[] creates the
            // entry.
            res.set_content(answers[req.path], "text/plain");
            // The delay runs with answerMutex held, so a call to Answer during it blocks until
            // this response is done.
            if (slow)
                std::this_thread::sleep_for(600ms);
        };
        for (const char* path : {"/scores", "/ranks", "/periodicranks"})
            server.Server().Get(path, answer);
        for (const char* path : {"/scoresubmit", "/periodicsubmit"})
            server.Server().Post(path, answer);
        server.Start();
        manager = Make(false);
    }
    void TearDown() override
    {
        // Held handlers are let go first, so that they can finish before the server stops. The
        // manager goes before the last Drain, so jobs still queued then run without it and must
        // cope with that.
        Release();
        manager.reset();
        server.Stop();
        dispatcher->Drain();
        AppSettingsManager::ResetForTesting();
        if (previousDataHome)
            setenv("XDG_DATA_HOME", previousDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    // Needs a running server, since it takes the address from it. Tests that want a second
    // manager, or a ranked one, call it again; all of them share the dispatcher and the fake
    // clock.
    std::unique_ptr<HighScoreManager> Make(bool ranked)
    {
        auto m = std::make_unique<HighScoreManager>("velmora", ranked);
        m->ServerAddress = server.Url();
        // Far longer than a loaded machine takes to answer on loopback.
        m->ConnectTimeout = 30s;
        m->TotalTimeout = 30s;
        // The dispatcher is shared: a late answer may still post after the test has ended.
        m->PostToMainThread = [d = dispatcher](std::function<void()> job) { d->RunAsync(std::move(job)); };
        // Reads the fixture's field on each call, so changing now in a test moves the time for
        // managers that already exist.
        m->Now = [this] { return now; };
        return m;
    }
    void Answer(const std::string& path, const std::string& body, int code = 200)
    {
        // The body belongs to one path, but the status is shared by all paths that give prepared
        // answers.
        std::lock_guard lock(answerMutex);
        answers[path] = body;
        status = code;
    }
    void Release()
    {
        {
            std::lock_guard lock(holdMutex);
            // The flag stays true after this, so later requests for the held windows pass straight
            // through until a test sets it back to false.
            released = true;
        }
        holdCv.notify_all();
    }
    // Runs answers on this (the main) thread until done holds or time runs out.
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = testsupport::WAIT_DEADLINE)
    {
        // Uses the real steady clock, not the fake one, so moving now doesn't shorten the wait. A
        // condition that is always false turns Pump into a fixed wait that still runs the posted
        // jobs.
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            // Draining before the check means that done sees the effect of jobs that just ran, on
            // the same thread and without a lock.
            dispatcher->Drain();
            if (done())
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    bool PumpLoaded()
    {
        return Pump([this] { return !manager->IsLoading(); });
    }

    testsupport::TempDir dir;
    std::optional<std::string> previousDataHome;
    testsupport::LoopbackServer server;
    testsupport::RequestRecorder recorder;
    std::shared_ptr<platform::UiDispatcher> dispatcher = std::make_shared<platform::UiDispatcher>();
    std::mutex answerMutex;
    std::map<std::string, std::string> answers;
    int status = 200;
    // Atomic because the test thread sets it while server threads read it without holding a mutex.
    std::atomic<bool> slow{false};
    std::mutex holdMutex;
    std::condition_variable holdCv;
    bool released = false;
    HighScoreManager::Clock::time_point now = HighScoreManager::Clock::now();
    std::unique_ptr<HighScoreManager> manager;
};

std::string TenLines(int firstRank)
{
    // TenLines(41) gives "41|p0|name 0|1000" up to "50|p9|name 9|991": rank, player id, name and
    // score.
    std::string body;
    for (int i = 0; i < 10; ++i)
        body += std::to_string(firstRank + i) + "|p" + std::to_string(i) + "|name " + std::to_string(i) +
                "|" + std::to_string(1000 - i) + "\n";
    return body;
}

TEST_F(HighScoreManagerTest, LocalListKeepsTheBest25)
{
    manager->SaveScore(ScoreRecord("neg", -5), false, {});
    // Together with the -5 above, these scores from 10 to 240 fill the list to exactly 25 entries.
    for (int i = 1; i <= 24; ++i)
        manager->SaveScore(ScoreRecord("p", i * 10), false, {});
    ASSERT_EQ(manager->GetLocalScoreCount(), 25);
    EXPECT_EQ(manager->LocalScores().back().Score, -5); // fewer than 25: anything enters

    // A full list takes a new score only if it beats the last one. Another -5 is turned away and
    // "neg" stays, while -4 pushes "neg" out.
    manager->SaveScore(ScoreRecord("tie", -5), false, {});
    EXPECT_EQ(manager->LocalScores().back().Name, "neg");
    manager->SaveScore(ScoreRecord("better", -4), false, {});
    ASSERT_EQ(manager->GetLocalScoreCount(), 25);
    EXPECT_EQ(manager->LocalScores().back().Name, "better");
    EXPECT_TRUE(
        std::is_sorted(manager->LocalScores().begin(), manager->LocalScores().end(), ScoreRecord::Comparer));

    std::vector<ScoreRecord> page;
    // Asking for 10 entries from index 23 of 25 gives the two that are left, without an error.
    // Ranks are the index plus one, so 24 and 25.
    EXPECT_TRUE(manager->GetLocalScores(23, 10, page));
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].Rank, 24);
    EXPECT_EQ(page[1].Rank, 25);
    EXPECT_THROW(manager->GetLocalScores(-1, 3, page), std::out_of_range);

    // Local only: nothing sent; the saving flag waits for its time-out.
    EXPECT_TRUE(manager->IsSaving());
    // Adding exactly the time-out is enough to end the flag, so the limit itself already counts as
    // expired.
    now += HighScoreManager::SAVE_TIMEOUT;
    EXPECT_FALSE(manager->IsSaving());
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST_F(HighScoreManagerTest, SubmissionsPostTheFormWithItsCheckValue)
{
    // The space and the ampersand show that values are escaped; a raw & would split the form field
    // in two.
    framework::services::AppSettingsManager::QuarloSettings()->PlayerId = "id 1&x";
    // The missing middle value leaves out meta1 altogether, and the third keeps its own number as
    // meta2.
    manager->SaveScore(ScoreRecord("A B", 42), true, {"x y", std::nullopt, "z"});
    EXPECT_TRUE(manager->IsSaving());
    ASSERT_TRUE(Pump([this] { return !manager->IsSaving(); }));

    // The days are given out of order, but the map sorts them, so 240101 precedes 240102 in the
    // body. The check value covers the sum of the days, 10 + 20 = 30.
    std::map<std::chrono::year_month_day, int64_t> days = {{std::chrono::year(2024) / 1 / 2, 20},
                                                           {std::chrono::year(2024) / 1 / 1, 10}};
    manager->SavePeriodicScore(days, "Per Son");
    ASSERT_TRUE(Pump([this] { return !manager->IsSaving(); }));

    auto ranked = Make(true);
    ranked->SaveScore(ScoreRecord("r", 7), true, {});
    // Waits for the request to reach the server, since only the recorded body matters here and not
    // the manager's state afterwards.
    ASSERT_TRUE(recorder.WaitFor(3));

    auto all = recorder.All();
    EXPECT_EQ(all[0].Path, "/scoresubmit");
    EXPECT_EQ(all[0].Headers["Content-Type"], "application/x-www-form-urlencoded");
    // The nonce travels in the query and not in the body, so the bodies below can be compared as
    // whole strings.
    int nonce = std::stoi(all[0].Query.at("nonce"));
    EXPECT_TRUE(nonce >= 0 && nonce < 100000);
    EXPECT_EQ(all[0].Body, "game=velmora&playerid=id%201%26x&name=A%20B&score=42&meta0=x%20y&meta2=z&check=" +
                               std::to_string(HighScoreManager::CheckValue(42, false)));
    EXPECT_EQ(all[1].Path, "/periodicsubmit");
    EXPECT_EQ(all[1].Body,
              "game=velmora&playerid=id%201%26x&name=Per%20Son&score=240101:10,240102:20&check=" +
                  std::to_string(HighScoreManager::CheckValue(30, true)));
    // A ranked manager sends the same form, but its check value is computed with the ranked flag
    // set.
    EXPECT_EQ(all[2].Body, "game=velmora&playerid=id%201%26x&name=r&score=7&check=" +
                               std::to_string(HighScoreManager::CheckValue(7, true)));
}

TEST(HighScoreCheckTest, CheckValueWrapsAndKeepsTheProductsSign)
{
    EXPECT_EQ(HighScoreManager::CheckValue(0, false), 0);
    EXPECT_EQ(HighScoreManager::CheckValue(3, false),
              (3 * config::SCORE_CHECK_MULTIPLIER) % config::SCORE_CHECK_MODULUS);
    // The remainder in C++ takes the sign of the dividend, so a score of -3 gives the negated
    // result for 3 instead of a value moved into the positive range.
    EXPECT_EQ(HighScoreManager::CheckValue(-3, true),
              -((3 * config::SCORE_RANKED_CHECK_MULTIPLIER) % config::SCORE_RANKED_CHECK_MODULUS));
    int64_t big = INT64_MAX / 2;
    // The expected product is computed unsigned, where overflow wraps modulo 2^64; the same
    // multiplication on signed values would be undefined behaviour.
    auto wrapped = static_cast<int64_t>(uint64_t(big) * uint64_t(config::SCORE_CHECK_MULTIPLIER));
    EXPECT_EQ(HighScoreManager::CheckValue(big, false), wrapped % config::SCORE_CHECK_MODULUS);
}

TEST_F(HighScoreManagerTest, SessionMarkerMismatchRecordsNothing)
{
    AppSettingsManager::ResetForTesting(); // marker 0: not this run's settings
    // Although the score is meant for the server too, a mismatch drops it before the local list,
    // the saving flag and the request are touched.
    manager->SaveScore(ScoreRecord("a", 5), true, {});
    EXPECT_EQ(manager->GetLocalScoreCount(), 0);
    EXPECT_FALSE(manager->IsSaving());
    // Gives a request that was sent by mistake time to arrive; checking the count at once could
    // miss it.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST_F(HighScoreManagerTest, LeaderboardAddressesForEveryKindOfWindow)
{
    struct Case {
        bool ranked;
        std::function<void(HighScoreManager&)> request;
        std::string path;
        std::map<std::string, std::string> query; // besides the nonce
    };
    // Two rules show in the numbers: a negative start becomes 0, and the count sent is one more
    // than asked, so 10 becomes 11 and 1 becomes 2. A ranked manager reads from /ranks instead of
    // /scores.
    const Case cases[] = {
        {false,
         [](HighScoreManager& m) { m.RequestGlobalScore(-5, 10, false, std::nullopt); },
         "/scores",
         {{"game", "velmora"}, {"top", "0"}, {"count", "11"}}},
        {false,
         [](HighScoreManager& m) { m.RequestGlobalScore(20, 5, true, "p 1"); },
         "/scores",
         {{"game", "velmora"}, {"mode", "weekly"}, {"playerid", "p 1"}, {"top", "20"}, {"count", "6"}}},
        {true,
         [](HighScoreManager& m) { m.RequestGlobalScore(0, 10, false, std::nullopt); },
         "/ranks",
         {{"game", "velmora"}, {"top", "0"}, {"count", "11"}}},
        {false,
         [](HighScoreManager& m) { m.RequestGlobalPeriodicScore(3, 4, std::nullopt, PeriodicMode::Weekly); },
         "/periodicranks",
         {{"game", "velmora"}, {"mode", "periodic_weekly"}, {"top", "3"}, {"count", "5"}}},
        {false,
         [](HighScoreManager& m) { m.RequestGlobalPeriodicScore(0, 1, "q", PeriodicMode::Monthly); },
         "/periodicranks",
         {{"game", "velmora"},
          {"mode", "periodic_monthly"},
          {"playerid", "q"},
          {"top", "0"},
          {"count", "2"}}},
        {false,
         [](HighScoreManager& m) { m.RefreshRankingRecord("me"); },
         "/scores",
         {{"game", "velmora"}, {"playerid", "me"}, {"mode", "rank"}}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // A new manager per case keeps one request from superseding another. The index into the
        // recorded list relies on every case sending exactly one request.
        auto m = Make(cases[i].ranked);
        cases[i].request(*m);
        ASSERT_TRUE(recorder.WaitFor(i + 1));
        auto got = recorder.All()[i];
        EXPECT_EQ(got.Method, "GET");
        EXPECT_EQ(got.Path, cases[i].path);
        auto query = got.Query;
        // The nonce varies between requests, so it is taken out before the comparison; the
        // returned 1 proves that it was there.
        EXPECT_EQ(query.erase("nonce"), 1u);
        EXPECT_EQ(query, cases[i].query);
        // Lets the request finish before m is destroyed at the end of the loop body.
        Pump([&] { return !m->IsLoading() && !m->LoadingRankingRecord; });
    }
}

TEST_F(HighScoreManagerTest, LeaderboardAnswersFillTheWindowOrReportTheError)
{
    Answer("/scores", "top:40\n" + TenLines(41));
    manager->RequestGlobalScore(40, 10, false, "p3");
    ASSERT_TRUE(PumpLoaded());
    EXPECT_TRUE(manager->GlobalScoresLoaded());
    EXPECT_EQ(manager->GetGlobalIndex(), 40);
    EXPECT_EQ(manager->GetGlobalCount(), 10);
    std::vector<ScoreRecord> page;
    // The window covers indexes 40 to 49, so asking for 10 from 45 gives the last five. The first
    // is the sixth line sent: rank 46, player p5, score 1000 - 5 = 995.
    EXPECT_EQ(manager->GetGlobalScores(45, 10, page), std::nullopt);
    ASSERT_EQ(page.size(), 5u);
    EXPECT_EQ(page[0].Rank, 46);
    EXPECT_EQ(page[0].PlayerId, "p5");
    EXPECT_EQ(page[0].Name, "name 5");
    EXPECT_EQ(page[0].Score, 995);
    // The loaded window ends at 50. A page of 5 from 40 ends at 45 and leaves more to the right,
    // while one from 45 ends at 50 and does not.
    EXPECT_TRUE(manager->GlobalCanGoRight(40, 5));
    EXPECT_FALSE(manager->GlobalCanGoRight(45, 5));
    EXPECT_TRUE(manager->GlobalCanGoLeft(40));
    int corrected = 0;
    // An index of 0 lies before the loaded window and is moved to its start, 40.
    EXPECT_TRUE(manager->GlobalCorrectIndex(corrected));
    EXPECT_EQ(corrected, 40);

    struct Case {
        std::string body;
        int status;
        std::optional<std::string> error;
        int entries;
        bool loaded;
    };
    // An error line still counts as loaded, and its text stops at the next colon. A malformed
    // entry ends the reading: entries before it stay, later ones are not added, and the answer
    // counts as failed. Key names ignore case, spaces around the number are accepted and extra
    // fields are skipped. With status 500 the body is not used at all.
    const Case cases[] = {
        {"error:Maintenance:until noon\n", 200, "Maintenance", 0, true},
        {"error:Busy\n1|a|b|10\n", 200, std::nullopt, 1, true}, // entries after the error win
        {"1|a|b|ten\n", 200, HighScoreManager::GENERAL_ERROR_TEXT, 0, false},
        {"1|a|b|10\nerror:Late\n", 200, std::nullopt, 1, true},
        {"1|a|b|10\n2|a|b\n3|a|b|30\n", 200, HighScoreManager::GENERAL_ERROR_TEXT, 1, false},
        {"1|a|b|ten\n", 200, HighScoreManager::GENERAL_ERROR_TEXT, 0, false},
        {"TOP: 7 \n1|a|b|10|extra\n", 200, std::nullopt, 1, true},
        {"", 200, std::nullopt, 0, true}, // success clears the stored error, also with no entries
        {"1|a|b|10\n", 500, HighScoreManager::GENERAL_ERROR_TEXT, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body + " " + std::to_string(c.status));
        Answer("/scores", c.body, c.status);
        manager->RequestGlobalScore(0, 10, false, std::nullopt);
        ASSERT_TRUE(PumpLoaded());
        EXPECT_EQ(manager->GlobalError(), c.error);
        EXPECT_EQ(manager->GetGlobalCount(), c.entries);
        EXPECT_EQ(manager->GlobalScoresLoaded(), c.loaded);
    }
    Answer("/scores", "error:Down\n");
    manager->RequestGlobalScore(0, 10, false, std::nullopt);
    ASSERT_TRUE(PumpLoaded());
    // After an answer with an error and no entries there is no window. Its index is -1, and
    // correcting an index fails and resets it from the earlier 40 to 0.
    EXPECT_EQ(manager->GetGlobalIndex(), -1);
    EXPECT_FALSE(manager->GlobalCanGoRight(0, 1));
    EXPECT_FALSE(manager->GlobalCorrectIndex(corrected));
    EXPECT_EQ(corrected, 0);
}

TEST_F(HighScoreManagerTest, TimeoutsEndTheRequestAndTheFlag)
{
    // The exchange's own time-out: the answer is a failure.
    slow = true;
    // Shorter than the 600 ms the server sleeps, so the exchange gives up before the answer comes.
    manager->TotalTimeout = 200ms;
    manager->RequestGlobalScore(0, 10, false, std::nullopt);
    ASSERT_TRUE(PumpLoaded());
    EXPECT_EQ(manager->GlobalError(), HighScoreManager::GENERAL_ERROR_TEXT);

    // The loading flag's own time-out, while the server holds the answer.
    slow = false;
    manager->TotalTimeout = 30s;
    Answer("/scores", TenLines(1));
    // The window at 900 makes the server hold its answer, so the fake clock alone decides when the
    // loading flag ends.
    manager->RequestGlobalScore(900, 10, false, std::nullopt);
    EXPECT_TRUE(manager->IsLoading());
    now += HighScoreManager::LOAD_TIMEOUT;
    EXPECT_FALSE(manager->IsLoading());
    EXPECT_EQ(manager->GlobalError(), HighScoreManager::GENERAL_ERROR_TEXT); // an earlier error is kept
    Release();
    // The late answer is still applied.
    ASSERT_TRUE(Pump([this] { return manager->GlobalScoresLoaded(); }));
    EXPECT_EQ(manager->GetGlobalCount(), 10);
    EXPECT_EQ(manager->GlobalError(), std::nullopt);

    Answer("/scores", TenLines(1));
    {
        std::lock_guard lock(holdMutex);
        // The earlier Release left the flag true; without this reset the next request for 900
        // would be answered at once and the time-out would not be tested.
        released = false;
    }
    manager->RequestGlobalScore(900, 10, false, std::nullopt);
    now += HighScoreManager::LOAD_TIMEOUT;
    EXPECT_FALSE(manager->IsLoading());
    EXPECT_EQ(manager->GlobalError(), "Request Timed Out"); // the last success cleared the error
    Release();
}

TEST_F(HighScoreManagerTest, ASupersededRequestNeitherOverwritesNorEndsTheNewerOne)
{
    Answer("/scores", "top:0\n1|old|old|1\n");
    manager->RequestGlobalScore(900, 10, false, std::nullopt); // held by the server
    // The first request must already be at the server, so that the next one aborts a running
    // exchange and not one that hasn't started.
    ASSERT_TRUE(recorder.WaitFor(1));
    manager->RequestGlobalScore(901, 10, false, std::nullopt); // aborts the first; held too
    // Time for the aborted exchange to end and its completion to arrive.
    Pump([] { return false; }, 1500ms);
    // The end of the aborted request must leave no trace: the newer one is still loading, and no
    // error or result has been stored.
    EXPECT_TRUE(manager->IsLoading());
    EXPECT_EQ(manager->GlobalError(), std::nullopt);
    EXPECT_FALSE(manager->GlobalScoresLoaded());
    Release();
    ASSERT_TRUE(PumpLoaded());
    // Gives a late answer to the first request a chance to arrive, which would replace "from 901"
    // with "old" if it were applied.
    Pump([] { return false; }, 200ms);
    std::vector<ScoreRecord> page;
    EXPECT_EQ(manager->GetGlobalScores(901, 10, page), std::nullopt);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].Name, "from 901");
}

TEST_F(HighScoreManagerTest, RankingAnswersAndTheRankFlags)
{
    auto* settings = AppSettingsManager::QuarloSettings();
    // The comparisons below give 1, 0 or -1, so a 5 that is still there proves that the flag
    // wasn't written.
    settings->WeeklyRankFlag = 5;
    settings->AllTimeRankFlag = 5;
    auto refresh = [this](const std::string& body, int code = 200) {
        Answer("/scores", body, code);
        manager->RefreshRankingRecord("me");
        EXPECT_TRUE(manager->LoadingRankingRecord);
        // A second call must not start another request, and the flag stays set until the first one
        // is answered.
        manager->RefreshRankingRecord("me"); // ignored while one runs
        return Pump([this] { return !manager->LoadingRankingRecord; });
    };

    ASSERT_TRUE(refresh("highScore:900\ngamesPlayed:12\nweeklyRank:10\nalltimeRank:100\ntotalScores:3\n"));
    ASSERT_TRUE(manager->Ranking);
    EXPECT_EQ(manager->Ranking->HighScore, 900);
    EXPECT_EQ(manager->Ranking->WeeeklyRank, 10);
    EXPECT_EQ(manager->Ranking->TotalScores, 3);
    EXPECT_EQ(settings->WeeklyRankFlag, 5); // a first record leaves the flags
    EXPECT_EQ(settings->AllTimeRankFlag, 5);

    struct Case {
        std::string body;
        int status;
        int weeklyFlag, allTimeFlag;
        int64_t highScore;
        bool offline;
    };
    // The rows build on each other, since the manager and the settings live on. Going from weekly
    // rank 10 to 4 is better and gives 1, while 100 to 120 is worse and gives -1. Equal ranks keep
    // the earlier flags. Incomplete answers and those with an error line leave the record at 960
    // and are not offline; an unreadable number or a failed status is.
    const Case cases[] = {
        {"highScore:950\ngamesPlayed:13\nweeklyRank:4\nalltimeRank:120\n", 200, 1, -1, 950, false},
        {"highScore:960\ngamesPlayed:14\nweeklyRank:4\nalltimeRank:120\n", 200, 1, -1, 960,
         false},                                                                  // equal: kept
        {"HIGHSCORE:1\ngamesPlayed:1\nalltimeRank:3\n", 200, 0, -1, 960, false},  // no weekly rank
        {"highScore:1\ngamesPlayed:1\nweeklyRank:3\n", 200, 0, -1, 960, false},   // only weekly: nothing
        {"gamesPlayed:1\nweeklyRank:1\nalltimeRank:1\n", 200, 0, -1, 960, false}, // no high score
        {"highScore:5\nerror:later\nweeklyRank:1\nalltimeRank:1\ngamesPlayed:1\n", 200, 0, -1, 960, false},
        {"highScore:x\n", 200, 0, -1, 960, true},
        {"", 503, 0, -1, 960, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        ASSERT_TRUE(refresh(c.body, c.status));
        EXPECT_EQ(settings->WeeklyRankFlag, c.weeklyFlag);
        EXPECT_EQ(settings->AllTimeRankFlag, c.allTimeFlag);
        EXPECT_EQ(manager->Ranking->HighScore, c.highScore);
        EXPECT_EQ(manager->RankingsOffline, c.offline);
    }
}

TEST_F(HighScoreManagerTest, NoServerMeansOffline)
{
    manager->ServerAddress = "";
    manager->RequestGlobalScore(0, 10, false, std::nullopt);
    manager->RefreshRankingRecord(std::nullopt);
    // Failed requests must clear their flags too. The two kinds report it differently: the
    // leaderboard through its error text, the ranking through the offline flag.
    ASSERT_TRUE(Pump([this] { return !manager->IsLoading() && !manager->LoadingRankingRecord; }));
    EXPECT_EQ(manager->GlobalError(), HighScoreManager::GENERAL_ERROR_TEXT);
    EXPECT_TRUE(manager->RankingsOffline);
}

TEST_F(HighScoreManagerTest, SettingsRoundTripThroughTheSettingsFile)
{
    manager->SaveScore(ScoreRecord("a", 30), false, {});
    manager->SaveScore(ScoreRecord("b", 20), false, {});
    manager->Ranking = RankingRecord(500, 9, 3, 40, 2);
    auto* app = AppSettingsManager::AppSettings();
    // The manager's state has to be copied into the game data before the settings are written, as
    // the serializer works from the settings objects and not from the manager.
    manager->SaveSettings(app->CurrentGameData);

    std::string xml =
        framework::services::SettingsSerializer::Write(AppSettingsManager::QuarloSettings(), app);
    auto doc = framework::services::SettingsSerializer::Read(xml);
    ASSERT_TRUE(doc.App);
    EXPECT_EQ(doc.GameDataError, "");
    // A new manager starts without scores or a ranking, so what it holds after loading must come
    // from the text that was read back.
    auto restored = Make(false);
    restored->LoadSettings(doc.App->CurrentGameData);
    ASSERT_EQ(restored->GetLocalScoreCount(), 2);
    EXPECT_EQ(restored->LocalScores()[0].Name, "a");
    EXPECT_EQ(restored->LocalScores()[1].Score, 20);
    ASSERT_TRUE(restored->Ranking);
    EXPECT_EQ(restored->Ranking->AllTimeRank, 40);
    EXPECT_EQ(restored->Ranking->HighScore, 500);

    framework::services::SettingsDictionary odd;
    // Values of the wrong type are treated differently for the two keys: the score list loaded
    // before stays as it was, but the ranking is cleared.
    odd.Set("localScores", int32_t(3));
    odd.Set("RankingRecord", "text");
    restored->LoadSettings(odd);
    EXPECT_EQ(restored->GetLocalScoreCount(), 2); // a list of another kind is ignored
    EXPECT_FALSE(restored->Ranking);              // anything but a record is none
}

} // namespace
