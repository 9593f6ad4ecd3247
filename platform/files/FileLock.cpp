#include "platform/files/FileLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/AtomicFile.h"

namespace platform {
namespace {

std::string ErrorText(int error)
{
    return std::strerror(error);
}

// Opens for writing where allowed, else for reading (flock needs no more).
// The errno of the last open is kept on failure.
FileDescriptor OpenForLocking(const std::filesystem::path& file, int& error)
{
    constexpr int FLAGS = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CREAT | FLAGS, 0644));
    error = fd.Get() < 0 ? errno : 0;
    if (fd.Get() < 0 && (error == EACCES || error == EPERM || error == EROFS)) {
        const int writeError = error;
        fd = FileDescriptor(::open(file.c_str(), O_RDONLY | FLAGS));
        // No file, and none may be made: the folder refused it.
        error = fd.Get() >= 0 ? 0 : (errno == ENOENT ? writeError : errno);
    }
    return fd;
}

} // namespace

FileLockAttempt FileLock::Take(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    FileLockAttempt attempt;
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        attempt.Found = "the folder of " + name + " is not this user's to change (" + ErrorText(errno) + ")";
        return attempt;
    }
    std::string setAside;
    for (int round = 0; round < 2; ++round) {
        int error = 0;
        FileDescriptor fd = OpenForLocking(file, error);
        struct stat st {};
        std::string found;
        if (fd.Get() >= 0 && ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
                attempt.Lock = FileLock(std::move(fd));
                attempt.What = setAside.empty() ? Outcome::Taken : Outcome::TakenAfterSettingAside;
                attempt.Found = setAside;
            } else {
                attempt.What = Outcome::Held;
                attempt.Found = name + " is held by another process";
            }
            return attempt;
        }
        if (fd.Get() >= 0)
            found = name + " is not a regular file";
        else if (error == ELOOP)
            found = name + " is a link";
        else if (error == EISDIR)
            found = name + " is a folder";
        else if (error == ENXIO)
            found = name + " is a FIFO or a socket";
        else if (error == EACCES || error == EPERM)
            found = name + " cannot be opened (" + ErrorText(error) + ")";
        else
            found = name + " cannot be opened or made (" + ErrorText(error) + ")";
        // Only what keeps every instance from the lock is set aside, and once:
        // a folder that refuses the new file refuses it again.
        const bool unusable = fd.Get() >= 0 || error == ELOOP || error == EISDIR || error == ENXIO ||
                              error == EACCES || error == EPERM;
        if (round > 0 || !unusable) {
            attempt.Found = setAside.empty() ? found : setAside + "; then " + found;
            return attempt;
        }
        fd = FileDescriptor();
        const std::filesystem::path aside = AtomicFile::SetAside(file, "damaged");
        if (aside.empty()) {
            attempt.Found = found + " and cannot be set aside (" + ErrorText(errno) + ")";
            return attempt;
        }
        setAside = found + ": set aside as " + aside.filename().string() + " and a new one taken";
    }
    return attempt;
}

std::optional<FileLock> FileLock::TryTake(const std::filesystem::path& file)
{
    return Take(file).Lock;
}

} // namespace platform
