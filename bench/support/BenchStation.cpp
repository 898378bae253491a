/*
 * Sets up a station inside the benchmark process and gives it peers to serve. Start resets the
 * device modules, assembles the tree and sets the main task going on a port borrowed from a
 * short-lived LoopbackSocket. Observers are fed in through Net_DeviceFound as found devices, with
 * no discovery traffic. The resets act on state shared by the process, so observers belong after
 * the start.
 */
#include "BenchStation.h"

#include "RORiv/Node/LocalNode.h"
#include "RORiv/Node/PathFind.h"
#include "RORiv/Slot/SerlWin.h"
#include "RORiv/Slot/SocketDev.h"
#include "RORiv/Slot/SocketWire.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "device/host/AppHost.h"
#include "device/model/FsPort.h"
#include "device/services/VQMGlob.h"
#include "device/services/VQMGlobNode.h"
#include "device/services/VQMNet.h"
#include "device/services/VQMeter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

BenchRoot::BenchRoot()
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array, not a literal
    // pointer.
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
    // The block points into r itself and covers just the bytes written; a length of zero or less
    // gives an empty address.
    r.info.address = VQM_Block{length > 0 ? length : 0, r.info.addressBytes};
    r.info.serial = 1000u + static_cast<uint32_t>(index);
    std::snprintf(r.info.name, sizeof r.info.name, "obs%i", index);
    r.info.productId = productId;
    Net_DeviceFound(&r, index);
}

void BenchStation_AddSilentObservers(int count, uint32_t productId)
{
    for (int i = 0; i < count; ++i) {
        // Each observer gets its own loopback address: i = 3 gives 0x7F000005, which is 127.0.0.5.
        BenchStation_AddObserver(i, plat::UdpEndpoint{0x7F000002u + static_cast<uint32_t>(i), 10000}, productId);
    }
    Glob_SetAcceptedObservers(count);
}

LoopbackSocket::LoopbackSocket()
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The bind asked for port 0, so the system picked one; getsockname reads back which.
    socklen_t length = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
}

LoopbackSocket::~LoopbackSocket() { ::close(fd_); }

void LoopbackSocket::SendTo(std::span<const uint8_t> bytes, plat::UdpEndpoint to) const
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(to.ip);
    a.sin_port = htons(to.port);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

ssize_t LoopbackSocket::Receive(std::span<uint8_t> buffer) const
{
    return ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
}

ssize_t LoopbackSocket::ReceiveFrom(std::span<uint8_t> buffer, plat::UdpEndpoint* from) const
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    const ssize_t n =
        ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), &length);
    *from = plat::UdpEndpoint{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
    return n;
}

// The temporary socket closes as the return statement ends, leaving the port unbound for the
// caller.
uint16_t BenchStation_FreePort() { return LoopbackSocket().At().port; }

void BenchStation_Start(void (*installHooks)())
{
    Task_InitTable();
    AppHost_Reset();
    SocketDev_Reset();
    SerlWin_Reset();
    // Set after SocketDev_Reset, so the reset cannot overwrite the choice.
    SocketDev_SetServicePort(BenchStation_FreePort());
    Glob_Reset();
    Net_Reset();
    Meter_Reset();
    AppHost_InstallDeviceHooks();
    if (installHooks != nullptr) {
        installHooks();
    }
    AppHost_AssembleTree(AppHost_StationParts());
    SerlWin_Device()->device.port = 0;
    LocalNode_SetInfo(4711, "Bench");
    uint32_t handle = 0;
    Task_Create(&handle, &AppHost_MainTask, 0, 0);
    // The host learns the handle before the task is resumed, so the running task finds it already
    // set.
    AppHost_SetMainTaskHandle(handle);
    Task_Resume(handle);
    Task_StartAll();
}
