/*
 * Turns uncaught exceptions, failed worker tasks and fatal signals into a notice for the player
 * and, for exceptions, a text report passed to the event logger, before the process ends.
 * InitializeCrashReporting runs first: it opens a log file if none is set, prepares the signal
 * notice and installs the hooks. Exceptions then go through Describe and GenerateExceptionReport
 * to ReportAndNotify, which logs first and shows the notice second. Signals take a separate path
 * that uses only what was prepared while installing. The terminating flag is shared by the
 * terminate handler and the worker hook, so that one failure is not reported twice.
 */
#include "framework/services/ExceptionCatcherUWP.h"

#include "framework/services/DrovelQuarloEventLogger.h"
#include "framework/services/QuarloEventLogger.h"
#include "platform/system/Log.h"
#include "platform/system/Notifier.h"
#include "platform/files/Paths.h"
#include "platform/system/SignalStack.h"
#include "platform/system/WorkerPool.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>

namespace framework::services {

namespace {

std::once_flag installOnce;
// Set as the last step of installing, so it stays false when a step throws.
std::atomic<bool> installed{false};
std::atomic<bool> terminating{false};
std::terminate_handler previousTerminate = nullptr;
// OnFatalSignal names SIGILL in its final else, so a signal added here needs its own branch there.
constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// The ABI call returns a malloc'd buffer, hence the free deleter; a name that cannot be demangled
// is returned as it came.
std::string Demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

struct Described {
    std::string type;
    std::string message;
    std::exception_ptr inner;
};

// Rethrows the exception to learn its type, so `e` must not be null; callers check first. A nested
// exception is picked up only from a std::exception that also carries std::nested_exception, as
// std::throw_with_nested makes it. Anything else thrown yields a type name with an empty message.
Described Describe(std::exception_ptr e)
{
    Described d;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        d.type = Demangle(typeid(ex).name());
        d.message = ex.what();
        if (auto* nested = dynamic_cast<const std::nested_exception*>(&ex))
            d.inner = nested->nested_ptr();
    } catch (...) {
        auto* type = abi::__cxa_current_exception_type();
        d.type = type ? Demangle(type->name()) : "unknown exception";
    }
    return d;
}

// Prepared while installing, so the signal path only writes bytes.
char signalNotice[256];
// Bytes used in signalNotice, which has no terminator. With the present texts the notice takes 8 +
// 5 + 2 + 61 + 1 = 77 of the 256 bytes; a longer one is cut.
size_t signalNoticeLength = 0;
// NoticeHold as it was at installation, limited to 0 to 10000 ms; later changes to NoticeHold
// reach only ShowBlockingMessage.
int signalHoldMs = 0;

// Runs on the alternate signal stack and calls only async-signal-safe
// functions (write, fsync, poll, signal, raise).
void OnFatalSignal(int sig)
{
    platform::Log::WriteFromSignal(signalNotice, signalNoticeLength);
    static const char segv[] = "fatal signal SIGSEGV\n", bus[] = "fatal signal SIGBUS\n",
                      fpe[] = "fatal signal SIGFPE\n", ill[] = "fatal signal SIGILL\n";
    if (sig == SIGSEGV)
        platform::Log::WriteFromSignal(segv, sizeof segv - 1);
    else if (sig == SIGBUS)
        platform::Log::WriteFromSignal(bus, sizeof bus - 1);
    else if (sig == SIGFPE)
        platform::Log::WriteFromSignal(fpe, sizeof fpe - 1);
    else
        platform::Log::WriteFromSignal(ill, sizeof ill - 1);
    // poll with no descriptors is the list's way to wait a number of milliseconds.
    if (signalHoldMs > 0)
        poll(nullptr, 0, signalHoldMs);
    // End as the signal would have: default action, raised again.
    signal(sig, SIG_DFL);
    // A signal is normally blocked while its own handler runs, so this one is delivered as the
    // handler returns.
    raise(sig);
}

// exchange lets only the first arrival report; a worker failure has set the flag beforehand and
// passes straight to the end. A terminate handler must not return, so abort follows in case the
// previous handler does.
void OnTerminate()
{
    // A second failure while reporting must not loop.
    if (!terminating.exchange(true)) {
        try {
            ExceptionCatcherUWP::ZVQHandleExceptions(std::current_exception());
        } catch (...) {
        }
    }
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

void ReportAndNotify(const std::string& tag, const std::string& report)
{
    QuarloEventLogger::LogBlocking(tag, report, true);
    ExceptionCatcherUWP::ShowBlockingMessage(ExceptionCatcherUWP::ErrorMsg);
}

} // namespace

std::chrono::milliseconds ExceptionCatcherUWP::NoticeHold{3000};
std::function<void(const std::string&, bool)> ExceptionCatcherUWP::EnableLoggingExceptionsToServer;

bool ExceptionCatcherUWP::Installed()
{
    return installed;
}

void ExceptionCatcherUWP::InitializeCrashReporting(const std::string& appName)
{
    // Exceptions are swallowed inside the lambda, so call_once counts even a failed installation
    // as done and a later call does not retry it.
    std::call_once(installOnce, [&] {
        try {
            if (EnableLoggingExceptionsToServer)
                EnableLoggingExceptionsToServer(appName, true);
            else
                DrovelQuarloEventLogger::SetAppNameAndVersion(appName);

            // The notice must reach a file as well as standard error.
            if (platform::Log::FilePath().empty()) {
                // Takes the error without throwing: an exception here would skip the installation
                // of every hook below.
                std::error_code ec;
                auto folder = platform::TemporaryFolder();
                std::filesystem::create_directories(folder, ec);
                platform::Log::SetFile((folder / LOG_FILE_NAME).string());
            }
            std::string notice = std::string("notice: ") + ToastTitle + ": " + ErrorMsg + "\n";
            signalNoticeLength = std::min(notice.size(), sizeof signalNotice);
            std::memcpy(signalNotice, notice.data(), signalNoticeLength);
            signalHoldMs = static_cast<int>(std::clamp<long long>(NoticeHold.count(), 0, 10000));
            // A stack overflow leaves no room for the handler on the thread's
            // own stack; worker threads get theirs from the pool.
            platform::UseAlternateSignalStack();
            for (int sig : FATAL_SIGNALS) {
                struct sigaction action {};
                action.sa_handler = OnFatalSignal;
                sigemptyset(&action.sa_mask);
                // SA_RESETHAND restores the default action on entry, so the same fault inside the
                // handler ends the process instead of looping. SA_ONSTACK selects the alternate
                // stack set up above.
                action.sa_flags = SA_RESETHAND | SA_ONSTACK;
                sigaction(sig, &action, nullptr);
            }
            previousTerminate = std::set_terminate(OnTerminate);
            // The report call rethrows a non-null exception once it has reported; it is caught
            // here so that the flag is set before std::terminate reaches OnTerminate.
            platform::WorkerPool::SetTaskFailureHandler([](std::exception_ptr e) {
                try {
                    ZVQHandleTaskSchedulerException(e);
                } catch (...) {
                }
                // Reported already: end without a second report.
                terminating = true;
                std::terminate();
            });
            installed = true;
        } catch (...) {
            ShowBlockingMessage("Failed to init ZVQ crash reporter!");
        }
    });
}

// Shows the calling thread's stack at this call, at most 64 frames. For an exception already
// caught, the frames unwound since the throw are missing.
std::string ExceptionCatcherUWP::CreateStackTrace()
{
    void* frames[64];
    int count = backtrace(frames, 64);
    std::string text;
    if (char** symbols = backtrace_symbols(frames, count)) {
        for (int i = 0; i < count; ++i) {
            text += "   at ";
            text += symbols[i];
            text += "\n";
        }
        // backtrace_symbols allocates one block for the array and its strings, so only the array
        // pointer is freed.
        std::free(symbols);
    }
    // Method names and offsets of frames are not available here.
    std::string offsets;
    // Each entry is 13 characters: 300 holds 23 frames (299), and a full 64 frames (832) make the
    // string grow.
    offsets.reserve(300);
    for (int i = 0; i < count; ++i)
        offsets += "NULL_Name(-1)";
    return text + "\r\nIL Offsets: " + offsets;
}

// Gives an empty string for null. Otherwise the message and the stack each appear twice:
// runtime_error("x") gives "std::runtime_error: x", a newline, the stack, ": x: ", the stack again
// and "######</br>". Only one level of nesting is followed, adding the inner message and a fresh
// trace.
std::string ExceptionCatcherUWP::GenerateExceptionReport(std::exception_ptr e)
{
    if (!e)
        return {};
    Described d = Describe(e);
    std::string stack = CreateStackTrace();
    std::string report =
        d.type + ": " + d.message + "\n" + stack + ": " + d.message + ": " + stack + "######</br>";
    if (d.inner) {
        Described inner = Describe(d.inner);
        report += inner.message + CreateStackTrace();
    }
    return report;
}

// Null is accepted because std::terminate can run with no active exception; the report is then
// just ": ".
void ExceptionCatcherUWP::ZVQHandleExceptions(std::exception_ptr e)
{
    Described d = e ? Describe(e) : Described{};
    ReportAndNotify("ZVQHandleExceptions", GenerateExceptionReport(e) + ": " + d.message);
}

void ExceptionCatcherUWP::ZVQHandleTaskSchedulerException(std::exception_ptr e)
{
    // GenerateExceptionReport already appends a nested message; the block below adds it again
    // behind its own separator.
    std::string report = "UnobservedTaskExceptionEventArgs: " + GenerateExceptionReport(e);
    if (e) {
        Described d = Describe(e);
        if (d.inner)
            report += "#######</br> " + Describe(d.inner).message + " : " + CreateStackTrace();
    }
    ReportAndNotify("ZVQHandleTaskSchedulerException", report);
    if (e)
        std::rethrow_exception(e); // leaves the task body: the process ends
}

// Blocks the caller for the logging and the notice's hold before the same exception is raised
// again, so code after a call with a non-null `e` does not run.
void ExceptionCatcherUWP::ReportExceptionAndInternalException(const std::string& messagePrefix,
                                                              std::exception_ptr e)
{
    ReportAndNotify("ReportExceptionAndInternalException",
                    messagePrefix + " : " + GenerateExceptionReport(e));
    if (e)
        std::rethrow_exception(e);
}

// Lets no exception out, because it also runs in the installer's catch block, where one would
// leave call_once and allow a second installation. The order matters: show, sync, then wait, so
// that a process killed during the wait has already logged the notice.
void ExceptionCatcherUWP::ShowBlockingMessage(const std::string& text)
{
    try {
        // Shown at once: the process may end before any queued job would run.
        ShowToastNotification(ToastTitle, text);
        platform::Log::Sync(); // the notice is on the disk before the process ends
        if (NoticeHold.count() > 0)
            std::this_thread::sleep_for(NoticeHold);
    } catch (...) {
    }
}

void ExceptionCatcherUWP::ShowToastNotification(const std::string& title, const std::string& stringContent)
{
    platform::Notifier::Main().ShowToast(title, stringContent, std::chrono::seconds(4));
}

} // namespace framework::services
