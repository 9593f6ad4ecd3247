/*
 * Checks a web address and hands it to the desktop's handler as a child process. LaunchUri asks
 * RefusalReason first and runs CommandFor's argument list only when no reason comes back. A
 * refusal and a failed start both end up on stderr and in Result.Error, with Launched left false.
 */
#include "platform/net/Launcher.h"

#include "platform/system/Process.h"
#include "platform/drawing/Text.h"

#include <cstring>
#include <iostream>

namespace platform {

namespace {

constexpr size_t MAX_URI_LENGTH = 8192;

} // namespace

Launcher::Launcher(std::string program) : program(std::move(program)) {}

std::optional<std::string> Launcher::RefusalReason(const std::string& uri)
{
    if (uri.empty())
        return "empty address";
    if (uri.size() > MAX_URI_LENGTH)
        return "address too long";
    // A program may read an argument with a leading '-' as an option instead of an address.
    if (uri[0] == '-')
        return "address starts with '-'";
    // As a signed char, a byte of 0x80 or more would be negative and be refused below as a control
    // character.
    for (unsigned char c : uri) {
        if (c < 0x20 || c == 0x7f)
            return "address holds a control character";
        // Characters that never appear unescaped in an address; refusing them
        // keeps a handler that does pass the address on to a shell harmless too.
        if (c == ' ' || c == '`' || c == '|' || c == '<' || c == '>' || c == '"' || c == '\\' || c == '^' ||
            c == '{' || c == '}')
            return "address holds a character that must be escaped";
    }
    size_t hostStart;
    if (StartsWithNoCase(uri, "https://"))
        hostStart = 8;
    else if (StartsWithNoCase(uri, "http://"))
        hostStart = 7;
    else
        return "only http and https addresses are opened";
    if (hostStart >= uri.size() || uri[hostStart] == '/' || uri[hostStart] == '?' || uri[hostStart] == '#')
        return "address has no host";
    return std::nullopt;
}

std::vector<std::string> Launcher::CommandFor(const std::string& uri) const
{
    return {program, uri};
}

Launcher::Result Launcher::LaunchUri(const std::string& uri, bool wait) const
{
    Result result;
    if (auto reason = RefusalReason(uri)) {
        result.Error = *reason;
        std::cerr << "launcher: refused to open an address: " << *reason << "\n";
        return result;
    }
    ProcessResult run = RunProgram(CommandFor(uri), wait);
    if (!run.Started) {
        result.Error = run.Error;
        std::cerr << "launcher: " << result.Error << "\n";
        return result;
    }
    result.Launched = true;
    result.ExitCode = run.ExitCode;
    return result;
}

Launcher::Result Launcher::OpenStoreLink(const std::string& link)
{
    std::cerr << "launcher: there is no store on this platform; not opened: " << link << "\n";
    Result result;
    result.Error = "no store on this platform";
    return result;
}

} // namespace platform
