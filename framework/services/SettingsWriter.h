#pragma once
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace framework::services {

// The one thread that writes the settings file, so that no frame waits on
// the disk: the game thread hands it a snapshot (the file's whole bytes) and
// goes on. Snapshots are written in the order they came, each whole
// (AtomicFile, the previous file kept as backup), and a newer one replaces
// one whose write has not begun. A failing write is logged once, noted for
// the game thread (TakeFailure), and the next snapshot is tried all the same.
// The thread starts with the first snapshot (or clean) and ends at Finish (or
// with the object); a later one starts another.
class SettingsWriter {
public:
    struct Snapshot {
        std::filesystem::path File;
        std::string Bytes;
    };

    SettingsWriter() = default;
    // Finish.
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

    // The game thread's, as Wait and Finish are. Never waits for a write;
    // throws std::system_error when no thread can be started (nothing queued then).
    void Queue(Snapshot snapshot);
    // The once-a-session clean of what killed writers left beside the file
    // (AtomicFile::CleanOnceASessionFollowingLink), run before any later write.
    void Clean(std::filesystem::path file);
    // Blocks until the clean and every snapshot queued have been done or have failed;
    // true when the last write succeeded.
    bool Wait();
    // Wait, then ends the thread: the quit's, which must leave no thread at
    // work behind it.
    void Finish();
    // Whether a write failed, answered true once in the object's life, on any
    // thread: the game thread asks it each frame and tells the player.
    bool TakeFailure() { return failureToTell.exchange(false); }

private:
    void Run();
    // Starts the thread unless it runs; under mutex.
    void StartLocked();
    void LogFailureOnce(const std::string& why);

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::optional<Snapshot> pending;
    std::optional<std::filesystem::path> pendingClean;
    bool writing = false;
    bool stopping = false;
    bool lastWritten = false;
    bool failureLogged = false; // the writer thread's alone
    // Set with the one log line; the writer hands the failure on through it alone.
    std::atomic<bool> failureToTell{false};
    std::thread thread;
};

} // namespace framework::services
