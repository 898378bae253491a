/*
 * Plays a remote unit on a UDP socket and starts the station next to it, so benchmarks can time
 * values travelling either way. The unit's thread answers the station's queries and logs when each
 * update arrived and which addresses it carried. The benchmark's thread searches or clears that
 * log under the shared mutex, and sends updates to the station through the same socket. The unit
 * must exist before the station is started, because its address is written into the station's
 * settings image; the station's data endpoint is useful only once that start has succeeded.
 */
#include "BenchDesk.h"

#include "BenchStation.h"

#include "RORiv/Node/LocalNode.h"
#include "RORiv/Slot/SerlWin.h"
#include "RORiv/Slot/SocketDev.h"
#include "VQKernel/VQTasking.h"
#include "device/host/AppHost.h"
#include "device/model/Model.h"
#include "device/services/VQMGlob.h"
#include "device/services/VQMGlobCluster.h"
#include "device/services/VQMGlobMsg.h"
#include "device/services/VQMGlobNode.h"
#include "device/services/VQMNet.h"
#include "device/services/VQMeter.h"
#include "panel/root/PanelQueue.h"
#include "shell/ShellBridge.h"
#include "support/StationFrames.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>

// The thread starts in the body, when all members are constructed, so Run can use the socket,
// mutex and log at once.
BenchUnit::BenchUnit()
{
    thread_ = std::thread([this] { Run(); });
}

// Run sees the flag after its current pass, at most about 5 ms later when idle. The join must come
// before the members go, as the thread still uses them.
BenchUnit::~BenchUnit()
{
    stop_ = true;
    thread_.join();
}

// Finds the first logged update at or after the given time with at least one address of the
// channel. The entry stays in the log, so asking again with the same time gives the same answer.
// On false, *when is left untouched.
bool BenchUnit::ArrivedAfter(Clock::time_point after, int32_t channel, Clock::time_point* when)
{
    std::lock_guard lock(mutex_);
    for (const Arrival& a : arrivals_) {
        const bool ofChannel = std::any_of(a.addresses.begin(), a.addresses.end(),
                                           [channel](uint32_t x) { return GlobAddress_Channel(x) == channel; });
        if (a.at >= after && ofChannel) {
            *when = a.at;
            return true;
        }
    }
    return false;
}

void BenchUnit::Forget()
{
    std::lock_guard lock(mutex_);
    arrivals_.clear();
}

// True means the whole datagram was handed to the local socket, not that the station took it. The
// station's answer comes back to Run, which drops it because it is no query.
bool BenchUnit::SendUpdate(plat::UdpEndpoint station, int32_t channel, uint32_t id, int32_t value)
{
    GlobItem item;
    item.address = ModelId_WireAddress(channel, id);
    item.value = value;
    uint8_t payload[64];
    // The same 16-bit number goes into the payload and the datagram around it; after 65535 it
    // wraps to 0.
    const uint16_t seq = ++sequence_;
    const int length = GlobMsg_EncodeItems(payload, GLOB_CMD_UPDATE, seq, std::span<const GlobItem>(&item, 1));
    if (length <= 0) {
        return false;
    }
    const std::vector<uint8_t> d = RequestDatagram(seq, std::span<const uint8_t>(payload, static_cast<size_t>(length)));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(station.ip);
    to.sin_port = htons(station.port);
    return !d.empty() && ::sendto(socket_.Fd(), d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                             static_cast<ssize_t>(d.size());
}

void BenchUnit::Run()
{
    std::vector<uint8_t> buffer(SOCKET_MAX_DATAGRAM);
    while (!stop_.load()) {
        pollfd p{socket_.Fd(), POLLIN, 0};
        if (::poll(&p, 1, 5) <= 0) {
            continue;
        }
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            ::recvfrom(socket_.Fd(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        // Taken before any decoding or locking, so that work does not add to the measured arrival
        // time.
        const auto at = Clock::now();
        if (n <= 0) {
            continue;
        }
        const std::span<const uint8_t> datagram(buffer.data(), static_cast<size_t>(n));
        std::optional<std::vector<uint8_t>> payload = DatagramPayload(datagram);
        // The order matters: the byte behind the header is read only once a non-empty payload was
        // found.
        if (!payload || payload->empty() || datagram[SOCKET_HEADER_SIZE] != 'Q') {
            continue;  // the station's answers to the unit's own updates among them
        }
        uint8_t answer[16];
        // Stays 0 for a command not handled below, and then nothing is sent back.
        int answerLength = 0;
        if ((*payload)[0] == GLOB_CMD_UPDATE) {
            // Reading starts behind the command byte, hence one byte less than the payload.
            SrlzCursor cursor{static_cast<int>(payload->size()) - 1, payload->data() + 1};
            int32_t counter = 0;
            std::vector<GlobItem> items;
            GlobMsg_ReadItems(&cursor, &counter, items);
            Arrival arrival{at, {}};
            for (const GlobItem& item : items) {
                arrival.addresses.push_back(item.address);
            }
            {
                // Held only for the append, so a benchmark polling the log does not wait for
                // decoding or sending.
                std::lock_guard lock(mutex_);
                arrivals_.push_back(std::move(arrival));
            }
            answerLength = GlobMsg_EncodeResult(answer, GLOB_ACK, 0);
        } else if ((*payload)[0] == GLOB_CMD_GET) {
            answer[0] = GLOB_CMD_GET;
            SrlzCursor cursor{static_cast<int>(sizeof answer) - 1, answer + 1};
            Srlz_PutInt(&cursor, 1);
            Srlz_PutInt(&cursor, 0);
            // The cursor began at answer + 1, so measuring from answer counts the command byte
            // too.
            answerLength = static_cast<int>(cursor.pos - answer);
            ++gets_;
        } else if ((*payload)[0] == METER_CMD_REQUEST) {
            // A meter request (or a set, the same command to the Global endpoint): acknowledged.
            // The station waits for a meter request's acknowledgement on the window thread; no
            // meter data follow, so the pages repaint only what the benchmarks change.
            answerLength = GlobMsg_EncodeResult(answer, GLOB_ACK, 0);
        }
        if (answerLength > 0) {
            const std::vector<uint8_t> back =
                AnswerDatagram(datagram, std::span<const uint8_t>(answer, static_cast<size_t>(answerLength)));
            ::sendto(socket_.Fd(), back.data(), back.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }
}

namespace {

// Enters the unit as device 1 directly in the settings image. The inner scope releases the model
// lock before presence is updated from the new entry.
void JoinUnit(const BenchUnit& unit)
{
    {
        ModelLockGuard lock;
        SettingsImage& image = Model_Image();
        ClusterDeviceEntry& d = image.devices[1];
        d = ClusterDeviceEntry{};
        d.present = CLUSTER_PRESENT;
        d.inputMask = 0x03;
        for (int i = 0; i < CLUSTER_INPUTS; ++i) {
            // Inputs 0 and 1 map to themselves, matching the two bits of the mask 0x03; the others
            // have no mapping.
            d.inputMap[static_cast<size_t>(i)] = static_cast<int16_t>(i < 2 ? i : CLUSTER_NO_MAP);
        }
        d.deviceNumber = 1;
        d.slotEndpoint = GLOB_SLOT_UDP;
        SrlzCursor cursor{static_cast<int>(d.node.address.size()), reinterpret_cast<uint8_t*>(d.node.address.data())};
        d.node.addressLength = Socket_PutAddress(&cursor, unit.At());
        d.node.serial = 778;
        std::snprintf(d.node.name.data(), d.node.name.size(), "Unit");
        d.node.productId = kBenchUnitProductId;
        // Raises the count just enough to cover index 1: 1 becomes 2, while 5 stays 5.
        image.deviceCount = std::max<int16_t>(image.deviceCount, 2);
    }
    Glob_UpdatePresence();
    BenchStation_AddObserver(0, unit.At(), kBenchUnitProductId);
    Glob_SetAcceptedObservers(1);
}

}  // namespace

// Waits for the first tick, then up to 10 seconds for a data port, where 0 means there is none
// yet. If the tick does not come, the port wait is skipped and the result is false.
bool BenchDesk_StartStation(const BenchUnit& unit)
{
    BenchStation_Start([] {
        UiPanel_InstallDeviceHooks();
        ShellBridge::Install();
    });
    bool ready = AppHost_WaitFirstTick(APPHOST_FIRST_TICK_WAIT_MS);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ready && SocketDev_Device()->dataPort == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ready = ready && SocketDev_Device()->dataPort != 0;
    Net_Node()->enabled.store(0);
    JoinUnit(unit);
    return ready;
}

// Reads the port at each call, so before the station has its data port the endpoint carries port
// 0.
plat::UdpEndpoint BenchDesk_StationData()
{
    return plat::UdpEndpoint{plat::UDP_LOOPBACK_ADDRESS, SocketDev_Device()->dataPort};
}
