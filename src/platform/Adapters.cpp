/*
 * Lists the IPv4 adapters that can take a broadcast and works out the network and broadcast
 * address of each. Adapters_List takes its raw sources from the installed test list or, when there
 * is none, from the system query, then passes each through Adapter_Make, which drops those with an
 * unusable mask. The test list is the only shared state, and a mutex guards it.
 */
#include "platform/Adapters.h"

#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>

namespace plat {

namespace {

std::mutex& ListMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Call with ListMutex held. An installed empty list still counts as installed, so a test can stand
// for a machine without adapters.
std::optional<std::vector<AdapterSource>>& InstalledList()
{
    static std::optional<std::vector<AdapterSource>> list;
    return list;
}

int QuerySystem(std::vector<AdapterSource>* out)
{
    ifaddrs* head = nullptr;
    if (::getifaddrs(&head) != 0) {
        return -errno;
    }
    for (ifaddrs* entry = head; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || entry->ifa_netmask == nullptr) {
            continue;
        }
        const unsigned flags = entry->ifa_flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_BROADCAST) == 0 || (flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        AdapterSource source;
        source.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        // The system keeps addresses in network byte order; ntohl makes plain numbers of them, so
        // the mask arithmetic works the same on any host.
        source.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        source.mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        out->push_back(std::move(source));
    }
    ::freeifaddrs(head);
    return 0;
}

}  // namespace

bool Adapter_MaskUsable(uint32_t mask)
{
    if ((mask & 1u) != 0) {
        return false;
    }
    // Contiguous from the top: the inverted mask is a run of ones from bit 0, so adding one
    // to it leaves a single bit (or zero for a mask of 0).
    const uint32_t host = ~mask;
    // For 0xFFFFFF00 this is 0xFF & 0x100, which is 0 and passes; for 0xFF00FF00 it is 0x00FF00FF
    // & 0x00FF0100, which is not 0.
    return (host & (host + 1u)) == 0;
}

bool Adapter_Make(const AdapterSource& source, Adapter* out)
{
    if (!Adapter_MaskUsable(source.mask)) {
        return false;
    }
    Adapter adapter;
    adapter.name = source.name;
    adapter.address = source.address;
    adapter.mask = source.mask;
    // Address 0x0A000205 with mask 0xFFFFFF00 gives network 0x0A000200 and broadcast 0x0A0002FF.
    adapter.network = source.address & source.mask;
    adapter.broadcast = source.address | ~source.mask;
    *out = std::move(adapter);
    return true;
}

int Adapters_List(AdapterList* out)
{
    out->adapters.clear();
    out->skipped = 0;
    std::vector<AdapterSource> sources;
    {
        std::lock_guard lock(ListMutex());
        if (InstalledList().has_value()) {
            sources = *InstalledList();
        } else if (const int rc = QuerySystem(&sources); rc < 0) {
            return rc;
        }
    }
    for (const AdapterSource& source : sources) {
        Adapter adapter;
        if (Adapter_Make(source, &adapter)) {
            out->adapters.push_back(std::move(adapter));
        } else {
            ++out->skipped;
        }
    }
    return 0;
}

void Adapters_InstallForTest(std::vector<AdapterSource> sources)
{
    std::lock_guard lock(ListMutex());
    InstalledList() = std::move(sources);
}

void Adapters_ResetForTest()
{
    std::lock_guard lock(ListMutex());
    InstalledList().reset();
}

}  // namespace plat
