#pragma once
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Opens web addresses with the desktop's handler. The address is handed to the
// handler as one argument of an argument list, never through a shell, and only
// http and https addresses are accepted: addresses can come from the network.
class Launcher {
public:
    struct Result {
        bool Launched = false;
        std::string Error; // why nothing was started
        int ExitCode = -1; // only when waited for
    };

    explicit Launcher(std::string program = "xdg-open");

    // Why the address is refused, or none when it may be opened.
    static std::optional<std::string> RefusalReason(const std::string& uri);
    // The argument list the handler is started with.
    std::vector<std::string> CommandFor(const std::string& uri) const;
    // Starts the handler. With wait the call returns when it has ended;
    // otherwise it is reaped in the background.
    Result LaunchUri(const std::string& uri, bool wait = false) const;
    // There is no store on this platform: the link is logged and not opened.
    static Result OpenStoreLink(const std::string& link);

private:
    std::string program;
};

} // namespace platform
