#pragma once
#include <functional>
#include <stdexcept>
#include <string>

namespace promo {

// Misuse of the promotion client. Every member of the family is reported when
// it is raised (see ExceptionReporter) and then thrown: raise it with
// raise<E>(message), never with a bare throw.
class DrovelException : public std::runtime_error {
public:
    explicit DrovelException(const std::string& message) : std::runtime_error(message) {}
    virtual const char* TypeName() const { return "DrovelException"; }
    // Writes the message to the program's log and returns it.
    static std::string PrintException(const std::string& message);
};

#define VELMORA_DROVEL_EXCEPTION(Name)                                                                       \
    class Name : public DrovelException {                                                                    \
    public:                                                                                                  \
        using DrovelException::DrovelException;                                                              \
        const char* TypeName() const override { return #Name; }                                              \
    }

VELMORA_DROVEL_EXCEPTION(DrovelActivationNotCalledExceptionException);
VELMORA_DROVEL_EXCEPTION(DrovelCannotInitializeMoreThanOnceException);
VELMORA_DROVEL_EXCEPTION(DrovelCannotUseTestServerWhenDebuggerIsNotAttachedOrInRelaseMode);
VELMORA_DROVEL_EXCEPTION(DrovelDebugFlagsEnabledInReleaseBuildException);
VELMORA_DROVEL_EXCEPTION(DrovelNotInitializedException);
VELMORA_DROVEL_EXCEPTION(DrovelSetupNotCalledException);
VELMORA_DROVEL_EXCEPTION(DrovelWrongPlatformException);
VELMORA_DROVEL_EXCEPTION(Drovel_Initialize_MustBeCalledBefore_SetupDrovelParamsForGame_Exception);

#undef VELMORA_DROVEL_EXCEPTION

// The switches of the client's error reports.
struct DrovelErrorReportingState {
    DrovelErrorReportingState() = default;
    // A name or tag given as null becomes "NULL".
    DrovelErrorReportingState(bool isReportingToServerEnabled, bool rethrowExceptionToOS,
                              const char* errorReportingAppName, const char* errorReportingTag);

    bool IsReportingToServerEnabled = false;
    bool RethrowExceptionToOS = true;
    std::string ErrorReportingAppName = "DROVEL_NO_NAME";
    std::string ErrorReportingTag = "DROVEL_NO_TAG";
};

// Sends reports of the family to the event log service, at most five a run,
// and only while reporting is switched on (it is off unless a host turns it on).
class ExceptionReporter {
public:
    static constexpr int MaxNumExceptionsToReport = 5;
    using Sender = std::function<void(const std::string& tag, const std::string& text)>;

    static void ReportDrovelExceptionAndInternalException(const std::string& messagePrefix,
                                                          const DrovelException& exception);
    static std::string GenerateDrovelExceptionReport(const DrovelException* exception);
    static std::string CreateDrovelStackTrace(const DrovelException& exception);
    // "Hardware id: ... UserID: ... DrovelSessionId: ...", each part ended by ". ".
    static std::string GenerateUserID();
    static int NumExceptionsReportedToServer();
    // Sends one line, counted against the same five a run.
    static void PerformLogging(const std::string& tag, const std::string& message);

    // The blocking send of the framework's event logger; none drops reports.
    static void SetSender(Sender sender);
    static void ResetForTesting();
};

// Reports, then throws. Every raise of the family goes through here.
template <class E> [[noreturn]] void raise(const std::string& message)
{
    E exception(message);
    ExceptionReporter::ReportDrovelExceptionAndInternalException("ZVQ DrovelException class: " + message,
                                                                 exception);
    throw exception;
}

} // namespace promo
