#include "promo/DrovelFileLogger.h"

#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>

#include "platform/system/Log.h"
#include "platform/files/Paths.h"
#include "promo/DrovelLib.h"
#include "promo/DrovelTasks.h"

namespace promo {
namespace {

struct FileLog {
    std::mutex lock; // the queue only: held for moments, never across the disk
    std::deque<std::string> queue;
    std::mutex fileLock; // one writer at a time, so lines keep their order
};

FileLog& Log()
{
    static FileLog& log = *new FileLog; // outlives the workers at exit
    return log;
}

// Takes every queued line under the queue's lock and appends them outside
// it, so a thread that logs never waits for the disk. The file lock is taken
// first: lines reach the file in queue order whichever thread writes them.
void WriteQueuedLines()
{
    FileLog& log = Log();
    std::lock_guard fileGuard(log.fileLock);
    std::deque<std::string> lines;
    {
        std::lock_guard guard(log.lock);
        lines.swap(log.queue);
    }
    if (lines.empty())
        return;
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    platform::AppendToLogFile(platform::LocalFolder() / DrovelFileLogger::FileName, text);
}

std::string Enqueue(const std::string& tag, const std::string& message, bool logToConsole)
{
    if (logToConsole)
        DrovelLib::LogPlatform("[F]: " + tag + " : " + message);
    std::string line = DrovelFileLogger::FormatLine(DrovelFileLogger::CurrentDateTime(), tag, message);
    FileLog& log = Log();
    std::lock_guard guard(log.lock);
    log.queue.push_back(line);
    return line;
}

std::mutex& AuxLock()
{
    static std::mutex& lock = *new std::mutex;
    return lock;
}

DrovelAuxLogger::Callback& AuxCallback()
{
    static auto& callback = *new DrovelAuxLogger::Callback;
    return callback;
}

} // namespace

void DrovelFileLogger::LogToConsoleAndFileAsync(const std::string& tag, const std::string& message,
                                                bool logToConsole)
{
    try {
        Enqueue(tag, message, logToConsole);
        DrovelTasks::Run("file log", WriteQueuedLines);
    } catch (...) {
        DrovelLib::LogPlatform("DrovelFileLogger exception LogToFileAsync: " + tag + " : " + message);
    }
}

void DrovelFileLogger::LogToConsoleAndFileBlocking_UnsafeUseOnlyInDebug(const std::string& tag,
                                                                        const std::string& message,
                                                                        bool logToConsole)
{
    try {
        Enqueue(tag, message, logToConsole);
        WriteQueuedLines();
    } catch (...) {
        DrovelLib::LogPlatform("DrovelFileLogger DoLog_WorkerThread: " + tag + " : " + message);
    }
}

std::string DrovelFileLogger::FormatLine(const std::string& dateTime, const std::string& tag,
                                         const std::string& message)
{
    return "[" + dateTime + "]:  " + tag + " -> " + message;
}

std::string DrovelFileLogger::CurrentDateTime()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

void DrovelAuxLogger::Log(const std::string& tag, const std::string& message)
{
    Callback callback = LogCallback();
    if (callback)
        callback(tag, message);
}

DrovelAuxLogger::Callback DrovelAuxLogger::LogCallback()
{
    std::lock_guard guard(AuxLock());
    return AuxCallback();
}

void DrovelAuxLogger::SetLogCallback(Callback callback)
{
    std::lock_guard guard(AuxLock());
    AuxCallback() = std::move(callback);
}

} // namespace promo
