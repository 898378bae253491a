// The pages as the desktop runs them, each step end to end through the desktop's own code:
// the input (a mouse drag on the window, or a unit's value as the Global node takes it: the
// model written, the channel notified), the device's notification queued and drained by the
// window's queued call, the page's paint, the painter's flush, and Qt's paint of the shown
// window (offscreen platform), which converts the written cells into the display image and draws
// the repainted area at double size into the window's backing store. Every figure stands against
// one copy of the RGB565 frame (153,600 bytes between two aligned buffers); painted_px counts
// the window pixels Qt painted per step.
// - a graphic-EQ drag step and a parametric graph drag step, as the mouse makes them;
// - a unit's change of one value on the Channel, graphic-EQ, parametric and dynamic pages;
// - each page switch, from the Channel page and back, by the window's page commands.
#include "BenchFrameCopy.h"
#include "BenchRatio.h"

#include "device/bridge/ParamBridge.h"
#include "device/model/GlobValue.h"
#include "device/model/Model.h"
#include "device/services/VQMGlob.h"
#include "pages/PagesProgram.h"
#include "pages/channel/ChannelPage.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/channel/MeterBars.h"
#include "pages/eq/EqParamStore.h"
#include "pages/channel/UiSettings.h"
#include "panel/draw/Lcd.h"
#include "panel/root/PanelQueue.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"
#include "shell/PanelPort.h"
#include "shell/PanelView.h"
#include "shell/ShellBridge.h"

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The drag throttle's clock: every reading is a step later, so each move is taken.
uint32_t g_now = 0;
uint32_t StepClock() { return g_now += 1000; }

int64_t g_paintedFrom = 0;  // the view's painted pixels when the figure's count began

PanelView* View()
{
    static PanelView* view = [] {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        static int argc = 1;
        static char name[] = "bench_pages_desktop";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
        ShellBridge::Install();
        UiPanel_InstallDeviceHooks();
        MeterUi_SetSelectForTest([](int32_t, int32_t) {});
        UiBuildHooks build;
        PagesProgram_FillBuildHooks(&build);
        UiBuild_SetHooks(build);
        Ui_Send(UiRoot_Object(), UiMsg_Build);
        auto* v = new PanelView(PanelPort_Real(), &StepClock);
        Ui_Send(UiRoot_Object(), UiMsg_Activate);
        // Busy channels: every graphic band away from 0 dB in the busiest graph mode, six
        // parametric bands in use, the first two channels present.
        UiSettings_Write(kUiIdGeqGraphMode, 2);
        for (int ch = 0; ch < 2; ++ch) {
            ChannelPresent.elements[ch].value = 1;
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
        return v;
    }();
    return view;
}

// What the window does after an input: its queued calls run (the drain and the painter's
// flush), then Qt paints what they asked for, flushing the frame buffer into the image first.
void Settle()
{
    QCoreApplication::processEvents();
    for (int i = 0; i < 100 && View()->paintPending(); ++i) {
        QCoreApplication::processEvents();
    }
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
    ShowPage(kPageGraEq);
    // Band 12 (its bar at panel x 143..149); the gain follows the pointer's height.
    const int x = 2 * 145;
    Mouse(QEvent::MouseButtonPress, x, 2 * 86);
    Settle();
    StartCount();
    int y = 2 * 70;
    for (auto _ : state) {
        y = y == 2 * 70 ? 2 * 76 : 2 * 70;
        Mouse(QEvent::MouseMove, x, y);
        Settle();
    }
    Report(state);
    Mouse(QEvent::MouseButtonRelease, x, y);
    Settle();
    const int32_t gain = EqParams.graEqGain[12].value;
    if (gain != 86 - y / 2) {
        state.SkipWithError("the drag did not reach the band");
    }
}

void BM_PeqGraphDragStep(benchmark::State& state)
{
    ShowPage(kPageParEq);
    // Band 2 at frequency index 230, gain -4: panel x 7 + 230 / 1.6, y 74 + 4.
    int32_t gain = 0;
    int32_t frequency = 0;
    ParamBridge_GetPeqPoint(2, &gain, &frequency);
    const int px = 7 + static_cast<int>(frequency / 1.6 + 0.5);
    Mouse(QEvent::MouseButtonPress, 2 * px, 2 * (74 - gain));
    Settle();
    StartCount();
    int y = 74 - gain;
    for (auto _ : state) {
        y = y == 74 - gain ? 74 - gain - 6 : 74 - gain;
        Mouse(QEvent::MouseMove, 2 * px, 2 * y);
        Settle();
    }
    Report(state);
    Mouse(QEvent::MouseButtonRelease, 2 * px, 2 * y);
    Settle();
    int32_t after = 0;
    ParamBridge_GetPeqPoint(2, &after, &frequency);
    if (View()->draggedPoint() != -1 || after != 74 - y) {
        state.SkipWithError("the drag did not reach the band");
    }
}

// A unit's value of channel 1 as the Global node takes it: written to the model under its lock,
// then the channel notified.
void UnitSends(uint32_t modelId, int32_t value)
{
    {
        ModelLockGuard lock;
        Glob_SetValue(0, modelId, value);
    }
    Glob_NotifyChannel(0, 0);
}

void UnitChange(benchmark::State& state, int pageKey, uint32_t modelId, int32_t a, int32_t b, const int32_t* shown)
{
    ShowPage(pageKey);
    StartCount();
    int32_t value = a;
    for (auto _ : state) {
        value = value == a ? b : a;
        UnitSends(modelId, value);
        Settle();
    }
    Report(state);
    if (*shown != value) {
        state.SkipWithError("the page did not show the unit's value");
    }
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
    ShowPage(kPageChannel);
    int64_t painted = 0;
    for (auto _ : state) {
        const int64_t before = View()->paintedPixels();
        const auto start = std::chrono::steady_clock::now();
        View()->GotoPage(pageKey);
        Settle();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        painted += View()->paintedPixels() - before;
        ShowPage(kPageChannel);
    }
    state.counters["painted_px"] = benchmark::Counter(static_cast<double>(painted), benchmark::Counter::kAvgIterations);
}

void BM_Rgb565FrameCopyDesktop(benchmark::State& state) { Bench_FrameBufferCopy(state); }

constexpr int kSwitchPages[] = {kPageLocal, kPageGlobal, kPageParEq,   kPageGraEq, kPageDynEq, kPageRecall,
                                kPageStore, kPageSetup,  kPageUtility, kPageAll,   kPageGroup};

}  // namespace

BENCHMARK(BM_GeqDragStep);
BENCHMARK(BM_PeqGraphDragStep);
BENCHMARK(BM_UnitValueChannelPage);
BENCHMARK(BM_UnitValueGeqPage);
BENCHMARK(BM_UnitValuePeqPage);
BENCHMARK(BM_UnitValueDynPage);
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
BENCHMARK(BM_Rgb565FrameCopyDesktop);

int main(int c, char** v)
{
    const std::string frame = "BM_Rgb565FrameCopyDesktop";
    BenchRatio_Pair("BM_GeqDragStep", frame, 15);
    BenchRatio_Pair("BM_PeqGraphDragStep", frame, 15);
    for (const char* page : {"Channel", "Geq", "Peq", "Dyn"}) {
        BenchRatio_Pair(std::string("BM_UnitValue") + page + "Page", frame, 10);
    }
    // Each page switch, from the Channel page, is reported without a goal.
    for (const char* page :
         {"Local", "Global", "ParEq", "GraEq", "DynEq", "Recall", "Store", "Setup", "Utility", "All", "Group"}) {
        BenchRatio_Pair(std::string("BM_PageSwitch/") + page + "/manual_time", frame);
    }
    const int result = BenchRatio_Main(c, v);
    // The window, the application and the hooks that reach them are left as they are: the
    // process ends here, and Qt's teardown after main has nothing left to show.
    ShellBridge::Close();
    std::fflush(stdout);
    std::_Exit(result);
}
