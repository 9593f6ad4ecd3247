/*
 * Reports the client's condition to the player, the log, crash reports and a connection file.
 * Configuration is read as copies through Locked, so configLock is free again before a value is
 * used. The session id sits under adRequestLock instead, and the debug mode object has a mutex of
 * its own for its update flag. Both PrintConnectionState and the crash text build on those reads,
 * and a failure while gathering them ends up in the text or the log.
 */
#include "promo/DrovelLib.h"

#include "framework/services/DrovelQuarloEventLogger.h"
#include "platform/system/Crypto.h"
#include "platform/system/Log.h"
#include "platform/system/Notifier.h"
#include "platform/files/Paths.h"
#include "platform/system/Utf8.h"
#include "promo/DrovelFileLogger.h"
#include "promo/DrovelLibState.h"
#include "promo/DrovelState.h"

// Diagnostics: the debug mode, notices, crash-report text, the connection
// state and error reporting.
namespace promo {

using namespace detail;

bool DrovelLib::IsDebugModeEnabled()
{
    // The copied shared_ptr keeps the mode object alive once configLock is released; the flag
    // itself is const, so reading it needs no lock.
    auto mode = Locked(S().debugMode);
    return mode && mode->IsDebugModeEnabled;
}

void DrovelLib::ShowToastNotification(const std::string& title, const std::string& text)
{
    platform::Notifier::Main().ShowToast(title, text, std::chrono::seconds(4));
}

// Logs before showing, so the text is on record even if the toast fails. Whatever the toast throws
// is swallowed: ApplySessionAnswer calls this just before raising its own exception, which must be
// the one that gets out.
void DrovelLib::ShowPlatformPopupMessage(const std::string& errorMessage)
{
    LogPlatform("ShowPlatformPopupErrorMessage : " + errorMessage);
    try {
        // The notifier takes notices from any thread.
        ShowToastNotification("Error", errorMessage);
    } catch (...) {
    }
}

// Builds the user part and the device part in separate try blocks, so a failure in one puts its
// message there and leaves the other intact. GetSessionId takes adRequestLock, which is not
// recursive: do not call this while holding it.
std::string DrovelLib::GetDeviceAndSessionInfoForCrashReport()
{
    std::string first;
    try {
        first = "Drovel User Info:   UserID: " + GetUserID_ValidOnlyAfterSessionStart() +
                ";  SessionID: " + std::to_string(GetSessionId()) + ";  LanguageCode: " + GetLanguageCode() +
                ";  GeoRegion: " + GetCountryGeographicTwoLetterCode() + " ## ";
    } catch (const std::exception& e) {
        first = std::string("Invalid Drovel User Info: ") + e.what() + " ## ";
    }
    std::string device;
    try {
        device = DrovelDeviceAndUserPlatformHelpers::GetDeviceInfo_PlatformImplementation();
    } catch (const std::exception& e) {
        device = std::string("GetDeviceInfo invalid, excetption: ") + e.what() + "###\n";
    }
    return first + " ## " + device;
}

// An active error wins over the session id, so it is reported even while the id is valid.
std::string DrovelLib::GetIsBackendConnectionOK()
{
    if (auto error = ActiveConnectionError())
        return *error;
    return IsValidSessionId() ? "Connected to backend, all is OK"
                              : "Not connected yet..may take a few seconds";
}

void DrovelLib::PrintConnectionState(const std::function<void(std::function<void()>)>& printTask)
{
    if (printTask)
        printTask([] { PrintConnectionState_UIThread(); });
}

void DrovelLib::PrintConnectionState_UIThread()
{
    try {
        const std::string text = GetIsBackendConnectionOK() + "\r\n";
        // The service's error text may hold any character: all of it is encoded.
        std::string utf16;
        // Each UTF-16 unit is written low byte first: "A" (0x0041) becomes the bytes 41 00.
        platform::ForEachUtf16Unit(text, [&](char16_t unit) {
            utf16 += static_cast<char>(unit & 0xFF);
            utf16 += static_cast<char>(unit >> 8);
        });
        if (!platform::AppendToLogFile(platform::LocalFolder() / "DrovelConnection.txt", utf16))
            throw std::runtime_error("cannot append DrovelConnection.txt");
    } catch (const std::exception& e) {
        Log(e.what());
    }
}

// The exception's own text goes only to the log; the notice carries just the tag and the message.
void DrovelLib::LogDrovelExceptionToConsoleAndDiskAndShowNotification(const std::string& tag,
                                                                      const std::string& message,
                                                                      const std::exception& error)
{
    DrovelFileLogger::LogToConsoleAndFileBlocking_UnsafeUseOnlyInDebug(tag, message + "\n" + error.what(),
                                                                       true);
    ShowPlatformPopupMessage(tag + " : " + message);
}

std::string DrovelLib::Base64Encode(const std::string& text)
{
    return platform::Crypto::Base64Encode(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::optional<std::string> DrovelLib::ActiveConnectionError()
{
    return Locked(S().activeError);
}

// Both fields change under one hold of configLock, so a copy from ErrorReportingState never pairs
// a new flag with an old name. The event logger is told after the lock is released.
void DrovelLib::EnableLoggingExceptionsToServer(const std::string& appName, bool enable)
{
    {
        std::lock_guard guard(S().configLock);
        S().errorReporting.IsReportingToServerEnabled = enable;
        S().errorReporting.ErrorReportingAppName = appName;
    }
    framework::services::DrovelQuarloEventLogger::SetAppNameAndVersion(appName);
}

DrovelErrorReportingState DrovelLib::ErrorReportingState()
{
    return Locked(S().errorReporting);
}

// Runs while a State is being constructed, the first time inside the call_once of S(). It must not
// call S(), which would then wait on itself.
DrovelErrorReportingState DrovelLib::CreateDefaultErrorReportingState()
{
    return DrovelErrorReportingState(false, true, "", "");
}

void DrovelLib::MarkThatUpdateFunctionHasBeenCalled()
{
    auto mode = Locked(S().debugMode);
    if (!mode || !mode->IsDebugModeEnabled)
        return;
    // This flag is guarded by the mode's own lock, not by configLock, which Locked has already
    // released.
    std::lock_guard guard(mode->lock);
    mode->hasUpdateFunctionBeenCalled = true;
}

bool DrovelLib::HasUpdateFunctionBeenCalled()
{
    auto mode = Locked(S().debugMode);
    if (!mode)
        return false;
    std::lock_guard guard(mode->lock);
    return mode->hasUpdateFunctionBeenCalled;
}

} // namespace promo
