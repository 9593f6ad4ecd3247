#pragma once
#include <chrono>
#include <functional>
#include <string>

namespace promo {

// Appends "[date time]:  tag -> message" lines to "DrovelLog.txt" in the local
// folder. Callers return at once; lines reach the file in the order they were
// queued. Past platform::MAX_LOG_FILE_BYTES the file is rotated once to
// "DrovelLog.txt.1". Nothing here throws.
class DrovelFileLogger {
public:
    static constexpr const char* FileName = "DrovelLog.txt";

    static void LogToConsoleAndFileAsync(const std::string& tag, const std::string& message,
                                         bool logToConsole);
    // The same line, appended before it returns.
    static void LogToConsoleAndFileBlocking_UnsafeUseOnlyInDebug(const std::string& tag,
                                                                 const std::string& message,
                                                                 bool logToConsole);
    // The line without its line end.
    static std::string FormatLine(const std::string& dateTime, const std::string& tag,
                                  const std::string& message);
    // The current local date and time as the log writes it.
    static std::string CurrentDateTime();
};

// Forwards debug lines to a host callback; drops them while none is set.
class DrovelAuxLogger {
public:
    using Callback = std::function<void(const std::string& tag, const std::string& message)>;
    static void Log(const std::string& tag, const std::string& message);
    static Callback LogCallback();
    static void SetLogCallback(Callback callback);
};

} // namespace promo
