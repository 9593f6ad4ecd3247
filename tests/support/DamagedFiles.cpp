#include "support/DamagedFiles.h"

#include <fcntl.h>
#include <future>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "support/TestSupport.h"

namespace testsupport {

void PlaceDamage(const std::filesystem::path& path, Damage kind, std::uintmax_t oversizedBytes)
{
    std::filesystem::create_directories(path.parent_path());
    switch (kind) {
    case Damage::Fifo:
        if (::mkfifo(path.c_str(), 0644) != 0)
            throw std::system_error(errno, std::generic_category(), "mkfifo");
        return;
    case Damage::Device:
        std::filesystem::create_symlink("/dev/zero", path);
        return;
    case Damage::Folder:
        std::filesystem::create_directory(path);
        std::filesystem::create_directory(path / "inside");
        return;
    case Damage::Oversized: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(oversizedBytes)) != 0)
            throw std::system_error(errno, std::generic_category(), "sparse file");
        ::close(fd);
        return;
    }
    }
}

void ReleaseFifo(const std::filesystem::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))
        return;
    // Succeeds only while a reader waits in open(); closing gives it its end of file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

bool ReturnsWithoutWaiting(const std::function<void()>& call, const std::function<void()>& release)
{
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(WAIT_DEADLINE) == std::future_status::ready)
        return true;
    // Keeps freeing it: a reader may block again after its first end of file.
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        release();
    return false;
}

} // namespace testsupport
