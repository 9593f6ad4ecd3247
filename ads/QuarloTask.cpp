/*
 * Tracks one-shot ad work from start to a single accepted result, and runs one delayed callback.
 * Elapsed game time passed to Update drives both the load timeout and the scheduler.
 */
#include "ads/QuarloTask.h"

namespace ads {

QuarloTask::QuarloTask(std::function<void(bool)> onFinish) : _onFinish(std::move(onFinish)) {}

void QuarloTask::Finish(bool value)
{
    std::lock_guard lock(finishLock);
    if (finished.load(std::memory_order_relaxed) || finishing)
        return;
    // Marked before the callback so that a finish from inside it is a repeat.
    finishing = true;
    try {
        if (_onFinish)
            _onFinish(value);
    } catch (...) {
        // Cleared so that a later Finish can try again after the callback threw.
        finishing = false;
        throw;
    }
    // Stored before finished, so a thread that sees finished with an acquire load also sees this
    // result.
    result.store(value, std::memory_order_release);
    finished.store(true, std::memory_order_release);
}

LoadAdTask::LoadAdTask() : _timeToLive(platform::TimeSpan::FromSeconds(TIME_TO_LIVE_SECONDS)) {}

void LoadAdTask::Update(const platform::GameTime& gameTime)
{
    _timeToLive -= gameTime.ElapsedGameTime;
    // Repeats on later updates are harmless, since Finish ignores a task already finished.
    if (_timeToLive < platform::TimeSpan::Zero())
        Finish(false);
}

ShowAdTask::ShowAdTask(std::function<void(bool)> onFinish, std::function<void(bool)> onClose)
    : QuarloTask(std::move(onFinish)), _onClose(std::move(onClose))
{
}

void ShowAdTask::Close()
{
    if (_onClose)
        _onClose(Result());
}

void SingleTaskScheduler::ScheduleSingleShotTask(std::function<void()> task, float waitTimeInSeconds)
{
    // Replaces any task still waiting; a wait of zero runs at the next Update.
    _task = std::move(task);
    _timeUntilTriggerInSeconds = waitTimeInSeconds;
}

void SingleTaskScheduler::Update(const platform::GameTime& gameTime)
{
    _timeUntilTriggerInSeconds -= static_cast<float>(gameTime.ElapsedGameTime.TotalSeconds());
    if (_task && _timeUntilTriggerInSeconds <= 0) {
        auto task = std::move(_task);
        _task = nullptr;
        // A callback scheduled from inside this one is cleared with it.
        task();
        _task = nullptr;
    }
}

} // namespace ads
