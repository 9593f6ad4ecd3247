#include "platform/files/ContentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/system/FileDescriptor.h"

namespace platform::ContentFile {

namespace {

[[noreturn]] void Refuse(const std::filesystem::path& file, const std::string& why)
{
    throw std::runtime_error("content file \"" + file.string() + "\" " + why);
}

// The file opened for reading, once it is known to be a regular one.
FileDescriptor Open(const std::filesystem::path& file, std::uintmax_t& size)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0)
        Refuse(file,
               errno == ENOENT ? "is missing" : std::string("cannot be opened: ") + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        Refuse(file, std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        Refuse(file, "is not a regular file");
    size = static_cast<std::uintmax_t>(st.st_size);
    return fd;
}

// Up to `size` bytes from where the file stands; fewer only at its end.
size_t ReadUpTo(const std::filesystem::path& file, int fd, char* out, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Refuse(file, std::string("cannot be read: ") + std::strerror(errno));
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

} // namespace

std::string Read(const std::filesystem::path& file, size_t maxBytes)
{
    std::uintmax_t size = 0;
    const FileDescriptor fd = Open(file, size);
    const std::string tooLarge = "holds more than " + std::to_string(maxBytes) + " bytes";
    if (size > maxBytes)
        Refuse(file, tooLarge);
    // One byte past the size it has: a file that grew since is not read whole
    // beyond the cap either.
    std::string bytes(static_cast<size_t>(size) + (size < maxBytes ? 1 : 0), '\0');
    size_t got = ReadUpTo(file, fd.Get(), bytes.data(), bytes.size());
    while (got == bytes.size()) {
        if (got > maxBytes)
            Refuse(file, tooLarge);
        bytes.resize(std::min(maxBytes + 1, got + 64 * 1024));
        got += ReadUpTo(file, fd.Get(), bytes.data() + got, bytes.size() - got);
    }
    if (got > maxBytes)
        Refuse(file, tooLarge);
    bytes.resize(got);
    return bytes;
}

size_t ReadStart(const std::filesystem::path& file, uint8_t* out, size_t size, std::uintmax_t& fileSize)
{
    const FileDescriptor fd = Open(file, fileSize);
    return ReadUpTo(file, fd.Get(), reinterpret_cast<char*>(out), size);
}

} // namespace platform::ContentFile
