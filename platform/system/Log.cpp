#include "platform/system/Log.h"

#include "platform/system/Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace platform {

namespace {

std::mutex logMutex;
std::string logPath;
uint64_t logBytes = 0;   // the file's size as this process sees it
bool logRotates = false; // a plain file: a pipe is never moved aside
// Read by the signal path without the lock, hence atomic.
std::atomic<int> logFd{-1};
std::atomic<uint64_t> droppedWrites{0};

// Every descriptor a log writes to is non-blocking: a write that would wait
// (a pipe whose reader stopped) is dropped, its rest included, and counted.
bool WriteAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                droppedWrites.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// A plain file with no other name: a second hard link may lead outside the
// game's folders, so such a file is never written or emptied.
bool PlainFile(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_nlink == 1;
}

bool Usable(const struct stat& info)
{
    return PlainFile(info) || S_ISFIFO(info.st_mode);
}

// Opens path to append to it: a plain file, or a pipe that someone reads.
// A link in the log's place is never followed, and anything else, or a pipe
// nobody reads (which would hold the writer for good), gives -1. The
// descriptor stays non-blocking.
int OpenLogFile(const std::filesystem::path& path, uint64_t& size)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !Usable(info)) {
        ::close(fd);
        return -1;
    }
    size = static_cast<uint64_t>(info.st_size);
    return fd;
}

// The full log open as fd at path becomes "<path>.1", replacing an older one
// (the name is moved, never followed), and a fresh file is opened in its
// place. A file already past the cap (an older build's) is not kept, and when
// the older file cannot take its place the oldest part goes: the file behind
// fd is emptied, never whatever the name leads to by now. Takes fd; returns
// the descriptor to write to, or -1.
int RotateAndReopen(int fd, const std::filesystem::path& path, uint64_t size, uint64_t maxBytes,
                    uint64_t& newSize)
{
    std::filesystem::path older = path;
    older += ".1";
    if (size <= maxBytes && ::rename(path.c_str(), older.c_str()) == 0) {
        ::close(fd);
        return OpenLogFile(path, newSize);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !PlainFile(info) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    newSize = 0;
    return fd;
}

} // namespace

std::string LoggableText(std::string_view text, size_t maxBytes)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(std::min(text.size(), maxBytes) + 32);
    size_t at = 0;
    while (at < text.size()) {
        size_t next = at;
        const char32_t c = NextCodePoint(text, next);
        // Never split a character: the cut falls before one that does not fit.
        if (next > maxBytes)
            break;
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == REPLACEMENT_CHARACTER && next - at == 1) {
            // A byte that is not UTF-8 is shown, not passed on.
            out += "\\x";
            out += hex[static_cast<unsigned char>(text[at]) >> 4];
            out += hex[static_cast<unsigned char>(text[at]) & 15];
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c >= 0x80 && c <= 0x9F) {
            // C1 controls: some terminals start an escape sequence at U+009B.
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out.append(text.substr(at, next - at));
        }
        at = next;
    }
    if (at < text.size())
        out += " [cut: " + std::to_string(text.size()) + " bytes in all]";
    return out;
}

std::string MoreLines(size_t dropped, std::string_view what)
{
    if (dropped == 0)
        return {};
    return std::to_string(dropped) + " more " + std::string(what);
}

std::string LogLineBudget::Rest(std::string_view what) const
{
    return MoreLines(Dropped(), what);
}

bool AppendToLogFile(const std::filesystem::path& path, std::string_view text, uint64_t maxBytes)
{
    try {
        if (text.empty())
            return true;
        if (text.size() > maxBytes) {
            // Only the newest part fits; it starts at a line where it can.
            std::string_view tail = text.substr(text.size() - maxBytes);
            if (size_t at = tail.find('\n'); at != std::string_view::npos && at + 1 < tail.size())
                tail.remove_prefix(at + 1);
            text = tail;
        }
        uint64_t size = 0;
        int fd = OpenLogFile(path, size);
        if (fd < 0)
            return false;
        if (size + text.size() > maxBytes) {
            fd = RotateAndReopen(fd, path, size, maxBytes, size);
            if (fd < 0)
                return false;
        }
        const bool written = WriteAll(fd, text.data(), text.size());
        ::close(fd);
        return written;
    } catch (...) {
        return false;
    }
}

namespace {

// Under logMutex, as AppendToLogFile rotates. Without a fresh file the file
// log stops rather than grow the older one.
void RotateLocked()
{
    uint64_t size = 0;
    // Out of the signal path's reach while it may be closed or emptied.
    const int old = logFd.exchange(-1);
    const int fd = RotateAndReopen(old, logPath, logBytes, MAX_LOG_FILE_BYTES, size);
    logFd.store(fd);
    logBytes = fd >= 0 ? size : 0;
}

} // namespace

void Log::Write(std::string_view line)
{
    std::string text(line);
    if (text.empty() || text.back() != '\n')
        text += '\n';
    std::lock_guard lock(logMutex);
    WriteAll(STDERR_FILENO, text.data(), text.size());
    if (logRotates && logFd.load() >= 0 && logBytes + text.size() > MAX_LOG_FILE_BYTES)
        RotateLocked();
    int fd = logFd.load();
    if (fd >= 0 && WriteAll(fd, text.data(), text.size()))
        logBytes += text.size();
}

void Log::Sync()
{
    std::lock_guard lock(logMutex);
    if (int fd = logFd.load(); fd >= 0)
        ::fsync(fd);
}

bool Log::SetFile(const std::string& path)
{
    std::lock_guard lock(logMutex);
    int fd = -1;
    uint64_t size = 0;
    if (!path.empty()) {
        fd = OpenLogFile(path, size);
        if (fd < 0)
            return false;
    }
    struct stat info {};
    logRotates = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    logBytes = logRotates ? size : 0;
    int old = logFd.exchange(fd);
    if (old >= 0)
        ::close(old);
    logPath = fd >= 0 ? path : std::string();
    return true;
}

uint64_t DroppedLogWrites()
{
    return droppedWrites.load(std::memory_order_relaxed);
}

std::string Log::FilePath()
{
    std::lock_guard lock(logMutex);
    return logPath;
}

void Log::WriteFromSignal(const char* text, size_t length)
{
    WriteAll(STDERR_FILENO, text, length);
    int fd = logFd.load();
    if (fd >= 0) {
        WriteAll(fd, text, length);
        ::fsync(fd);
    }
}

} // namespace platform
