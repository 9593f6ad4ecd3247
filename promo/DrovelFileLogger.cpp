#include "promo/DrovelFileLogger.h"

#include <cstdio>
#include <ctime>
#include <deque>
#include <fstream>
#include <mutex>

#include "platform/Paths.h"
#include "promo/DrovelLib.h"
#include "promo/DrovelTasks.h"

namespace promo {
namespace {

struct FileLog {
    std::mutex lock;
    std::deque<std::string> queue;
};

FileLog& Log()
{
    static FileLog& log = *new FileLog; // outlives the workers at exit
    return log;
}

// Takes the oldest queued line and appends it; one line per call, so lines
// keep their order whichever thread runs the call.
void WriteOneQueuedLine()
{
    FileLog& log = Log();
    std::lock_guard guard(log.lock);
    if (log.queue.empty())
        return;
    std::string line = std::move(log.queue.front());
    log.queue.pop_front();
    std::ofstream out(platform::LocalFolder() / DrovelFileLogger::FileName, std::ios::binary | std::ios::app);
    out << line << "\r\n";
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
        DrovelTasks::Run("file log", WriteOneQueuedLine);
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
        WriteOneQueuedLine();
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
