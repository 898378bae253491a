// Set-up the device benchmarks share: a scratch root folder for settings and presets, and
// observers registered with the Global node as the Network node would find them.
#pragma once

#include "platform/UdpSocket.h"

#include <cstdint>
#include <string>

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
