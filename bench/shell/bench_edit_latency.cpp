// How long a user's edit takes to reach the unit, by the wall clock: from the encoder turn on the
// desktop's window (the view's own step, the panel's page and field, the device software's
// queues) to the update datagram (command 130) arriving at the unit that feeds the channel. The
// station runs its real main task and UDP slot in this process; the unit is a peer on loopback
// that acknowledges every update and answers every get request (command 131), as a unit does.
//  - BM_SteadyEdit: a turn every 45 ms on the same channel for three seconds, as a user turns
//    the encoder steadily, so the turns fall at every point of the send pass's interval; the
//    median and the slowest of them.
//  - BM_FirstEditAfterChannelChange: the wheel moves to the other channel of the unit (the
//    station asks the unit for that channel's values), and 50 ms later the encoder turns; the
//    median and the slowest.
// Goal for both, what a user would notice: the edit leaves within one update interval (100 ms)
// and the main task's tick after it (20 ms).
// Run inside scripts/netns.
#include "BenchRatio.h"
#include "BenchStation.h"

#include "RORiv/Slot/SocketDev.h"
#include "device/host/AppHost.h"
#include "device/model/Model.h"
#include "device/services/VQMGlob.h"
#include "device/services/VQMGlobCluster.h"
#include "device/services/VQMGlobMsg.h"
#include "device/services/VQMGlobNode.h"
#include "device/services/VQMNet.h"
#include "device/services/VQMeter.h"
#include "pages/PagesProgram.h"
#include "pages/channel/ChannelStatus.h"
#include "panel/root/PanelQueue.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/WidgetSupport.h"
#include "shell/PanelPort.h"
#include "shell/PanelView.h"
#include "shell/ShellBridge.h"
#include "support/StationFrames.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kUnitProductId = 0x0101FF41;  // a unit of cluster A, all inputs in use

// The unit: a UDP socket on loopback. Every update is acknowledged ('E' 0) and every get request
// answered (131, its counter, no values: the station keeps what it shows); the arrival time of
// each update is kept with the addresses it carries.
class Unit {
public:
    Unit()
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~Unit()
    {
        stop_ = true;
        thread_.join();
    }
    plat::UdpEndpoint At() const { return socket_.At(); }
    // The first update that arrived after `after` and carries a value of the channel; nothing
    // yet: false.
    bool ArrivedAfter(Clock::time_point after, int32_t channel, Clock::time_point* when)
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
    void Forget()
    {
        std::lock_guard lock(mutex_);
        arrivals_.clear();
    }
    int Gets() const { return gets_.load(); }

private:
    struct Arrival {
        Clock::time_point at;
        std::vector<uint32_t> addresses;
    };
    void Run()
    {
        std::vector<uint8_t> buffer(SOCKET_MAX_DATAGRAM);
        while (!stop_.load()) {
            pollfd p{socket_.Fd(), POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0) {
                continue;
            }
            plat::UdpEndpoint from;
            const ssize_t n = socket_.ReceiveFrom(buffer, &from);
            const auto at = Clock::now();
            if (n <= 0) {
                continue;
            }
            const std::span<const uint8_t> datagram(buffer.data(), static_cast<size_t>(n));
            std::optional<std::vector<uint8_t>> payload = DatagramPayload(datagram);
            if (!payload || payload->empty() || datagram[SOCKET_HEADER_SIZE] != 'Q') {
                continue;
            }
            uint8_t answer[16];
            int answerLength = 0;
            if ((*payload)[0] == GLOB_CMD_UPDATE) {
                SrlzCursor cursor{static_cast<int>(payload->size()) - 1, payload->data() + 1};
                int32_t counter = 0;
                std::vector<GlobItem> items;
                GlobMsg_ReadItems(&cursor, &counter, items);
                Arrival arrival{at, {}};
                for (const GlobItem& item : items) {
                    arrival.addresses.push_back(item.address);
                }
                {
                    std::lock_guard lock(mutex_);
                    arrivals_.push_back(std::move(arrival));
                }
                answerLength = GlobMsg_EncodeResult(answer, GLOB_ACK, 0);
            } else if ((*payload)[0] == GLOB_CMD_GET) {
                answer[0] = GLOB_CMD_GET;
                SrlzCursor cursor{static_cast<int>(sizeof answer) - 1, answer + 1};
                Srlz_PutInt(&cursor, 1);
                Srlz_PutInt(&cursor, 0);
                answerLength = static_cast<int>(cursor.pos - answer);
                ++gets_;
            }
            if (answerLength > 0) {
                const std::vector<uint8_t> back =
                    AnswerDatagram(datagram, std::span<const uint8_t>(answer, static_cast<size_t>(answerLength)));
                socket_.SendTo(back, from);
            }
        }
    }
    LoopbackSocket socket_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> gets_{0};
    std::mutex mutex_;
    std::vector<Arrival> arrivals_;
};

// The unit in the cluster table as discovery leaves it (entry 1, its inputs 1 and 2 feeding
// channels 1 and 2), and as an observer that takes every update.
void JoinUnit(const Unit& unit)
{
    {
        ModelLockGuard lock;
        SettingsImage& image = Model_Image();
        ClusterDeviceEntry& d = image.devices[1];
        d = ClusterDeviceEntry{};
        d.present = CLUSTER_PRESENT;
        d.inputMask = 0x03;
        for (int i = 0; i < CLUSTER_INPUTS; ++i) {
            d.inputMap[static_cast<size_t>(i)] = static_cast<int16_t>(i < 2 ? i : CLUSTER_NO_MAP);
        }
        d.deviceNumber = 1;
        d.slotEndpoint = GLOB_SLOT_UDP;
        SrlzCursor cursor{static_cast<int>(d.node.address.size()), reinterpret_cast<uint8_t*>(d.node.address.data())};
        d.node.addressLength = Socket_PutAddress(&cursor, unit.At());
        d.node.serial = 778;
        std::snprintf(d.node.name.data(), d.node.name.size(), "Unit");
        d.node.productId = kUnitProductId;
        image.deviceCount = std::max<int16_t>(image.deviceCount, 2);
    }
    Glob_UpdatePresence();
    BenchStation_AddObserver(0, unit.At(), kUnitProductId);
    Glob_SetAcceptedObservers(1);
}

// The station (real main task and UDP slot, no console), the unit, and the desktop's window on
// the Channel page.
class Desk {
public:
    Desk()
    {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        static int argc = 1;
        static char name[] = "bench_edit_latency";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        BenchStation_Start([] {
            UiPanel_InstallDeviceHooks();
            ShellBridge::Install();
        });
        ready_ = AppHost_WaitFirstTick(APPHOST_FIRST_TICK_WAIT_MS);
        // Discovery would drop a unit that answers no search: the table stays as set here.
        Net_Node()->enabled.store(0);
        JoinUnit(unit_);
        UiBuildHooks build;
        PagesProgram_FillBuildHooks(&build);
        UiBuild_SetHooks(build);
        Ui_Send(UiRoot_Object(), UiMsg_Build);
        view_ = new PanelView(PanelPort_Real());
        Ui_Send(UiRoot_Object(), UiMsg_Activate);
        Settle();
        view_->GotoPage(kPageChannel);
        Settle();
    }
    ~Desk()
    {
        ShellBridge::Close();
        AppHost_Stop();
    }
    bool Ready() const { return ready_; }
    PanelView* View() { return view_; }
    Unit& TheUnit() { return unit_; }

    static void Settle() { QCoreApplication::processEvents(); }
    // Lets the window run its queued calls for ms.
    static void RunFor(std::chrono::milliseconds ms)
    {
        const auto until = Clock::now() + ms;
        while (Clock::now() < until) {
            Settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // One encoder turn on the Channel page's focused field; the time from the turn to the unit's
    // first datagram after it with a value of the current channel (the edits: nothing else of
    // that channel is sent), or a negative number when none came within two seconds.
    double Edit(int steps)
    {
        const Clock::time_point turned = Turn(steps);
        const int32_t channel = Ui_CurrentChannel();
        while (Clock::now() - turned < std::chrono::seconds(2)) {
            if (const double t = Latency(turned, channel); t >= 0) {
                return t;
            }
            Settle();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return -1;
    }
    Clock::time_point Turn(int steps)
    {
        const auto at = Clock::now();
        view_->StepParameter(steps);
        return at;
    }
    double Latency(Clock::time_point turned, int32_t channel)
    {
        Clock::time_point arrived;
        return unit_.ArrivedAfter(turned, channel, &arrived)
                   ? std::chrono::duration<double, std::milli>(arrived - turned).count()
                   : -1;
    }

private:
    BenchRoot root_;
    std::unique_ptr<QApplication> app_;
    Unit unit_;
    PanelView* view_ = nullptr;
    bool ready_ = false;
};

Desk& TheDesk()
{
    static Desk* desk = new Desk;  // ends with the process: Qt's teardown after main has nothing to show
    return *desk;
}

// One pass of a row's edits: each edit's time to the unit in ms, negative for one that never came.
using EditPass = std::vector<double> (*)(Desk& desk);

// A turn every 45 ms on the same channel for three seconds.
std::vector<double> SteadyTurns(Desk& desk)
{
    std::vector<Clock::time_point> turns;
    const auto start = Clock::now();
    for (int i = 0; i < 66; ++i) {
        turns.push_back(desk.Turn((i / 2) % 2 == 0 ? -1 : 1));
        Desk::RunFor(std::chrono::duration_cast<std::chrono::milliseconds>(
            start + std::chrono::milliseconds(45 * (i + 1)) - Clock::now()));
    }
    Desk::RunFor(std::chrono::milliseconds(500));  // the last turns' datagrams
    const int32_t channel = Ui_CurrentChannel();
    std::vector<double> times;
    for (const Clock::time_point turned : turns) {
        times.push_back(desk.Latency(turned, channel));
    }
    return times;
}

// A turn 50 ms after each change to the other channel of the unit.
std::vector<double> TurnsAfterChannelChanges(Desk& desk)
{
    std::vector<double> times;
    int direction = 1;
    for (int i = 0; i < 12; ++i) {
        desk.View()->StepChannel(direction);  // channel 1 to 2 and back, both fed by the unit
        Desk::RunFor(std::chrono::milliseconds(50));
        // Each channel's value goes down a step, then up again (the field starts at its top).
        times.push_back(desk.Edit((i / 2) % 2 == 0 ? -1 : 1));
        direction = -direction;
        // The next change comes once the hold of any earlier call is surely over.
        Desk::RunFor(std::chrono::milliseconds(1100));
    }
    return times;
}

struct EditRow {
    const char* name;
    EditPass pass;
    bool countsGets;  // the get requests the unit answered meanwhile
};
constexpr EditRow kRows[] = {
    {"BM_SteadyEdit", &SteadyTurns, false},
    {"BM_FirstEditAfterChannelChange", &TurnsAfterChannelChanges, true},
};

// A row's figures: the median and the slowest edit, how many there were and how many got lost.
void BM_Edit(benchmark::State& state, const EditRow& row)
{
    Desk& desk = TheDesk();
    if (!desk.Ready()) {
        state.SkipWithError("station did not start");
        return;
    }
    std::vector<double> times;
    int lost = 0;
    const int getsBefore = desk.TheUnit().Gets();
    for (auto _ : state) {
        for (const double t : row.pass(desk)) {
            if (t < 0) {
                ++lost;
            } else {
                times.push_back(t);
            }
        }
    }
    desk.TheUnit().Forget();
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
    state.counters["slowest_ms"] = times.empty() ? 0 : times.back();
    state.counters["edits"] = static_cast<double>(times.size());
    state.counters["lost"] = lost;
    if (row.countsGets) {
        state.counters["gets"] = desk.TheUnit().Gets() - getsBefore;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    for (const EditRow& row : kRows) {
        benchmark::RegisterBenchmark(row.name, BM_Edit, row)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        const std::string name = std::string(row.name) + "/iterations:1/real_time";
        BenchRatio_Show(name, "median_ms", "ms");
        BenchRatio_AtMost(name, "slowest_ms", 120, "ms");
        BenchRatio_AtMost(name, "lost", 0, "edits");
        if (row.countsGets) {
            BenchRatio_Show(name, "gets", "get requests");
        }
    }
    const int result = BenchRatio_Main(argc, argv);
    std::fflush(stdout);
    std::_Exit(result);
}
