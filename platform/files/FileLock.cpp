#include "platform/files/FileLock.h"

#include <atomic>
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

// What a non-folder in the folder's place is, in words; empty for a folder or nothing.
std::string NotAFolder(const std::filesystem::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return {};
    if (S_ISLNK(st.st_mode))
        return "a link";
    if (S_ISREG(st.st_mode))
        return "a file";
    if (S_ISFIFO(st.st_mode))
        return "a FIFO";
    return "not a folder";
}

std::atomic<bool> folderLocksRefused{false};

// Locks fd exclusively without waiting; errno tells why not.
bool LockNow(int fd)
{
    if (folderLocksRefused.load() && [&] {
            struct stat st {};
            return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        }()) {
        errno = EBADF;
        return false;
    }
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// A folder's own lock, or where its file system refuses one on a folder
// (EBADF on NFS, ENOLCK, EINVAL, EOPNOTSUPP), its inner lock file's.
bool LockFolder(int folderFd, FileDescriptor& inner)
{
    if (LockNow(folderFd))
        return true;
    if (errno != EBADF && errno != ENOLCK && errno != EINVAL && errno != EOPNOTSUPP)
        return false;
    inner = FileDescriptor(::openat(folderFd, FileLock::INNER_LOCK_FILE,
                                    O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (inner.Get() < 0)
        return false;
    struct stat st {};
    if (::fstat(inner.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    return LockNow(inner.Get());
}

std::string Joined(const std::string& before, const std::string& found)
{
    return before.empty() ? found : before + "; then " + found;
}

} // namespace

FileLockAttempt FileLock::TakeFolder(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    FileLockAttempt attempt;
    std::string setAside;
    for (int round = 0; round < 2; ++round) {
        const std::string was = NotAFolder(path);
        // Anything but a folder there cannot be held: Open sets it aside.
        const Folder folder = Folder::Open(path, true);
        if (!folder) {
            const int error = errno;
            struct stat st {};
            if ((error == EACCES || error == EPERM) && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                // Another user's, made in this user's own folder (what an
                // older version's start under sudo left): kept as it was,
                // never again in the way. Should its maker still run, its
                // holder finds its folder moved at its next check and gives
                // it up, so two never share one.
                const std::filesystem::path aside =
                    round == 0 && st.st_uid != ::geteuid() && Folder::StandsInOwnFolder(path)
                        ? AtomicFile::SetAside(path, "damaged")
                        : std::filesystem::path();
                if (!aside.empty()) {
                    setAside = Joined(setAside, name + " was another user's and cannot be opened (" +
                                                    ErrorText(error) + "): set aside as " +
                                                    aside.filename().string() + " and a folder made");
                    continue;
                }
                // Another user's instance that made it may run now: its lock
                // cannot be tried from here, so it is left as it is.
                attempt.What = Outcome::MayBeHeld;
                attempt.Found = Joined(setAside, name + " cannot be opened (" + ErrorText(error) +
                                                     "), so another user's instance may hold it");
            } else if (const std::filesystem::path parent = path.parent_path().empty() ? "." : path.parent_path();
                       error == ENOENT && ::faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
                attempt.Found = Joined(setAside, "the folder of " + name + " is not this user's to change (" +
                                                     ErrorText(errno) + ")");
            } else {
                attempt.Found =
                    Joined(setAside, name + " cannot be opened or made (" + ErrorText(error) + ")");
            }
            return attempt;
        }
        if (!was.empty())
            setAside = Joined(setAside, name + " was " + was + ": set aside and a folder made");
        FileDescriptor fd(::fcntl(folder.Fd(), F_DUPFD_CLOEXEC, 0));
        FileDescriptor inner;
        if (fd.Get() < 0 || !LockFolder(fd.Get(), inner)) {
            const int error = errno;
            if (error == EWOULDBLOCK) {
                attempt.What = Outcome::Held;
                attempt.Found = Joined(setAside, name + " is held by another process");
            } else {
                attempt.Found = Joined(setAside, name + " cannot be locked (" + ErrorText(error) + ")");
            }
            return attempt;
        }
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0) {
            attempt.Lock = FileLock(std::move(fd), std::move(inner));
            attempt.What = setAside.empty() ? Outcome::Taken : Outcome::TakenAfterSettingAside;
            attempt.Found = setAside;
            return attempt;
        }
        const int error = errno;
        const std::string found = name + " is not this user's to change (" + ErrorText(error) + ")";
        // Held here, so no other process holds it: it may go aside, once.
        const std::filesystem::path aside =
            round == 0 && error != EROFS ? AtomicFile::SetAside(path, "damaged") : std::filesystem::path();
        if (aside.empty()) {
            attempt.Found = Joined(setAside, found);
            return attempt;
        }
        setAside = Joined(setAside, found + ": set aside as " + aside.filename().string() +
                                        " and a folder made");
    }
    return attempt;
}

void FileLock::SetFolderLocksRefusedForTests(bool refused)
{
    folderLocksRefused.store(refused);
}

std::optional<FileLock> FileLock::TryTakeFolder(const std::filesystem::path& folder)
{
    return TakeFolder(folder).Lock;
}

bool FileLock::IsStillAt(const std::filesystem::path& path) const
{
    struct stat mine {
    }, named{};
    if (::fstat(fd.Get(), &mine) != 0 || ::lstat(path.c_str(), &named) != 0 || mine.st_dev != named.st_dev ||
        mine.st_ino != named.st_ino)
        return false;
    if (inner.Get() < 0)
        return true;
    // The lock is the inner file's: once its name is gone or names another
    // file, a new taker locks that one, so this holder's exclusion is over.
    struct stat held {
    }, there{};
    return ::fstat(inner.Get(), &held) == 0 &&
           ::fstatat(fd.Get(), INNER_LOCK_FILE, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

} // namespace platform
