#include "platform/AtomicFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what, const std::filesystem::path& path)
{
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd; }
    int Release()
    {
        int r = fd;
        fd = -1;
        return r;
    }

private:
    int fd;
};

void WriteAllTo(int fd, std::string_view bytes, const std::filesystem::path& path)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno("cannot write", path);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Writes bytes to a new file and flushes it to the disk.
void WriteFlushed(const std::filesystem::path& path, std::string_view bytes)
{
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.Get() < 0) {
        ThrowErrno("cannot create", path);
    }
    WriteAllTo(fd.Get(), bytes, path);
    if (::fsync(fd.Get()) != 0) {
        ThrowErrno("cannot flush", path);
    }
    if (::close(fd.Release()) != 0) {
        ThrowErrno("cannot close", path);
    }
}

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
    result += suffix;
    return result;
}

// Temporary files of writers that died (killed mid-save) would pile up.
void RemoveStaleTemporaries(const std::filesystem::path& target)
{
    const std::string prefix = target.filename().string() + ".tmp-";
    std::error_code ec;
    std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0 &&
            AtomicFile::TemporaryStateOf(name) == AtomicFile::TemporaryState::Stale) {
            std::error_code rmEc;
            std::filesystem::remove(it->path(), rmEc);
        }
    }
}

void CopyFlushed(const std::filesystem::path& from, const std::filesystem::path& to)
{
    AtomicFile::ReadResult r = AtomicFile::Read(from, static_cast<std::size_t>(-1));
    if (r.Status != AtomicFile::ReadStatus::Ok) {
        errno = EIO;
        ThrowErrno("cannot read", from);
    }
    WriteFlushed(to, r.Bytes);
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

std::filesystem::path AtomicFile::TemporaryPath(const std::filesystem::path& file, long pid)
{
    return WithSuffix(file, ".tmp-" + std::to_string(pid));
}

AtomicFile::TemporaryState AtomicFile::TemporaryStateOf(const std::string& fileName)
{
    const size_t mark = fileName.rfind(".tmp-");
    if (mark == std::string::npos || mark == 0)
        return TemporaryState::NotTemporary;
    const char* digits = fileName.c_str() + mark + 5;
    char* endp = nullptr;
    errno = 0;
    long pid = std::strtol(digits, &endp, 10);
    if (endp == digits || *endp != '\0' || *digits < '0' || *digits > '9' || pid <= 0 || errno == ERANGE)
        return TemporaryState::NotTemporary;
    if (pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
        return TemporaryState::Live;
    return TemporaryState::Stale;
}

void AtomicFile::RemoveStaleTemporariesIn(const std::filesystem::path& folder)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (TemporaryStateOf(it->path().filename().string()) == TemporaryState::Stale) {
            std::error_code rmEc;
            std::filesystem::remove(it->path(), rmEc);
        }
    }
}

void AtomicFile::Write(const std::filesystem::path& target, std::string_view bytes, bool keepBackup)
{
    const std::filesystem::path folder = target.parent_path();
    RemoveStaleTemporaries(target);
    RemoveStaleTemporaries(BackupPath(target));
    const std::filesystem::path temporary = TemporaryPath(target, ::getpid());
    try {
        WriteFlushed(temporary, bytes);
        if (keepBackup && ::access(target.c_str(), F_OK) == 0) {
            // The backup is replaced atomically too: a hard link of the
            // current file (or a flushed copy) renamed over the old backup.
            const std::filesystem::path backup = BackupPath(target);
            // Anything else in the backup's place (a folder, a link) would stop
            // every save, and is read only when the target fails: kept aside.
            struct stat st {};
            if (::lstat(backup.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
                SetAside(backup, "damaged").empty())
                ThrowErrno("cannot set aside", backup);
            const std::filesystem::path backupTemporary = TemporaryPath(backup, ::getpid());
            ::unlink(backupTemporary.c_str());
            if (::link(target.c_str(), backupTemporary.c_str()) != 0) {
                CopyFlushed(target, backupTemporary);
            }
            if (::rename(backupTemporary.c_str(), backup.c_str()) != 0) {
                int saved = errno;
                ::unlink(backupTemporary.c_str());
                errno = saved;
                ThrowErrno("cannot keep backup", backup);
            }
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            ThrowErrno("cannot replace", target);
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    FlushFolder(folder);
}

AtomicFile::ReadResult AtomicFile::Read(const std::filesystem::path& file, std::size_t maxBytes)
{
    ReadResult result;
    // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0) {
        result.Status = (errno == ENOENT || errno == ENOTDIR) ? ReadStatus::Missing : ReadStatus::Failed;
        return result;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result.Status = ReadStatus::Failed;
        return result;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        result.Status = ReadStatus::TooLarge;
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
            result.Status = ReadStatus::Failed;
            return result;
        }
        if (n == 0) {
            break;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            // The file grew while being read.
            result.Status = ReadStatus::TooLarge;
            return result;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    result.Status = ReadStatus::Ok;
    result.Bytes = std::move(bytes);
    return result;
}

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
        CopyFlushed(file, aside);
    } catch (const std::exception&) {
        ::unlink(aside.c_str());
        return {};
    }
    FlushFolder(file.parent_path());
    return aside;
}

} // namespace platform
