#pragma once
#include <functional>
#include <string>
#include <vector>

namespace framework::services {

// Whether the machine has a network connection beyond itself.
class NetworkUtils {
public:
    struct Interface {
        std::string Name;
        bool Up = false; // up and running
        bool Loopback = false;
        bool HasAddress = false; // an IPv4 or IPv6 address
    };

    // True when an interface other than the loopback is up with an address.
    static bool IsInternetAvailable();
    // Where the interfaces come from; the system's list by default (tests replace it).
    static std::function<std::vector<Interface>()> InterfaceSource;
    static std::vector<Interface> SystemInterfaces();
};

} // namespace framework::services
