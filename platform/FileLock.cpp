#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/AtomicFile.h"

namespace platform {

std::optional<FileLock> FileLock::TryTake(const std::filesystem::path& file)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644));
        struct stat st {};
        const bool regular = fd.Get() >= 0 && ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode);
        if (regular)
            return ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0 ? std::optional(FileLock(std::move(fd)))
                                                             : std::nullopt;
        // A link, a folder or a FIFO in its place would keep every instance from the lock.
        if (attempt > 0 || (fd.Get() < 0 && errno != ELOOP && errno != EISDIR && errno != ENXIO) ||
            AtomicFile::SetAside(file, "damaged").empty())
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace platform
