/*
 * Checks that queued jobs run in order when drained, that a throwing job does not stop those
 * behind it, and that jobs queued from several threads are neither lost nor reordered within a
 * thread.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/host/UiDispatcher.h"

using platform::UiDispatcher;

namespace {

TEST(UiDispatcher, RunsJobsInOrderAndSurvivesAFailingOne)
{
    UiDispatcher dispatcher;
    std::vector<int> ran;
    dispatcher.RunAsync([&] { ran.push_back(1); });
    dispatcher.RunAsync([] { throw std::runtime_error("job failed on purpose"); });
    // Not a std::exception, so a handler for that type alone would let it escape from Drain.
    dispatcher.RunAsync([] { throw 42; });
    dispatcher.RunAsync([&] {
        ran.push_back(2);
        dispatcher.RunAsync([&] { ran.push_back(3); }); // queued while draining: next drain
    });
    testing::internal::CaptureStderr();
    dispatcher.Drain();
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_NE(logged.find("job failed on purpose"), std::string::npos) << logged;
    EXPECT_EQ(dispatcher.PendingCount(), 1u);
    dispatcher.Drain();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(UiDispatcher, KeepsEachThreadsOrderAndLosesNothing)
{
    UiDispatcher dispatcher;
    // Jobs run on the draining thread, so these lists need no lock although four threads queue the
    // work.
    std::vector<std::vector<int>> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                dispatcher.RunAsync([&seen, t, i] { seen[t].push_back(i); });
        });
    for (int round = 0; round < 50; ++round)
        dispatcher.Drain(); // draining while they queue
    for (auto& th : threads)
        th.join();
    // After the joins nothing more can be queued, so this drain collects whatever the rounds above
    // missed.
    dispatcher.Drain();
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), 500u);
        for (int i = 0; i < 500; ++i)
            EXPECT_EQ(s[i], i);
    }
}

} // namespace
