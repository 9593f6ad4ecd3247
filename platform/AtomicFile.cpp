/*
 * Replaces files by way of a temporary and a rename, and reads them back under a size limit. Write
 * clears dead writers' temporaries, fills and locks its own, turns the current target into the
 * backup if asked, then renames the temporary over the target. Process ids in the names and flock
 * on the open files together tell which temporaries are still in use. Both read calls end in one
 * routine that works on an open descriptor. Failures of a write travel through errno into an
 * exception, so errno must survive from the failing call to the throw.
 */
#include "platform/AtomicFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/FileDescriptor.h"
#include "platform/Folder.h"

namespace platform {
namespace {

// Reads errno itself, so nothing that may change it can come between the failed call and this one.
[[noreturn]] void ThrowErrno(const std::string& what, const std::filesystem::path& path)
{
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

void WriteAllTo(int fd, std::string_view bytes, const std::filesystem::path& path)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked: of 10 bytes it may take 4, after which p has
        // moved by 4 and left is 6.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A signal arrived before any byte was written, so the same range is tried again.
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno("cannot write", path);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Writes bytes to a new file and flushes it to the disk. The file stays open
// and locked until it is renamed: the lock tells a live writer's temporary
// from a dead one's where a process id cannot (another pid namespace).
FileDescriptor WriteFlushed(const std::filesystem::path& path, std::string_view bytes)
{
    // O_TRUNC empties a leftover of the same name, and O_NOFOLLOW makes the open fail on a link
    // rather than write through it.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd.Get() < 0) {
        ThrowErrno("cannot create", path);
    }
    ::flock(fd.Get(), LOCK_EX | LOCK_NB);
    WriteAllTo(fd.Get(), bytes, path);
    // Must come before the caller's rename: otherwise the new name could reach the disk ahead of
    // the data, and a power cut would leave an incomplete file under it.
    if (::fsync(fd.Get()) != 0) {
        ThrowErrno("cannot flush", path);
    }
    return fd;
}

// A rename is a change to the folder, so it is sure to last only once the folder is flushed. This
// is best effort: by now the rename has happened, and a failure is not reported. An empty path,
// the parent of a bare file name, means the current folder.
void FlushFolder(const std::filesystem::path& folder)
{
    FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) {
        ::fsync(fd.Get());
    }
}

std::filesystem::path WithSuffix(const std::filesystem::path& file, const std::string& suffix)
{
    std::filesystem::path result = file;
    // Appends to the name without a separator and keeps the extension: "save.dat" with ".bak"
    // gives "save.dat.bak".
    result += suffix;
    return result;
}

void CopyFlushed(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // The cast gives the largest size_t, so the copy has no size limit.
    AtomicFile::ReadResult r = AtomicFile::Read(from, static_cast<std::size_t>(-1));
    if (r.Status != AtomicFile::ReadStatus::Ok) {
        // Read reports a status, not an error code, so every cause is thrown as EIO.
        errno = EIO;
        ThrowErrno("cannot read", from);
    }
    FileDescriptor fd = WriteFlushed(to, r.Bytes);
    // Closed by hand so that an error from close is thrown too.
    if (::close(fd.Release()) != 0) {
        ThrowErrno("cannot close", to);
    }
}

// A name for a file set aside that no earlier one already has.
std::filesystem::path AsideName(const std::filesystem::path& file, const std::string& reason)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    std::filesystem::path base = WithSuffix(file, "." + reason + "-" + stamp);
    std::filesystem::path candidate = base;
    std::error_code ec;
    // Files set aside in the same second share a stamp, so the second gets "-1" and the third
    // "-2". An error from exists counts as a free name and ends the loop.
    for (int n = 1; std::filesystem::exists(candidate, ec); ++n) {
        candidate = WithSuffix(base, "-" + std::to_string(n));
    }
    return candidate;
}

} // namespace

std::filesystem::path AtomicFile::BackupPath(const std::filesystem::path& target)
{
    return WithSuffix(target, ".bak");
}

// TemporaryStateOf parses this form back, so the two must change together.
std::filesystem::path AtomicFile::TemporaryPath(const std::filesystem::path& file, long pid)
{
    return WithSuffix(file, ".tmp-" + std::to_string(pid));
}

AtomicFile::TemporaryState AtomicFile::TemporaryStateOf(const std::string& fileName)
{
    // The last mark counts, so a target whose own name holds ".tmp-" still parses. In
    // "save.tmp-412" the mark is at 4, and the digits start 5 further on, at 9. A mark at 0 leaves
    // no file name before it.
    const size_t mark = fileName.rfind(".tmp-");
    if (mark == std::string::npos || mark == 0)
        return TemporaryState::NotTemporary;
    const char* digits = fileName.c_str() + mark + 5;
    char* endp = nullptr;
    errno = 0;
    long pid = std::strtol(digits, &endp, 10);
    // strtol also takes leading spaces and signs, hence the test that the first character is a
    // digit. "12x" fails on endp, and a number too large for long on ERANGE. Zero is refused
    // because kill would take it as the caller's own process group.
    if (endp == digits || *endp != '\0' || *digits < '0' || *digits > '9' || pid <= 0 || errno == ERANGE)
        return TemporaryState::NotTemporary;
    // Signal 0 delivers nothing and only asks whether the process exists. Only ESRCH means it is
    // gone; EPERM, for one, means it runs under another user.
    if (pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
        return TemporaryState::Live;
    return TemporaryState::Stale;
}

bool AtomicFile::IsStaleTemporaryIn(int folderFd, const std::string& name)
{
    if (TemporaryStateOf(name) != TemporaryState::Stale) {
        return false;
    }
    // A writer in another pid namespace looks gone by its id; its lock says it is not.
    FileDescriptor fd(
        ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (fd.Get() < 0) {
        // ELOOP means the name is a link, which WriteFlushed never makes, so it counts as stale.
        // Any other failure leaves the entry alone, since nothing is known about its writer.
        return errno == ELOOP;
    }
    return ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0;
}

void AtomicFile::RemoveStaleTemporariesIn(const std::filesystem::path& folder, std::string_view prefix)
{
    const Folder open = Folder::OpenFollowingLink(folder.empty() ? "." : folder);
    if (!open) {
        return;
    }
    for (const std::string& name : open.Names()) {
        // The prefix is compared first, so entries that do not match are never opened or locked.
        if (name.starts_with(prefix) && IsStaleTemporaryIn(open.Fd(), name)) {
            open.Remove(name);
        }
    }
}

void AtomicFile::Write(const std::filesystem::path& target, std::string_view bytes, bool keepBackup)
{
    const std::filesystem::path folder = target.parent_path();
    // For a target "save" these two calls clear "save.tmp-<pid>" and "save.bak.tmp-<pid>", and
    // leave other files' temporaries alone.
    RemoveStaleTemporariesIn(folder, target.filename().string() + ".tmp-");
    RemoveStaleTemporariesIn(folder, BackupPath(target).filename().string() + ".tmp-");
    const std::filesystem::path temporary = TemporaryPath(target, ::getpid());
    try {
        // Closed only after the rename, so the temporary stays locked while it exists.
        FileDescriptor written = WriteFlushed(temporary, bytes);
        // The first write of a target has nothing to back up.
        if (keepBackup && ::access(target.c_str(), F_OK) == 0) {
            // The backup is replaced atomically too: a hard link of the
            // current file (or a flushed copy) renamed over the old backup.
            const std::filesystem::path backup = BackupPath(target);
            // Anything else in the backup's place (a folder, a link) would stop
            // every save, and is read only when the target fails: kept aside.
            struct stat st {};
            // lstat looks at the link itself, so even a link to a regular file is set aside. With
            // nothing in the backup's place lstat fails and the step is skipped.
            if (::lstat(backup.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
                SetAside(backup, "damaged").empty())
                ThrowErrno("cannot set aside", backup);
            const std::filesystem::path backupTemporary = TemporaryPath(backup, ::getpid());
            ::unlink(backupTemporary.c_str());
            // A hard link gives the current data a second name without copying it, and the target
            // stays in place until the last rename. Where linking fails, as on file systems
            // without hard links, a copy does the same.
            if (::link(target.c_str(), backupTemporary.c_str()) != 0) {
                CopyFlushed(target, backupTemporary);
            }
            if (::rename(backupTemporary.c_str(), backup.c_str()) != 0) {
                // unlink may overwrite errno, and the exception has to carry the rename's error.
                int saved = errno;
                ::unlink(backupTemporary.c_str());
                errno = saved;
                ThrowErrno("cannot keep backup", backup);
            }
        }
        // The only step that changes what the target's name refers to; a failure before it leaves
        // the old file there.
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            ThrowErrno("cannot replace", target);
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    FlushFolder(folder);
}

namespace {

// Takes over the descriptor, which may be negative. In that case errno must still be the one set
// by the caller's open, as it decides between Missing and Failed.
AtomicFile::ReadResult ReadOpened(int opened, std::size_t maxBytes)
{
    AtomicFile::ReadResult result;
    FileDescriptor fd(opened);
    if (fd.Get() < 0) {
        // ENOTDIR means a parent in the path is not a folder, so the file cannot exist either.
        result.Status = (errno == ENOENT || errno == ENOTDIR) ? AtomicFile::ReadStatus::Missing
                                                              : AtomicFile::ReadStatus::Failed;
        return result;
    }
    struct stat st {};
    // Asks about the open descriptor, not the path, so the file checked is the one read even if
    // the name is replaced meanwhile.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result.Status = AtomicFile::ReadStatus::Failed;
        return result;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        result.Status = AtomicFile::ReadStatus::TooLarge;
        return result;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.Status = AtomicFile::ReadStatus::Failed;
            return result;
        }
        if (n == 0) {
            break;
        }
        // Checked before appending, so bytes never grows past maxBytes.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            // The file grew while being read.
            result.Status = AtomicFile::ReadStatus::TooLarge;
            return result;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    result.Status = AtomicFile::ReadStatus::Ok;
    result.Bytes = std::move(bytes);
    return result;
}

// Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
constexpr int READ_FLAGS = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

} // namespace

AtomicFile::ReadResult AtomicFile::Read(const std::filesystem::path& file, std::size_t maxBytes)
{
    return ReadOpened(::open(file.c_str(), READ_FLAGS), maxBytes);
}

AtomicFile::ReadResult AtomicFile::ReadIn(int folderFd, const std::string& name, std::size_t maxBytes)
{
    return ReadOpened(::openat(folderFd, name.c_str(), READ_FLAGS | O_NOFOLLOW), maxBytes);
}

// The new name is in the same folder, so the rename stays on one file system and no data is
// copied.
std::filesystem::path AtomicFile::SetAside(const std::filesystem::path& file, const std::string& reason)
{
    const std::filesystem::path aside = AsideName(file, reason);
    if (::rename(file.c_str(), aside.c_str()) != 0) {
        return {};
    }
    FlushFolder(file.parent_path());
    return aside;
}

std::filesystem::path AtomicFile::CopyAside(const std::filesystem::path& file, const std::string& reason)
{
    const std::filesystem::path aside = AsideName(file, reason);
    try {
        // A copy that fails halfway is removed below, so a path that is returned names a complete
        // copy.
        CopyFlushed(file, aside);
    } catch (const std::exception&) {
        ::unlink(aside.c_str());
        return {};
    }
    FlushFolder(file.parent_path());
    return aside;
}

} // namespace platform
