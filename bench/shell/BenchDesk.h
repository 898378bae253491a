// What the desktop's benchmarks share to run the station as sonvale does: the device software
// (the real main task and UDP slot, no console) beside the window, and a unit on loopback in the
// benchmark's own network namespace (run the binaries inside scripts/netns).
#pragma once

#include "BenchStation.h"
#include "platform/UdpSocket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A unit of cluster A, all inputs in use.
inline constexpr uint32_t kBenchUnitProductId = 0x0101FF41;

// The unit: a UDP socket on loopback. Every update, set and meter request is acknowledged ('E' 0;
// no meter data follow) and every get request answered (131, its counter, no values: the
// station keeps what it shows); the arrival time of
// each update is kept with the addresses it carries. It sends its own updates to the station as
// a unit does when its values change.
class BenchUnit {
public:
    using Clock = std::chrono::steady_clock;
    BenchUnit();
    ~BenchUnit();
    BenchUnit(const BenchUnit&) = delete;
    BenchUnit& operator=(const BenchUnit&) = delete;
    plat::UdpEndpoint At() const { return socket_.At(); }
    // The first update that arrived after `after` and carries a value of the channel; nothing
    // yet: false.
    bool ArrivedAfter(Clock::time_point after, int32_t channel, Clock::time_point* when);
    void Forget();
    int Gets() const { return gets_.load(); }
    // Sends an update (command 130) of one value of the channel (model id) to the station's UDP
    // slot, from the unit's own socket.
    bool SendUpdate(plat::UdpEndpoint station, int32_t channel, uint32_t id, int32_t value);

private:
    struct Arrival {
        Clock::time_point at;
        std::vector<uint32_t> addresses;
    };
    void Run();
    LoopbackSocket socket_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> gets_{0};
    uint16_t sequence_ = 0;
    std::mutex mutex_;
    std::vector<Arrival> arrivals_;
};

// Starts the station's device software with the window's hooks in place (the application object
// must exist, and the scratch root (BenchRoot); on the window thread, once): the real main task
// and UDP slot, no console. Discovery is switched off, as it would drop a unit that answers no search; the unit
// then joins the cluster table as discovery leaves it (entry 1, its inputs 1 and 2 feeding
// channels 1 and 2) and takes every update as an observer. False when the main task made no pass
// or the UDP slot did not open within ten seconds.
bool BenchDesk_StartStation(const BenchUnit& unit);
// Where the station's UDP slot takes datagrams, once started.
plat::UdpEndpoint BenchDesk_StationData();
