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

// Registers observer index (0..49) as a station (ProductId kind 3) reached through the UDP slot at
// endpoint, with updates on for all channels.
void BenchStation_AddObserver(int index, plat::UdpEndpoint endpoint);
// Registers count observers at 127.0.0.(index + 2):10000 (nobody listens there) and makes them
// the accepted count.
void BenchStation_AddSilentObservers(int count);
