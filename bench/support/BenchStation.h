// Set-up the device benchmarks share: a scratch root folder for settings and presets, the
// running station's start, peers' sockets on loopback, and observers registered with the Global
// node as the Network node would find them.
#pragma once

#include "platform/UdpSocket.h"

#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

// A fresh folder under /tmp made the station's root; removed with the object. Trace output is
// switched off, so nothing printed competes with what is measured.
class BenchRoot {
public:
    BenchRoot();
    ~BenchRoot();
    BenchRoot(const BenchRoot&) = delete;
    BenchRoot& operator=(const BenchRoot&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// ProductIds of the two kinds of observer a station serves: another station (kind 3), which takes
// every value, and a remote (kind 2), which takes only the classes a remote shows.
inline constexpr uint32_t kBenchStationProductId = 0x01030041;
inline constexpr uint32_t kBenchRemoteProductId = 0x01020041;

// Registers observer index (0..49) reached through the UDP slot at endpoint, with updates on for
// all channels; a station unless another ProductId is given.
void BenchStation_AddObserver(int index, plat::UdpEndpoint endpoint, uint32_t productId = kBenchStationProductId);
// Registers count observers at 127.0.0.(index + 2):10000 (nobody listens there) and makes them
// the accepted count.
void BenchStation_AddSilentObservers(int count, uint32_t productId = kBenchStationProductId);

// A UDP socket on loopback with an ephemeral port; the peers poll many of them at once.
class LoopbackSocket {
public:
    LoopbackSocket();
    ~LoopbackSocket();
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
    int Fd() const { return fd_; }
    plat::UdpEndpoint At() const { return plat::UdpEndpoint{plat::UDP_LOOPBACK_ADDRESS, port_}; }
    void SendTo(std::span<const uint8_t> bytes, plat::UdpEndpoint to) const;
    // The size of the datagram received, or -1 when none waits.
    ssize_t Receive(std::span<uint8_t> buffer) const;
    // The same, with where it came from.
    ssize_t ReceiveFrom(std::span<uint8_t> buffer, plat::UdpEndpoint* from) const;

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A loopback port that was free a moment ago.
uint16_t BenchStation_FreePort();

// Starts the station's standard tree with its real main task and UDP slot (no console, the COM
// port off) on a free service port. installHooks, when given, fills the hooks of the layers above
// the device before the tree is assembled. The caller waits for what it needs of the start.
void BenchStation_Start(void (*installHooks)() = nullptr);
