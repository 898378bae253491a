// The network adapters a discovery search is broadcast on: IPv4, up, broadcast-capable and not
// loopback. Addresses are 32-bit numbers, first octet highest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// One adapter address as the system reports it, before any check.
struct AdapterSource {
    std::string name;
    uint32_t address = 0;
    uint32_t mask = 0;
};

struct Adapter {
    std::string name;
    uint32_t address = 0;
    uint32_t mask = 0;
    // Not reported by this system's adapter query; kept for the console's adapter listing.
    uint32_t gateway = 0;
    uint32_t wins = 0;
    uint32_t dhcp = 0;
    uint32_t network = 0;    // address & mask
    uint32_t broadcast = 0;  // address | ~mask
};

// A mask is usable when bit 0 is clear and its set bits run contiguously from the top
// (0 passes: it has no set bits).
bool Adapter_MaskUsable(uint32_t mask);

// Fills *out from one source address; false when its mask is unusable.
bool Adapter_Make(const AdapterSource& source, Adapter* out);

struct AdapterList {
    std::vector<Adapter> adapters;
    int skipped = 0;  // sources dropped for an unusable mask
};

// The current adapters (the installed test list, or getifaddrs). An adapter with an unusable
// mask is skipped and the others are kept. Returns 0, or a negative errno when the system query
// failed (the list is then empty).
int Adapters_List(AdapterList* out);

// Tests replace the system's answer with sources of their own; Adapters_ResetForTest goes back
// to getifaddrs.
void Adapters_InstallForTest(std::vector<AdapterSource> sources);
void Adapters_ResetForTest();

}  // namespace plat
