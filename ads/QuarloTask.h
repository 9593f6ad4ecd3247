#pragma once
#include <atomic>
#include <functional>
#include <mutex>

#include "platform/system/Math.h"

namespace ads {

// A one-shot completion of an ad load or show. Providers may finish it on any
// thread; the game thread reads Result and Finished without a lock.
class QuarloTask {
public:
    explicit QuarloTask(std::function<void(bool)> onFinish = nullptr);
    virtual ~QuarloTask() = default;
    QuarloTask(const QuarloTask&) = delete;
    QuarloTask& operator=(const QuarloTask&) = delete;

    // The first call runs the callback with the result, then records it; later
    // calls do nothing. A throwing callback leaves the task unfinished (the
    // error goes on to the caller) so a later call may finish it.
    void Finish(bool result);
    bool Result() const { return result.load(std::memory_order_acquire); }
    bool Finished() const { return finished.load(std::memory_order_acquire); }

private:
    std::recursive_mutex finishLock;
    std::function<void(bool)> _onFinish;
    // Set under finishLock while the callback runs, so a re-entrant call from
    // inside it does not run it twice.
    bool finishing = false;
    std::atomic<bool> result{false};
    std::atomic<bool> finished{false};
};

// A load that gives up (finishes with false) once 60 s of game time have passed.
class LoadAdTask : public QuarloTask {
public:
    static constexpr double TIME_TO_LIVE_SECONDS = 60;
    LoadAdTask();
    // Game thread, once per frame while the load is outstanding.
    void Update(const platform::GameTime& gameTime);
    platform::TimeSpan TimeToLive() const { return _timeToLive; }

private:
    platform::TimeSpan _timeToLive;
};

// A show, with a callback the controller runs on the game thread afterwards.
class ShowAdTask : public QuarloTask {
public:
    ShowAdTask(std::function<void(bool)> onFinish, std::function<void(bool)> onClose);
    // Runs the close callback with Result, when there is one.
    void Close();

private:
    std::function<void(bool)> _onClose;
};

// Runs one callback once a wait of game time has run out.
class SingleTaskScheduler {
public:
    // Replaces any pending callback and wait.
    void ScheduleSingleShotTask(std::function<void()> task, float waitTimeInSeconds);
    void Update(const platform::GameTime& gameTime);
    bool IsArmed() const { return static_cast<bool>(_task); }

private:
    float _timeUntilTriggerInSeconds = 0;
    std::function<void()> _task;
};

} // namespace ads
