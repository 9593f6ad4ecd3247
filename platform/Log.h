#pragma once
#include <string>
#include <string_view>

namespace platform {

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
