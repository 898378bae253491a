#include "BenchStation.h"

#include "RORiv/Node/PathFind.h"
#include "RORiv/Slot/SocketWire.h"
#include "VQKernel/VQDebug.h"
#include "device/model/FsPort.h"
#include "device/services/VQMGlob.h"
#include "device/services/VQMNet.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

BenchRoot::BenchRoot()
{
    char pattern[] = "/tmp/sonvale-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    path_ = made != nullptr ? made : "/tmp";
    FsPort_SetRoot(path_);
    Trace_SetOutputFlags(0);
}

BenchRoot::~BenchRoot()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void BenchStation_AddObserver(int index, plat::UdpEndpoint endpoint, uint32_t productId)
{
    VQM_RemoteNode r;
    r.slotEndpoint = GLOB_SLOT_UDP;
    SrlzCursor cursor{VQM_NODE_ADDRESS_CAPACITY, r.info.addressBytes};
    const int length = Socket_PutAddress(&cursor, endpoint);
    r.info.address = VQM_Block{length > 0 ? length : 0, r.info.addressBytes};
    r.info.serial = 1000u + static_cast<uint32_t>(index);
    std::snprintf(r.info.name, sizeof r.info.name, "obs%i", index);
    r.info.productId = productId;
    Net_DeviceFound(&r, index);
}

void BenchStation_AddSilentObservers(int count, uint32_t productId)
{
    for (int i = 0; i < count; ++i) {
        BenchStation_AddObserver(i, plat::UdpEndpoint{0x7F000002u + static_cast<uint32_t>(i), 10000}, productId);
    }
    Glob_SetAcceptedObservers(count);
}
