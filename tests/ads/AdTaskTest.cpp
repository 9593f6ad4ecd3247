/*
 * Checks the ad tasks and the one-shot scheduler on their own, with no controller around them.
 * Time reaches them only as the game time passed to Update, so limits can be hit to the tick
 * without waiting. The rule behind the task tests is that the first completed Finish settles the
 * result and later ones change nothing.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "ads/QuarloTask.h"

namespace {

using ads::LoadAdTask;
using ads::QuarloTask;
using ads::ShowAdTask;
using ads::SingleTaskScheduler;
using platform::GameTime;
using platform::TimeSpan;

GameTime Elapsed(TimeSpan t) { return GameTime{t, t}; }

TEST(QuarloTaskTest, FirstFinishWinsAndTheCallbackRunsOnceBeforeTheFlags)
{
    std::vector<bool> calls;
    // The callback needs the task it belongs to, which does not exist while the lambda is written,
    // so the pointer is filled in before the first Finish.
    QuarloTask* self = nullptr;
    // Starts as true so that only a callback that really ran, and saw the task unfinished, can
    // turn it to false.
    bool finishedSeenInCallback = true;
    QuarloTask task([&](bool r) {
        calls.push_back(r);
        finishedSeenInCallback = self->Finished();
        // A finish from inside the callback is a repeat, not a second run.
        self->Finish(!r);
    });
    self = &task;
    task.Finish(true);
    task.Finish(false);
    EXPECT_EQ(calls, std::vector<bool>{true});
    EXPECT_FALSE(finishedSeenInCallback);
    EXPECT_TRUE(task.Finished());
    EXPECT_TRUE(task.Result());
}

TEST(QuarloTaskTest, AThrowingCallbackLeavesTheTaskUnfinishedForALaterFinish)
{
    int calls = 0;
    QuarloTask task([&](bool) {
        if (++calls == 1)
            throw std::runtime_error("kit failed");
    });
    // The exception reaches the caller of Finish and the attempt does not count. The next Finish
    // runs the callback again, and its own result is the one kept.
    EXPECT_THROW(task.Finish(true), std::runtime_error);
    EXPECT_FALSE(task.Finished());
    task.Finish(false);
    EXPECT_TRUE(task.Finished());
    EXPECT_FALSE(task.Result());
    EXPECT_EQ(calls, 2);
}

TEST(QuarloTaskTest, FinishesRacingOnManyThreadsRunTheCallbackOnce)
{
    std::atomic<int> calls{0};
    QuarloTask task([&](bool) { ++calls; });
    std::vector<std::thread> threads;
    // Even threads report true and odd ones false. Which comes first is open, so the result is not
    // checked, only that one callback ran.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&task, i] { task.Finish(i % 2 == 0); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(task.Finished());
}

TEST(LoadAdTaskTest, TimesOutOnlyPastSixtySecondsOfGameTime)
{
    LoadAdTask task;
    for (int i = 0; i < 60; ++i)
        task.Update(Elapsed(TimeSpan::FromSeconds(1)));
    EXPECT_FALSE(task.Finished()) << "exactly 60 s is not yet past";
    // Sixty steps of 1 s reach the limit without passing it; a single tick more does.
    task.Update(Elapsed(TimeSpan::FromTicks(1)));
    EXPECT_TRUE(task.Finished());
    EXPECT_FALSE(task.Result());
    task.Finish(true); // a late answer of the provider
    EXPECT_FALSE(task.Result());
}

TEST(LoadAdTaskTest, AProviderAnswerBeforeTheTimeOutIsKept)
{
    LoadAdTask task;
    task.Finish(true);
    // Well past the limit, yet the time-out must not overwrite an answer that is already there.
    task.Update(Elapsed(TimeSpan::FromSeconds(61)));
    EXPECT_TRUE(task.Result());
}

TEST(ShowAdTaskTest, CloseHandsOverTheResultWhenThereIsACallback)
{
    std::vector<bool> closed;
    ShowAdTask unfinished(nullptr, [&](bool r) { closed.push_back(r); });
    // Closing without a Finish hands over false, the result a task has until it is finished.
    unfinished.Close();
    ShowAdTask done(nullptr, [&](bool r) { closed.push_back(r); });
    done.Finish(true);
    done.Close();
    EXPECT_EQ(closed, (std::vector<bool>{false, true}));
    ShowAdTask silent(nullptr, nullptr);
    EXPECT_NO_THROW(silent.Close());
}

TEST(SingleTaskSchedulerTest, RunsTheLatestCallbackOnceItsWaitHasRunOut)
{
    SingleTaskScheduler scheduler;
    std::vector<std::string> ran;
    scheduler.ScheduleSingleShotTask([&] { ran.push_back("first"); }, 1.0f);
    // Replaces the first callback instead of queueing behind it, so "first" never runs. 999 ms and
    // 1 ms then add up to the full second.
    scheduler.ScheduleSingleShotTask([&] { ran.push_back("second"); }, 1.0f);
    scheduler.Update(Elapsed(TimeSpan::FromMilliseconds(999)));
    EXPECT_TRUE(ran.empty());
    scheduler.Update(Elapsed(TimeSpan::FromMilliseconds(1)));
    EXPECT_EQ(ran, std::vector<std::string>{"second"});
    scheduler.Update(Elapsed(TimeSpan::FromSeconds(5)));
    EXPECT_EQ(ran.size(), 1u);

    // A wait of zero runs at the next update even though the clock fell far below zero.
    scheduler.ScheduleSingleShotTask([&] { ran.push_back("now"); }, 0.0f);
    scheduler.Update(Elapsed(TimeSpan::Zero()));
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran.back(), "now");
}

TEST(SingleTaskSchedulerTest, ACallbackScheduledFromInsideTheRunningOneIsDropped)
{
    SingleTaskScheduler scheduler;
    int inner = 0;
    // The slot is cleared once the outer callback has run, which takes the inner one with it. A
    // job therefore cannot repeat itself by scheduling from its own callback.
    scheduler.ScheduleSingleShotTask([&] { scheduler.ScheduleSingleShotTask([&] { ++inner; }, 0.0f); }, 0.0f);
    scheduler.Update(Elapsed(TimeSpan::FromMilliseconds(16)));
    EXPECT_FALSE(scheduler.IsArmed());
    scheduler.Update(Elapsed(TimeSpan::FromMilliseconds(16)));
    EXPECT_EQ(inner, 0);
}

} // namespace
