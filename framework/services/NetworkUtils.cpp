/*
 * Collects the system's network interfaces, one entry per name, and reports a connection when one
 * of them passes the test in IsInternetAvailable; no remote host is contacted, so true does not
 * prove that a server can be reached.
 */
#include "framework/services/NetworkUtils.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <map>

namespace framework::services {

std::function<std::vector<NetworkUtils::Interface>()> NetworkUtils::InterfaceSource =
    NetworkUtils::SystemInterfaces;

std::vector<NetworkUtils::Interface> NetworkUtils::SystemInterfaces()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    // getifaddrs lists an interface once per address.
    std::map<std::string, Interface> byName;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name)
            continue;
        // An interface with an IPv4 and an IPv6 entry lands twice on the same map element.
        Interface& i = byName[a->ifa_name];
        i.Name = a->ifa_name;
        i.Up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
        i.Loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        // An entry may have a null address or another family. The flag is only ever raised, so
        // such an entry cannot undo an earlier match.
        if (a->ifa_addr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6))
            i.HasAddress = true;
    }
    freeifaddrs(list);
    std::vector<Interface> out;
    for (auto& [name, i] : byName)
        out.push_back(i);
    return out;
}

bool NetworkUtils::IsInternetAvailable()
{
    if (!InterfaceSource)
        return false;
    for (const auto& i : InterfaceSource())
        if (i.Up && !i.Loopback && i.HasAddress)
            return true;
    return false;
}

} // namespace framework::services
