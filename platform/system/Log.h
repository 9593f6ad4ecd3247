#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// How much of an outside text a log line keeps.
inline constexpr size_t MAX_LOGGED_TEXT_BYTES = 512;
// Text from outside (or a message quoting it), made safe for one log line of
// valid UTF-8: C0 controls become "\n", "\r", "\t" or "\xHH", C1 controls
// "\u00HH", each byte that is not UTF-8 "\xHH", and a text longer than
// maxBytes is cut at a character boundary and ends in
// " [cut: N bytes in all]". Use it for every such value that reaches a log.
std::string LoggableText(std::string_view text, size_t maxBytes = MAX_LOGGED_TEXT_BYTES);

// How many lines of one outside text (an answer, a reply) reach a log or the
// player; the rest are only counted, so a flood of lines costs one line more.
inline constexpr size_t MAX_LOGGED_LINES = 3;

// "N more <what>" for the lines of one text left out; empty when none was.
std::string MoreLines(size_t dropped, std::string_view what);

// Lets the first lines of one text through and counts the others.
class LogLineBudget {
public:
    explicit LogLineBudget(size_t kept = MAX_LOGGED_LINES) : kept(kept) {}
    // True while this line may be logged; every call counts.
    bool Take() { return ++seen <= kept; }
    size_t Dropped() const { return seen > kept ? seen - kept : 0; }
    // "N more <what>" once a line was dropped, otherwise empty.
    std::string Rest(std::string_view what) const;

private:
    size_t kept;
    size_t seen = 0;
};

// The most a log file holds before it is rotated once to "<name>.1", which
// replaces an older one: a log never takes more than twice this on the disk.
inline constexpr uint64_t MAX_LOG_FILE_BYTES = 1024 * 1024;
// Appends text to the log file at path (created when missing), rotating it
// first when the text would take it past maxBytes (a file already past it is
// emptied instead); of a text longer than maxBytes only its last lines are
// kept. A link in the log's place is never followed: a symbolic link, a file
// with a second hard link, a folder or a device is left as it is. A write to
// a pipe that would wait is dropped and counted. Returns false when nothing
// could be written (also a missing or unwritable folder, a pipe nobody reads);
// never throws.
bool AppendToLogFile(const std::filesystem::path& path, std::string_view text,
                     uint64_t maxBytes = MAX_LOG_FILE_BYTES);

// Log writes dropped because they would have waited, by every log of the
// process since it started.
uint64_t DroppedLogWrites();

// The program's log: every line goes to standard error and, once a file is
// set, is appended to that file too, opened, rotated and written as
// AppendToLogFile does. Writes are synchronous and unbuffered so a line
// written just before the process dies is not lost; only the crash path also
// flushes the file to the disk.
class Log {
public:
    // Any thread; never waits for the disk.
    static void Write(std::string_view line);
    // Flushes the file to the disk (the crash path, after its notice).
    static void Sync();
    // Appends to path (created when missing); an empty path stops the file log.
    // Returns false when the file cannot be opened or is not one a log may
    // use (see AppendToLogFile); the previous file is kept then.
    static bool SetFile(const std::string& path);
    static std::string FilePath();
    // Async-signal-safe: raw bytes to standard error and the log file, no lock,
    // no allocation, then flushed to the disk. For the fatal-signal path only.
    static void WriteFromSignal(const char* text, size_t length);
};

} // namespace platform
