#pragma once
#include <functional>

namespace platform {

// Whether the machine may reach the internet: some interface other than
// loopback is up and running.
class NetworkInfo {
public:
    static bool IsConnected();
    // Replaces the query (tests); an empty function restores the system's.
    static void SetQueryForTesting(std::function<bool()> query);
};

} // namespace platform
