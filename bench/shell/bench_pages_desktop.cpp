// The pages as the desktop runs them, beside the station's device software as sonvale runs it
// (the real main task and UDP slot, no console) and a unit on loopback that feeds channels 1 and
// 2, each step timed by the wall clock from the input to the window's image holding the new
// pixels: the device's notification queued and drained by the window's queued call, the page's
// paint, the painter's flush, and Qt's paint of the shown window (offscreen platform), which
// converts the written cells into the display image and draws the repainted area at double size
// into the window's backing store. painted_px counts the window pixels Qt painted per step.
// - a graphic-EQ drag step and a parametric graph drag step, as the mouse makes them;
// - a unit's change of one value on the Channel, graphic-EQ, parametric and dynamic pages: the
//   unit sends its update datagram (command 130) to the station's UDP slot, the receive task and
//   the main task's Global node take it into the model and notify the channel, and the step ends
//   when Qt has painted the page that shows it. An update that does not show within the retry
//   deadline is sent again; retries counts them (a lost datagram costs the deadline, in plain
//   sight);
// - each page switch, from the Channel page and back, by the window's page commands.
// slowest_ms is the slowest step of a round. Goals, what a user would notice: a unit's value on
// screen, and a drag step painted, within one frame of a 60 Hz display (16.7 ms), for the time
// per step and for the slowest step, as one late step is a frame the user sees late. Each row
// also stands against one copy of the RGB565 frame (153,600 bytes between two aligned buffers),
// as a figure without a goal: it says how much of the path is the machine's speed, but no
// multiple of it is something a user sees. The unit acknowledges the pages' meter requests but
// sends no meters, so a step paints only what its input changed.
// Run inside scripts/netns.
#include "BenchDesk.h"
#include "BenchFrameCopy.h"
#include "BenchRatio.h"
#include "BenchStation.h"

#include "device/bridge/ParamBridge.h"
#include "device/host/AppHost.h"
#include "device/model/Model.h"
#include "pages/PagesProgram.h"
#include "pages/channel/ChannelPage.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/channel/UiSettings.h"
#include "pages/eq/EqParamStore.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/WidgetSupport.h"
#include "shell/PanelPort.h"
#include "shell/PanelView.h"
#include "shell/ShellBridge.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A unit's update that has not shown by then is sent again; after this many sends the step fails.
constexpr auto kRetryAfter = std::chrono::milliseconds(250);
constexpr int kSends = 8;

// The drag throttle's clock: every reading is a step later, so each move is taken.
uint32_t g_now = 0;
uint32_t StepClock() { return g_now += 1000; }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int64_t g_paintedFrom = 0;  // the view's painted pixels when the figure's count began
bool g_stationReady = false;
BenchRoot* g_root = nullptr;

BenchUnit& Unit()
{
    static BenchUnit* unit = new BenchUnit;  // ends with the process, after the station
    return *unit;
}

// Runs the window's events, sleeping while none comes, until done() holds; false when the
// deadline passed first.
bool RunUntil(const std::function<bool()>& done, Clock::time_point deadline)
{
    static QTimer* wake = [] {
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        return timer;
    }();
    // The timer ends the wait at the deadline when nothing else comes.
    bool held = false;
    while (!(held = done())) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            break;
        }
        if (!wake->isActive()) {
            wake->start(static_cast<int>(left));
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    wake->stop();
    return held;
}

PanelView* View()
{
    static PanelView* view = [] {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        g_root = new BenchRoot;
        static int argc = 1;
        static char name[] = "bench_pages_desktop";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
        g_stationReady = BenchDesk_StartStation(Unit());
        UiBuildHooks build;
        PagesProgram_FillBuildHooks(&build);
        UiBuild_SetHooks(build);
        Ui_Send(UiRoot_Object(), UiMsg_Build);
        auto* v = new PanelView(PanelPort_Real(), &StepClock);
        Ui_Send(UiRoot_Object(), UiMsg_Activate);
        // Busy channels: every graphic band away from 0 dB in the busiest graph mode, six
        // parametric bands in use. The edits go through the pages' door, so the station sends
        // them on to the unit as it would a user's.
        UiSettings_Write(kUiIdGeqGraphMode, 2);
        for (int ch = 0; ch < 2; ++ch) {
            for (int b = 0; b < kGraphicEqBands; ++b) {
                ParamBridge_Set(static_cast<uint32_t>(GraEqId_Gain(ch, b)), (b % 7) * 8 - 24);
            }
            const int32_t freq[6] = {60, 150, 230, 300, 380, 440};
            for (int b = 0; b < 6; ++b) {
                ParamBridge_Set(static_cast<uint32_t>(ParEqId_Freq(ch, b)), freq[b]);
                ParamBridge_Set(static_cast<uint32_t>(ParEqId_Q(ch, b)), 10 + b);
                ParamBridge_Set(static_cast<uint32_t>(ParEqId_Gain(ch, b)), 8 * b - 20);
                ParamBridge_Set(static_cast<uint32_t>(ParEqId_Type(ch, b)), b == 0 || b == 5 ? 1 : 2);
            }
        }
        v->show();
        // The unit's channels are present once the device software has taken the cluster table
        // and the window has drained its notification.
        g_stationReady =
            g_stationReady &&
            RunUntil([] { return ChannelPresent.elements[0].value == 1 && ChannelPresent.elements[1].value == 1; },
                     Clock::now() + std::chrono::seconds(10));
        return v;
    }();
    return view;
}

// What the window does after an input on its own thread: its queued calls run (the drain and the
// painter's flush), then Qt paints what they asked for, flushing the frame buffer into the image
// first.
void Settle()
{
    QCoreApplication::processEvents();
    for (int i = 0; i < 100 && View()->paintPending(); ++i) {
        QCoreApplication::processEvents();
    }
}

bool Ready(benchmark::State& state)
{
    View();
    if (!g_stationReady) {
        state.SkipWithError("the station did not start, or the unit's channels did not show present");
    }
    return g_stationReady;
}

void StartCount() { g_paintedFrom = View()->paintedPixels(); }

void ShowPage(int pageKey)
{
    View()->GotoPage(pageKey);
    Settle();
}

void Mouse(QEvent::Type type, int x, int y)
{
    const QPointF at(x, y);
    QMouseEvent event(type, at, at, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(View(), &event);
}

// The window shows the panel at double size: panel point (x, y) is window point (2x, 2y).
void Report(benchmark::State& state)
{
    state.counters["painted_px"] = benchmark::Counter(static_cast<double>(View()->paintedPixels() - g_paintedFrom),
                                                      benchmark::Counter::kAvgIterations);
}

void BM_GeqDragStep(benchmark::State& state)
{
    if (!Ready(state)) {
        return;
    }
    ShowPage(kPageGraEq);
    // Band 12 (its bar at panel x 143..149); the gain follows the pointer's height.
    const int x = 2 * 145;
    Mouse(QEvent::MouseButtonPress, x, 2 * 86);
    Settle();
    StartCount();
    int y = 2 * 70;
    double slowest = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        y = y == 2 * 70 ? 2 * 76 : 2 * 70;
        Mouse(QEvent::MouseMove, x, y);
        Settle();
        slowest = std::max(slowest, Ms(Clock::now() - start));
    }
    Report(state);
    state.counters["slowest_ms"] = slowest;
    Mouse(QEvent::MouseButtonRelease, x, y);
    Settle();
    const int32_t gain = EqParams.graEqGain[12].value;
    if (gain != 86 - y / 2) {
        state.SkipWithError("the drag did not reach the band");
    }
}

void BM_PeqGraphDragStep(benchmark::State& state)
{
    if (!Ready(state)) {
        return;
    }
    ShowPage(kPageParEq);
    // Band 2's marker (frequency index 230), found where the page's own geometry picks it; the
    // drag moves it six rows up and back.
    int32_t gain = 0;
    int32_t frequency = 0;
    ParamBridge_GetPeqPoint(2, &gain, &frequency);
    const int px = 7 + static_cast<int>(frequency / 1.6 + 0.5);
    int y0 = 0;
    while (y0 < kLcdHeight && !PagesProgram_PeqPicks(px, y0, frequency, gain)) {
        ++y0;
    }
    Mouse(QEvent::MouseButtonPress, 2 * px, 2 * y0);
    Settle();
    StartCount();
    int y = y0;
    double slowest = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        y = y == y0 ? y0 - 6 : y0;
        Mouse(QEvent::MouseMove, 2 * px, 2 * y);
        Settle();
        slowest = std::max(slowest, Ms(Clock::now() - start));
    }
    Report(state);
    state.counters["slowest_ms"] = slowest;
    // The band goes back to where the round found it, so every round drags the same rows.
    if (y != y0) {
        y = y0;
        Mouse(QEvent::MouseMove, 2 * px, 2 * y);
        Settle();
    }
    Mouse(QEvent::MouseButtonRelease, 2 * px, 2 * y);
    Settle();
    int32_t expectedGain = 0;
    int32_t expectedFrequency = 0;
    PagesProgram_PeqDragTo(2, px, y, &expectedFrequency, &expectedGain);
    int32_t after = 0;
    ParamBridge_GetPeqPoint(2, &after, &frequency);
    if (y0 >= kLcdHeight || View()->draggedPoint() != -1 || after != expectedGain) {
        state.SkipWithError("the drag did not reach the band");
    }
}

// The unit changes a value of channel 1 back and forth between a and b; shown is the page's copy
// of it. A step ends once the page shows the value and Qt has painted since the update left,
// nothing left to paint: the drain that takes the value in also flushes the page's paint and asks
// for the window area, so no paint of the step is still to come.
void UnitChange(benchmark::State& state, int pageKey, uint32_t modelId, int32_t a, int32_t b, const int32_t* shown)
{
    if (!Ready(state)) {
        return;
    }
    ShowPage(pageKey);
    StartCount();
    // Each step changes what the page shows, also in a later run of the same benchmark.
    int32_t value = *shown;
    int retries = 0;
    double slowest = 0;
    for (auto _ : state) {
        value = value == a ? b : a;
        const auto sent = Clock::now();
        const int64_t paintedBefore = View()->paintedPixels();
        const auto onScreen = [&] {
            return *shown == value && View()->paintedPixels() > paintedBefore && !View()->paintPending();
        };
        bool arrived = false;
        for (int send = 0; send < kSends && !arrived; ++send) {
            retries += send > 0 ? 1 : 0;
            Unit().SendUpdate(BenchDesk_StationData(), 0, modelId, value);
            arrived = RunUntil(onScreen, Clock::now() + kRetryAfter);
        }
        if (!arrived) {
            state.SkipWithError("the unit's value did not reach the page");
            break;
        }
        slowest = std::max(slowest, Ms(Clock::now() - sent));
    }
    Report(state);
    state.counters["retries"] = retries;
    state.counters["slowest_ms"] = slowest;
}

void BM_UnitValueChannelPage(benchmark::State& state)
{
    UnitChange(state, kPageChannel, MODEL_CLASS_CHANNEL | 0, 100, 101, &ChannelParams.delay[0].value);
}
void BM_UnitValueGeqPage(benchmark::State& state)
{
    UnitChange(state, kPageGraEq, ModelId_GeqGain(12), 20, -20, &EqParams.graEqGain[12].value);
}
void BM_UnitValuePeqPage(benchmark::State& state)
{
    UnitChange(state, kPageParEq, ModelId_PeqGain(2), 24, 12, &EqParams.parEqGain[2].value);
}
void BM_UnitValueDynPage(benchmark::State& state)
{
    UnitChange(state, kPageDynEq, MODEL_CLASS_DYN2 | 2, 3, 7, &EqParams.dynEqDrive[0].value);
}

// The switch from the Channel page to the page, timed one way: the way back is taken outside the
// timing (wall clock, manual time), and painted_px counts the way there only.
void BM_PageSwitch(benchmark::State& state, int pageKey)
{
    if (!Ready(state)) {
        return;
    }
    ShowPage(kPageChannel);
    int64_t painted = 0;
    for (auto _ : state) {
        const int64_t before = View()->paintedPixels();
        const auto start = Clock::now();
        View()->GotoPage(pageKey);
        Settle();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        painted += View()->paintedPixels() - before;
        ShowPage(kPageChannel);
    }
    state.counters["painted_px"] = benchmark::Counter(static_cast<double>(painted), benchmark::Counter::kAvgIterations);
}

// The baseline, by the wall clock like the rows it stands under.
void BM_Rgb565FrameCopyDesktop(benchmark::State& state) { Bench_FrameBufferCopy(state); }

}  // namespace

BENCHMARK(BM_GeqDragStep)->UseRealTime();
BENCHMARK(BM_PeqGraphDragStep)->UseRealTime();
BENCHMARK(BM_UnitValueChannelPage)->UseRealTime();
BENCHMARK(BM_UnitValueGeqPage)->UseRealTime();
BENCHMARK(BM_UnitValuePeqPage)->UseRealTime();
BENCHMARK(BM_UnitValueDynPage)->UseRealTime();
BENCHMARK_CAPTURE(BM_PageSwitch, Local, kPageLocal)->UseManualTime();
BENCHMARK_CAPTURE(BM_PageSwitch, Global, kPageGlobal)->UseManualTime();
BENCHMARK_CAPTURE(BM_PageSwitch, ParEq, kPageParEq)->UseManualTime();
BENCHMARK_CAPTURE(BM_PageSwitch, GraEq, kPageGraEq)->UseManualTime();
BENCHMARK_CAPTURE(BM_PageSwitch, DynEq, kPageDynEq)->UseManualTime();
BENCHMARK_CAPTURE(BM_PageSwitch, Recall, kPageRecall)->UseManualTime();
BENCHMARK_CAPTURE(BM_PageSwitch, Store, kPageStore)->UseManualTime();
BENCHMARK_CAPTURE(BM_PageSwitch, Setup, kPageSetup)->UseManualTime();
BENCHMARK_CAPTURE(BM_PageSwitch, Utility, kPageUtility)->UseManualTime();
BENCHMARK_CAPTURE(BM_PageSwitch, All, kPageAll)->UseManualTime();
BENCHMARK_CAPTURE(BM_PageSwitch, Group, kPageGroup)->UseManualTime();
BENCHMARK(BM_Rgb565FrameCopyDesktop)->UseRealTime();

int main(int c, char** v)
{
    const std::string frame = "BM_Rgb565FrameCopyDesktop/real_time";
    constexpr double kFrameMs = 1000.0 / 60;  // one frame of a 60 Hz display
    for (const std::string row : {"BM_GeqDragStep", "BM_PeqGraphDragStep", "BM_UnitValueChannelPage",
                                  "BM_UnitValueGeqPage", "BM_UnitValuePeqPage", "BM_UnitValueDynPage"}) {
        const std::string name = row + "/real_time";
        BenchRatio_AtMost(name, "", kFrameMs, "ms", 1e6);
        BenchRatio_AtMost(name, "slowest_ms", kFrameMs, "ms");
        BenchRatio_Pair(name, frame);
        if (row.rfind("BM_UnitValue", 0) == 0) {
            BenchRatio_ShowTotal(name, "retries", "updates sent again");
        }
    }
    // Each page switch, from the Channel page, is reported without a goal: its time, and against
    // the frame copy.
    for (const char* page :
         {"Local", "Global", "ParEq", "GraEq", "DynEq", "Recall", "Store", "Setup", "Utility", "All", "Group"}) {
        const std::string name = std::string("BM_PageSwitch/") + page + "/manual_time";
        BenchRatio_Show(name, "", "ms", 1e6);
        BenchRatio_Pair(name, frame);
    }
    const int result = BenchRatio_Main(c, v);
    // The window and the application are left as they are: the process ends here, and Qt's
    // teardown after main has nothing left to show. The device software stops first, so nothing
    // writes into the scratch root while it is removed.
    if (g_root != nullptr) {
        ShellBridge::Close();
        AppHost_Stop();
        delete g_root;
    }
    std::fflush(stdout);
    std::_Exit(result);
}
