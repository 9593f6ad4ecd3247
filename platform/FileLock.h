#pragma once
#include <filesystem>
#include <optional>

#include "platform/FileDescriptor.h"

namespace platform {

// An advisory lock (flock) on a file, held while the object lives and let go
// by the kernel when the process ends however it ends. Another process's
// attempt on the same file, or another FileLock's in this one, fails at once.
class FileLock {
public:
    // None when someone else holds it, or the file cannot be had. A missing
    // file is made; anything but a regular file in its place is set aside.
    static std::optional<FileLock> TryTake(const std::filesystem::path& file);

private:
    explicit FileLock(FileDescriptor fd) : fd(std::move(fd)) {}
    FileDescriptor fd;
};

} // namespace platform
