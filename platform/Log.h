#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// How much of an outside text a log line keeps.
inline constexpr size_t MAX_LOGGED_TEXT_BYTES = 512;
// Text from outside (or a message quoting it), made safe for one log line:
// control bytes become "\n", "\r", "\t" or "\xHH", and a text longer than
// maxBytes is cut at a character boundary and ends in
// " [cut: N bytes in all]". Use it for every such value that reaches a log.
std::string LoggableText(std::string_view text, size_t maxBytes = MAX_LOGGED_TEXT_BYTES);

// The program's log: every line goes to standard error and, once a file is
// set, is appended to that file too. Writes are synchronous and unbuffered so
// a line written just before the process dies is not lost; only the crash
// path also flushes the file to the disk.
class Log {
public:
    // Any thread; never waits for the disk.
    static void Write(std::string_view line);
    // Flushes the file to the disk (the crash path, after its notice).
    static void Sync();
    // Appends to path (created when missing); an empty path stops the file log.
    // Returns false when the file cannot be opened.
    static bool SetFile(const std::string& path);
    static std::string FilePath();
    // Async-signal-safe: raw bytes to standard error and the log file, no lock,
    // no allocation, then flushed to the disk. For the fatal-signal path only.
    static void WriteFromSignal(const char* text, size_t length);
};

} // namespace platform
