/*
 * Builds the text of an exception report and hands it to a sender that the host can set, up to a
 * fixed number of times a run. The raise template enters here before it throws: the reporting
 * switch is checked, the text is put together, and PerformLogging counts it and sends it. Count
 * and sender share one lock, which is not held during the send.
 */
#include "promo/DrovelException.h"

#include <mutex>

#include "platform/system/Log.h"
#include "promo/DrovelLib.h"
#include "promo/DrovelState.h"

namespace promo {
namespace {

struct ReporterState {
    std::mutex lock;
    int reported = 0;
    ExceptionReporter::Sender sender;
};

ReporterState& Reporter()
{
    static ReporterState& state = *new ReporterState; // outlives the workers at exit
    return state;
}

} // namespace

// The null tests come before the copies because building a std::string from a null pointer is
// undefined.
DrovelErrorReportingState::DrovelErrorReportingState(bool isReportingToServerEnabled,
                                                     bool rethrowExceptionToOS,
                                                     const char* errorReportingAppName,
                                                     const char* errorReportingTag)
    : IsReportingToServerEnabled(isReportingToServerEnabled), RethrowExceptionToOS(rethrowExceptionToOS),
      ErrorReportingAppName(errorReportingAppName ? errorReportingAppName : "NULL"),
      ErrorReportingTag(errorReportingTag ? errorReportingTag : "NULL")
{
}

std::string DrovelException::PrintException(const std::string& message)
{
    platform::Log::Write("promotion client: " + message);
    return message;
}

void ExceptionReporter::ReportDrovelExceptionAndInternalException(const std::string& messagePrefix,
                                                                  const DrovelException& exception)
{
    // Checked before the text is built, so with reporting off the user and device ids are not
    // looked up. PerformLogging itself applies only the limit.
    if (DrovelLib::ErrorReportingState().IsReportingToServerEnabled)
        PerformLogging("ReportDrovelExceptionAndInternalException",
                       messagePrefix + " : " + GenerateDrovelExceptionReport(&exception));
}

void ExceptionReporter::PerformLogging(const std::string& tag, const std::string& message)
{
    Sender sender;
    {
        ReporterState& r = Reporter();
        std::lock_guard guard(r.lock);
        if (r.reported >= MaxNumExceptionsToReport)
            return;
        // Counted before sending, and also when no sender is set. The fifth call raises 4 to 5 and
        // goes out; the sixth finds 5 and returns.
        ++r.reported;
        sender = r.sender;
    }
    // Called on the copy after the lock is released, so a slow send holds up no other thread, and
    // a sender may itself use the reporter without deadlock.
    if (sender)
        sender(tag, message);
}

std::string ExceptionReporter::GenerateDrovelExceptionReport(const DrovelException* exception)
{
    if (exception == nullptr)
        return {};
    // The message appears twice: a DrovelWrongPlatformException saying "x" gives
    // "DrovelWrongPlatformException: x: x: " after the ids.
    return GenerateUserID() + exception->TypeName() + ": " + exception->what() + ": " + exception->what() +
           ": " + CreateDrovelStackTrace(*exception) + "######</br>";
}

std::string ExceptionReporter::CreateDrovelStackTrace(const DrovelException&)
{
    // C++ exceptions carry no stack trace.
    return "ZVQ: ExceptionCatcher::CreateDrovelStackTrace: null stack trace";
}

std::string ExceptionReporter::GenerateUserID()
{
    std::string hardware;
    try {
        hardware =
            "Hardware id: " + DrovelDeviceAndUserPlatformHelpers::GetUserID_PlatformImplementation_Async();
    } catch (const std::exception& e) {
        // A failed lookup becomes part of the text, so the report still goes out.
        hardware = std::string("Error getting Hardware id: ") + e.what() + ". ";
    }
    std::string user = " UserID: " + DrovelLib::GetUserID_ValidOnlyAfterSessionStart();
    std::string session = " DrovelSessionId: " + std::to_string(DrovelLib::GetSessionId());
    return hardware + ". " + user + ". " + session + ". ";
}

int ExceptionReporter::NumExceptionsReportedToServer()
{
    std::lock_guard guard(Reporter().lock);
    return Reporter().reported;
}

void ExceptionReporter::SetSender(Sender sender)
{
    std::lock_guard guard(Reporter().lock);
    Reporter().sender = std::move(sender);
}

void ExceptionReporter::ResetForTesting()
{
    // Only the count restarts; the sender stays set.
    std::lock_guard guard(Reporter().lock);
    Reporter().reported = 0;
}

} // namespace promo
