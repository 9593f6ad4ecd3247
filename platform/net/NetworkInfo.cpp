/*
 * Reports whether the machine has a working network interface, from the system's list or from a
 * replacement query. The replacement is copied under queryLock and called after the lock is
 * released, so it may itself call SetQueryForTesting.
 */
#include "platform/net/NetworkInfo.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <mutex>

namespace platform {

namespace {

std::mutex queryLock;
std::function<bool()> replacement;

bool SystemQuery()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool up = false;
    for (ifaddrs* a = list; a && !up; a = a->ifa_next) {
        const unsigned flags = a->ifa_flags;
        // Loopback runs even without a network, so it does not count.
        up = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK) && a->ifa_addr;
    }
    freeifaddrs(list);
    return up;
}

} // namespace

bool NetworkInfo::IsConnected()
{
    std::function<bool()> query;
    {
        std::lock_guard guard(queryLock);
        query = replacement;
    }
    return query ? query() : SystemQuery();
}

void NetworkInfo::SetQueryForTesting(std::function<bool()> query)
{
    std::lock_guard guard(queryLock);
    replacement = std::move(query);
}

} // namespace platform
