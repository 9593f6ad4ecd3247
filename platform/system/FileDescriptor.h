/*
 * Closes a descriptor when its owner is destroyed or assigned over; a move hands it on through
 * Release, which leaves -1 behind.
 */
#pragma once
#include <unistd.h>

namespace platform {

// Owns a POSIX file descriptor and closes it once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd(fd) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        // A self-move would otherwise close the descriptor and keep its number.
        if (this != &other) {
            if (fd >= 0)
                ::close(fd);
            fd = other.Release();
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd; }
    // The caller must close the result from now on.
    int Release()
    {
        int r = fd;
        fd = -1;
        return r;
    }

private:
    int fd;
};

} // namespace platform
