#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "platform/system/FileDescriptor.h"
#include "platform/files/Folder.h"

namespace platform {

struct FileLockAttempt;

// An advisory lock (flock) on a folder's own inode, held while the object
// lives and let go by the kernel when the process ends however it ends.
// Another process's attempt on the same folder, or another FileLock's in this
// one, fails at once. The lock is the folder, not a name beside it: nothing
// done to a path ends it, and a folder moved away or replaced is no longer
// the one a new attempt locks. Its holder works through the folder it
// locked, never the path.
class FileLock {
public:
    enum class Outcome {
        Taken,
        // What was in the folder's place was set aside as damaged (a link, a
        // file, a FIFO, a free folder this user may not write, another
        // user's folder in this user's own that this user cannot open) and a
        // folder made and taken.
        TakenAfterSettingAside,
        // Another process (or another FileLock here) holds it.
        Held,
        // A folder this user cannot open, and not one to set aside: whether
        // another user's process holds it cannot be told, so it is left as it is.
        MayBeHeld,
        // Nothing this user may lock or change: the folder cannot be made or
        // locked, or it and its place are not this user's to change.
        Refused,
    };

    // Opens the folder without following a link, making it where missing.
    static FileLockAttempt TakeFolder(const std::filesystem::path& folder);
    // TakeFolder's lock; none when it was held or refused.
    static std::optional<FileLock> TryTakeFolder(const std::filesystem::path& folder);

    // The locked folder, through a copy of its fd.
    Folder Opened() const { return Folder::OfFd(fd.Get()); }
    // Whether the path, no link followed, still names the locked folder and,
    // where the lock is the inner lock file's, the folder's INNER_LOCK_FILE
    // still names that file. False tells the holder to give the folder up.
    bool IsStillAt(const std::filesystem::path& path) const;

    // Where a folder cannot be locked itself (NFS takes an exclusive flock
    // only on a file open for writing), the lock is this file inside it, so
    // it still moves with the folder. A removed or replaced lock file ends
    // the lock as a moved folder does.
    static constexpr const char* INNER_LOCK_FILE = ".lock";
    // Tests: makes every folder refuse its own lock, as such a file system does.
    static void SetFolderLocksRefusedForTests(bool refused);

private:
    FileLock(FileDescriptor fd, FileDescriptor inner) : fd(std::move(fd)), inner(std::move(inner)) {}
    FileDescriptor fd;
    // The inner lock file, where the folder refused its own lock.
    FileDescriptor inner;
};

struct FileLockAttempt {
    std::optional<FileLock> Lock;
    FileLock::Outcome What = FileLock::Outcome::Refused;
    // What was found, in words for a log line; empty when a lock was free.
    std::string Found;
};

} // namespace platform
