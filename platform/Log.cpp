/*
 * Writes log lines to standard error and, once one is set, to a log file. Ordinary calls take one
 * mutex, which guards the path and the switch of files, while the signal path reads only the
 * atomic descriptor. LoggableText makes text fit on one line before it is logged.
 */
#include "platform/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace platform {

namespace {

std::mutex logMutex;
std::string logPath;
// Read by the signal path without the lock, hence atomic.
std::atomic<int> logFd{-1};

void WriteAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Other errors drop the rest of the text, as the log has nowhere to report its own
            // failure.
            return;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

} // namespace

std::string LoggableText(std::string_view text, size_t maxBytes)
{
    std::string_view kept = text;
    if (kept.size() > maxBytes) {
        size_t end = maxBytes;
        // Never split a UTF-8 sequence: back up over continuation bytes.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        // With maxBytes 4, "abcé" (5 bytes) would be cut inside the é; end moves back to 3 and
        // "abc" is kept. The limit applies before escaping, so the result can be longer.
        kept = text.substr(0, end);
    }
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(kept.size() + 32);
    for (unsigned char c : kept) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7F) {
            // Byte 0x1B becomes \x1B. Bytes from 0x80 up pass through below, so UTF-8 text stays
            // readable.
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (kept.size() < text.size())
        out += " [cut: " + std::to_string(text.size()) + " bytes in all]";
    return out;
}

void Log::Write(std::string_view line)
{
    std::string text(line);
    if (text.empty() || text.back() != '\n')
        text += '\n';
    // Held over both writes, so lines from different threads do not mix and have the same order in
    // both places.
    std::lock_guard lock(logMutex);
    WriteAll(STDERR_FILENO, text.data(), text.size());
    int fd = logFd.load();
    if (fd >= 0)
        WriteAll(fd, text.data(), text.size());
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
    if (!path.empty()) {
        // Opened before the old file is let go, so a failure leaves the current log in use.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
    }
    // The new descriptor is in place before the old one is closed, so logFd never holds a closed
    // one.
    int old = logFd.exchange(fd);
    if (old >= 0)
        ::close(old);
    logPath = fd >= 0 ? path : std::string();
    return true;
}

std::string Log::FilePath()
{
    std::lock_guard lock(logMutex);
    return logPath;
}

// Takes no lock, because the interrupted thread may hold logMutex and would then wait for itself.
// write and fsync are both allowed in a signal handler.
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
