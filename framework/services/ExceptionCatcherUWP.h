#pragma once
#include <chrono>
#include <exception>
#include <functional>
#include <string>

namespace framework::services {

// The crash catcher. Once installed it reports uncaught exceptions (the
// terminate handler) and failed worker tasks to the event-log server, shows
// the notice, and lets the process end. Fatal signals get the notice only:
// nothing but raw writes is safe inside a signal handler. The notice always
// reaches standard error and the log before the process ends.
class ExceptionCatcherUWP {
public:
    static constexpr const char* ErrorMsg = "Error happened, sorry, we will do our best to try and fix it!";
    static constexpr const char* ToastTitle = "Error";
    // The log file installing opens in the temporary folder when none is set.
    static constexpr const char* LOG_FILE_NAME = "velmora.log";

    // How long the failing thread waits so a desktop notice can appear.
    static std::chrono::milliseconds NoticeHold;
    // The promotion client's switch for its own exception reports; installed
    // by the client. Without it the client's logger just takes the name.
    static std::function<void(const std::string& appName, bool enable)> EnableLoggingExceptionsToServer;

    // Installs the hooks once; a second call changes nothing.
    static void InitializeCrashReporting(const std::string& appName);
    static bool Installed();

    // Reports a failure the application caught itself, then raises it again
    // (a null failure is reported and nothing is raised).
    static void ReportExceptionAndInternalException(const std::string& messagePrefix, std::exception_ptr e);
    // Terminate handler's report of an uncaught exception.
    static void ZVQHandleExceptions(std::exception_ptr e);
    // A worker task's failure: reported, then the process ends.
    static void ZVQHandleTaskSchedulerException(std::exception_ptr e);

    static std::string GenerateExceptionReport(std::exception_ptr e);
    static std::string CreateStackTrace();
    static void ShowBlockingMessage(const std::string& text);
    static void ShowToastNotification(const std::string& title, const std::string& stringContent);
};

} // namespace framework::services
