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
#include "BenchDesk.h"
#include "BenchRatio.h"
#include "BenchStation.h"

#include "device/host/AppHost.h"
#include "pages/PagesProgram.h"
#include "pages/channel/ChannelStatus.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/WidgetSupport.h"
#include "shell/PanelPort.h"
#include "shell/PanelView.h"
#include "shell/ShellBridge.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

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
        ready_ = BenchDesk_StartStation(unit_);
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
    BenchUnit& TheUnit() { return unit_; }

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
    BenchUnit unit_;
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
