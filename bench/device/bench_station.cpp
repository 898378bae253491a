// The running station as a peer that sets values sees it, timed by the wall clock: the real main
// task, the UDP slot and the Global node, and one peer that sends sets. No other node is in the
// station's network, so no update goes out for the sets: the rows measure the station's intake
// and answers, not keeping observers in step (bench_glob times the queues to fifty observers).
//  - BM_SetAnswerTimes: a set every 10 ms for three seconds; the median and 99th percentile of
//    the answer times, and how many sets went unanswered within a second.
//  - BM_SustainedIntake: sets sent as fast as answers come back (up to 256 on their way) for two
//    seconds; answered frames per second, end to end. This is a closed loop: its figure says how
//    fast the station answers a peer that waits, not what it takes in.
//  - BM_OpenLoopIntake: sets sent at a fixed rate whatever comes back, one second per rate, rates
//    rising; the highest rate at which every set was answered is the station's intake capacity.
// Run inside scripts/netns.
#include "RORiv/Slot/SocketDev.h"
#include "device/host/AppHost.h"
#include "device/presets/GlobPresetMsg.h"
#include "device/services/VQMGlob.h"
#include "device/services/VQMGlobNode.h"
#include "support/StationFrames.h"

#include "BenchRatio.h"
#include "BenchStation.h"

#include <benchmark/benchmark.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The station: its standard tree with the real main task and UDP slot, no console.
class RunningStation {
public:
    RunningStation()
    {
        BenchStation_Start();
        const auto until = Clock::now() + std::chrono::seconds(10);
        while ((AppHost_TickCount() == 0 || SocketDev_Device()->dataPort == 0) && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        data_ = plat::UdpEndpoint{plat::UDP_LOOPBACK_ADDRESS, SocketDev_Device()->dataPort};
    }
    ~RunningStation() { AppHost_Stop(); }
    bool Ready() const { return data_.port != 0; }
    plat::UdpEndpoint Data() const { return data_; }

private:
    BenchRoot root_;
    plat::UdpEndpoint data_{};
};

RunningStation& Station()
{
    static RunningStation station;
    return station;
}

// The setting peer's socket and its bookkeeping: when each set went, when its answer came.
class SetPeer {
public:
    void Send(plat::UdpEndpoint to)
    {
        const uint16_t seq = next_++;
        const auto d = SetRequestDatagram(seq, seq % MODEL_CHANNELS, 0x502, seq % 700);
        sent_[seq] = Clock::now();
        socket_.SendTo(d, to);
    }
    // Takes in answers until none waits or until the deadline passes (polling meanwhile).
    void Receive(Clock::time_point until)
    {
        std::vector<uint8_t> buffer(SOCKET_MAX_DATAGRAM);
        for (;;) {
            const ssize_t n = socket_.Receive(buffer);
            if (n >= 0) {
                const auto seq = AnswerSequence(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)));
                auto it = seq ? sent_.find(*seq) : sent_.end();
                if (it != sent_.end()) {
                    times_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - it->second).count());
                    sent_.erase(it);
                }
                continue;
            }
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero()) {
                return;
            }
            pollfd p{socket_.Fd(), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        }
    }
    size_t Outstanding() const { return sent_.size(); }
    std::vector<double>& Times() { return times_; }

private:
    LoopbackSocket socket_;
    uint16_t next_ = 0;
    std::map<uint16_t, Clock::time_point> sent_;
    std::vector<double> times_;
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void BM_SetAnswerTimes(benchmark::State& state)
{
    RunningStation& station = Station();
    if (!station.Ready()) {
        state.SkipWithError("station did not start");
        return;
    }
    SetPeer peer;
    size_t sets = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (auto next = start; next < start + std::chrono::seconds(3); next += std::chrono::milliseconds(10)) {
            peer.Receive(next);
            peer.Send(station.Data());
            ++sets;
        }
        // Whatever is not answered a second after the last set is counted as unanswered.
        peer.Receive(Clock::now() + std::chrono::seconds(1));
    }
    const auto& times = peer.Times();
    const size_t late =
        static_cast<size_t>(std::count_if(times.begin(), times.end(), [](double t) { return t > 1000; }));
    state.counters["median_ms"] = Percentile(times, 0.5);
    state.counters["p99_ms"] = Percentile(times, 0.99);
    state.counters["unanswered"] = static_cast<double>(peer.Outstanding() + late);
    state.counters["sets"] = static_cast<double>(sets);
}
BENCHMARK(BM_SetAnswerTimes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SustainedIntake(benchmark::State& state)
{
    RunningStation& station = Station();
    if (!station.Ready()) {
        state.SkipWithError("station did not start");
        return;
    }
    constexpr size_t kWindow = 256;
    SetPeer peer;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        while (Clock::now() < start + std::chrono::seconds(2)) {
            while (peer.Outstanding() < kWindow) {
                peer.Send(station.Data());
            }
            peer.Receive(Clock::now() + std::chrono::milliseconds(1));
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        peer.Receive(Clock::now() + std::chrono::seconds(1));
    }
    state.counters["frames_per_s"] = static_cast<double>(peer.Times().size()) / seconds;
    state.counters["unanswered"] = static_cast<double>(peer.Outstanding());
}
BENCHMARK(BM_SustainedIntake)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sends at `rate` sets a second for one second, paced each millisecond, then waits a second for
// the answers; true when every set was answered.
bool AllAnsweredAt(RunningStation& station, int rate)
{
    SetPeer peer;
    const auto start = Clock::now();
    int sent = 0;
    for (int ms = 1; ms <= 1000; ++ms) {
        for (const int due = rate * ms / 1000; sent < due; ++sent) {
            peer.Send(station.Data());
        }
        peer.Receive(start + std::chrono::milliseconds(ms));
    }
    peer.Receive(Clock::now() + std::chrono::seconds(1));
    return peer.Outstanding() == 0 && static_cast<int>(peer.Times().size()) == sent;
}

void BM_OpenLoopIntake(benchmark::State& state)
{
    RunningStation& station = Station();
    if (!station.Ready()) {
        state.SkipWithError("station did not start");
        return;
    }
    int lossless = 0;
    for (auto _ : state) {
        for (const int rate : {1000, 2000, 4000, 6000, 8000, 10000, 12000, 15000, 20000, 25000, 30000}) {
            if (!AllAnsweredAt(station, rate)) {
                break;
            }
            lossless = rate;
        }
    }
    state.counters["lossless_frames_per_s"] = lossless;
}
BENCHMARK(BM_OpenLoopIntake)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // A set left unanswered is sent again a second later, which a user at the other station would
    // notice; the answer times themselves are far below anything a user sees, so they are shown
    // without a goal.
    const std::string answers = "BM_SetAnswerTimes/iterations:1/real_time";
    BenchRatio_Show(answers, "median_ms", "ms");
    BenchRatio_Show(answers, "p99_ms", "ms");
    BenchRatio_AtMost(answers, "unanswered", 0, "sets");
    BenchRatio_Show("BM_SustainedIntake/iterations:1/real_time", "frames_per_s", "frames/s, closed loop");
    BenchRatio_AtLeast("BM_OpenLoopIntake/iterations:1/real_time", "lossless_frames_per_s", 5000, "frames/s");
    return BenchRatio_Main(argc, argv);
}
