#pragma once
// Counts and holds the writes of one file through AtomicFile's step hook: a
// write begins when its temporary is made. While the hold is on, a write
// begun on another thread than the one that made the object (the game's)
// waits there until Release; one begun on that thread is only noted, so a
// game that writes on its own thread is seen doing it and never stops.
// One object at a time.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/files/AtomicFile.h"
#include "support/TestSupport.h"

namespace testsupport {

class HeldWrites {
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::string prefix;
        std::thread::id own;
        bool holding = false;
        int begun = 0;
        int waiting = 0;
        bool onOwnThread = false;
        bool heldTooLong = false;
    };
    // Never destroyed: a writer thread may reach the hook while the program ends.
    static State& Shared()
    {
        static State* state = new State;
        return *state;
    }
    template <typename T> static T Read(T State::*field)
    {
        State& s = Shared();
        std::lock_guard lock(s.mutex);
        return s.*field;
    }

public:
    HeldWrites(const std::string& fileName, bool hold)
    {
        State& s = Shared();
        {
            std::lock_guard lock(s.mutex);
            s.prefix = fileName + ".tmp-";
            s.own = std::this_thread::get_id();
            s.holding = hold;
            s.begun = 0;
            s.onOwnThread = s.heldTooLong = false;
        }
        platform::AtomicFile::SetStepHookForTests(&HeldWrites::AtStep);
    }
    // Releases; the hook goes once no write waits in it.
    ~HeldWrites()
    {
        Release();
        State& s = Shared();
        std::unique_lock lock(s.mutex);
        s.changed.wait(lock, [&] { return s.waiting == 0; });
        platform::AtomicFile::SetStepHookForTests(nullptr);
        s.prefix.clear();
    }
    HeldWrites(const HeldWrites&) = delete;
    HeldWrites& operator=(const HeldWrites&) = delete;

    void Release()
    {
        State& s = Shared();
        std::lock_guard lock(s.mutex);
        s.holding = false;
        s.changed.notify_all();
    }
    // Writes of the file begun so far.
    int Begun() { return Read(&State::begun); }
    // A write was begun on the thread that made this object.
    bool OnOwnThread() { return Read(&State::onOwnThread); }
    // A held write waited out the deadline without a Release.
    bool HeldTooLong() { return Read(&State::heldTooLong); }
    // Until a write waits in the hold; false (the test failed) after the deadline.
    bool WaitUntilHeld()
    {
        State& s = Shared();
        std::unique_lock lock(s.mutex);
        return WaitUntil(s.changed, lock, "a write held", [&] { return s.waiting > 0; });
    }

private:
    static void AtStep(platform::AtomicFile::Step step, const std::string& name)
    {
        if (step != platform::AtomicFile::Step::TemporaryMade)
            return;
        State& s = Shared();
        std::unique_lock lock(s.mutex);
        if (s.prefix.empty() || name.rfind(s.prefix, 0) != 0)
            return;
        ++s.begun;
        if (std::this_thread::get_id() == s.own) {
            s.onOwnThread = true;
            return;
        }
        ++s.waiting;
        s.changed.notify_all();
        if (!s.changed.wait_for(lock, WAIT_DEADLINE, [&] { return !s.holding; }))
            s.heldTooLong = true;
        --s.waiting;
        s.changed.notify_all();
    }
};

} // namespace testsupport
