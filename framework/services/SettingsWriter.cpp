#include "framework/services/SettingsWriter.h"

#include <iostream>
#include <utility>

#include "platform/files/AtomicFile.h"

namespace framework::services {

SettingsWriter::~SettingsWriter()
{
    Finish();
}

void SettingsWriter::Queue(Snapshot snapshot)
{
    std::lock_guard lock(mutex);
    StartLocked();
    pending = std::move(snapshot);
    wake.notify_one();
}

void SettingsWriter::Clean(std::filesystem::path file)
{
    std::lock_guard lock(mutex);
    StartLocked();
    pendingClean = std::move(file);
    wake.notify_one();
}

void SettingsWriter::StartLocked()
{
    if (!thread.joinable())
        thread = std::thread([this] { Run(); });
}

bool SettingsWriter::Wait()
{
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return !pending && !pendingClean && !writing; });
    return lastWritten;
}

void SettingsWriter::Finish()
{
    {
        std::lock_guard lock(mutex);
        if (!thread.joinable())
            return;
        stopping = true;
        wake.notify_one();
    }
    // The thread writes what is pending before it ends.
    thread.join();
    std::lock_guard lock(mutex);
    thread = std::thread();
    stopping = false;
}

void SettingsWriter::LogFailureOnce(const std::string& why)
{
    if (failureLogged)
        return;
    failureLogged = true;
    // One piece, so that no other thread's line comes between.
    std::cerr << ("settings: saving failed" + why + " (tried again at each save)\n");
    failureToTell.store(true);
}

void SettingsWriter::Run()
{
    std::unique_lock lock(mutex);
    while (true) {
        wake.wait(lock, [this] { return pending || pendingClean || stopping; });
        if (!pending && !pendingClean)
            return;
        // The clean first: it was asked at the load, before any save.
        std::optional<std::filesystem::path> clean = std::exchange(pendingClean, std::nullopt);
        std::optional<Snapshot> snapshot;
        if (!clean)
            snapshot = std::exchange(pending, std::nullopt);
        writing = true;
        lock.unlock();
        bool written = false;
        try {
            if (clean) {
                // Bounded, and ended by the quit's StopCleaning; a clean that
                // fails leaves the temporaries to a later session.
                platform::AtomicFile::CleanOnceASessionFollowingLink(*clean);
            } else {
                // A player's link (a dotfiles manager's) is saved where it points.
                platform::AtomicFile::WriteFollowingLink(snapshot->File, snapshot->Bytes, true);
                written = true;
            }
        } catch (const std::exception& e) {
            if (snapshot)
                LogFailureOnce(std::string(": ") + e.what());
        } catch (...) {
            if (snapshot)
                LogFailureOnce("");
        }
        lock.lock();
        writing = false;
        if (snapshot)
            lastWritten = written;
        idle.notify_all();
    }
}

} // namespace framework::services
