#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files/FileDescriptor.h"

namespace platform {

struct FileLockAttempt;

// An advisory lock (flock) on a file, held while the object lives and let go
// by the kernel when the process ends however it ends. Another process's
// attempt on the same file, or another FileLock's in this one, fails at once.
class FileLock {
public:
    enum class Outcome {
        Taken,
        // Something that was no usable lock (a link, a folder, a FIFO, a file
        // this user cannot open) was set aside as damaged and a new one taken.
        TakenAfterSettingAside,
        // Another process (or another FileLock here) holds it.
        Held,
        // Nothing usable there and nothing this user may change: the file
        // cannot be opened or set aside, or its folder is not writable here.
        Refused,
    };

    // flock needs no write access: a file this user may only read (another
    // user's) is locked through a read-only open. A missing file is made.
    // A lock in a folder this user cannot write is refused, as whoever held
    // it could change nothing there.
    static FileLockAttempt Take(const std::filesystem::path& file);
    // Take's lock; none when it was held or refused.
    static std::optional<FileLock> TryTake(const std::filesystem::path& file);

private:
    explicit FileLock(FileDescriptor fd) : fd(std::move(fd)) {}
    FileDescriptor fd;
};

struct FileLockAttempt {
    std::optional<FileLock> Lock;
    FileLock::Outcome What = FileLock::Outcome::Refused;
    // What was found, in words for a log line; empty when a lock was free.
    std::string Found;
};

} // namespace platform
