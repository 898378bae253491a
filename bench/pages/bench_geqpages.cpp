// No window: each step converts the whole frame to 24-bit pixels, not the desktop's flush (the
// desktop's figures are bench_pages_desktop's).
// The graphic-EQ pages on their hot paths, on the real code:
// - one band drag step on the graphic-EQ page end to end, as the desktop makes it every 101 ms at
//   most: the band is set in the device, the device's notification reaches the shown page (the
//   channel's objects are polled, the bars and the response curve are redrawn), the display is
//   flushed and the whole frame is converted to the window's 24-bit pixels; beside a copy of the
//   frame buffer and against the desktop's 101 ms drag throttle;
// - one gain step of the All-channels curve over 64 present channels (64 device adds, the shown
//   objects, the page curve, 29 markers each asking every channel), beside the same 64 device adds
//   and object writes done straight, without the page.
#include "device/bridge/ParamBridge.h"
#include "device/notify/UiNotify.h"
#include "pages/PagesBuild.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/channel/MeterBars.h"
#include "pages/eq/EqParamStore.h"
#include "pages/geq/AllChannelsPage.h"
#include "pages/geq/GeqBuildHooks.h"
#include "pages/geq/GraEqPage.h"
#include "pages/channel/UiSettings.h"
#include "pages/PagesProgram.h"
#include "panel/draw/Lcd.h"
#include "panel/object/UiHooks.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/WidgetSupport.h"

#include "BenchBuffers.h"
#include "BenchFrameCopy.h"
#include "BenchPanel.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

int Route(int code) { return Ui_RouteChannelNotify(code); }

void Build()
{
    if (!BenchPanel_Build()) {
        return;
    }
    UiNotifyHooks notify;
    notify.route = &Route;
    UiNotify_SetHooks(notify);
    // Bars and curve, the busiest of the graph modes; a shaped curve in the style that sums most.
    UiSettings_Write(kUiIdGeqGraphMode, 2);
    for (int ch = 0; ch < 64; ++ch) {
        ChannelPresent.elements[ch].value = 1;
        for (int b = 0; b < kGraphicEqBands; ++b) {
            ParamBridge_Set(static_cast<uint32_t>(GraEqId_Gain(ch, b)), (b % 7) * 8 - 24);
        }
    }
    ParamBridge_Set(static_cast<uint32_t>(GraEqId_Style(0)), 3);
}

void BM_GraEqDragStepNoWindow(benchmark::State& state)
{
    Build();
    Ui_Send(UiRoot_Object(), UiMsg_Key, PanelKey_Page0 + UiPage_GraEq, 0, 0);
    uint8_t* bgr = Bench_Buffer(1).data();
    int32_t gain = 20;
    for (auto _ : state) {
        gain = gain == 20 ? -20 : 20;
        GraEqPage_DragBand(12, gain);
        UiPainter_Send(UiMsg_Flush, 0, 0, 0);
        Lcd_ConvertTo24(Lcd_Cells(), size_t(kLcdWidth) * kLcdHeight, bgr);
        benchmark::ClobberMemory();
    }
    if (EqParams.graEqGain[12].value != gain) {
        state.SkipWithError("the page did not follow the drag");
    }
}

// The floor: copying the frame buffer's bytes once.
void BM_FrameBufferMemcpyGeq(benchmark::State& state) { Bench_FrameBufferCopy(state); }

void BM_AllChannelsGainStep(benchmark::State& state)
{
    Build();
    Ui_Send(UiRoot_Object(), UiMsg_Key, PanelKey_Page10, 0, 0);
    // Each run of the benchmark finds the curve where the last one left it.
    const int32_t before = AllEqBand[GeqCursor()].value;
    intptr_t step = 4;
    for (auto _ : state) {
        step = -step;
        Ui_Send(UiRoot_Object(), UiMsg_Encoder, PanelEncoder_4, step, 0);
        benchmark::ClobberMemory();
    }
    // The steps alternate -4, +4: after an odd count the curve stands 4 lower.
    if (AllEqBand[GeqCursor()].value != before + (step < 0 ? -4 : 0)) {
        state.SkipWithError("the page curve did not follow");
    }
}

// The same change without the page: the 64 device adds and the 64 shown objects written.
void BM_AllChannelsGainStepStraight(benchmark::State& state)
{
    Build();
    int32_t step = 4;
    for (auto _ : state) {
        step = -step;
        for (int ch = 0; ch < 64; ++ch) {
            ParamBridge_AddDelta(static_cast<uint32_t>(GraEqId_Gain(ch, 15)), step);
            ParamModel& m = EqParams.graEqGain[kGraphicEqBands * ch + 15];
            m.value = std::clamp(m.value + step, -kGraphicEqMaxGain, kGraphicEqMaxGain);
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_GraEqDragStepNoWindow);
BENCHMARK(BM_FrameBufferMemcpyGeq);
BENCHMARK(BM_AllChannelsGainStep);
BENCHMARK(BM_AllChannelsGainStepStraight);

}  // namespace

int main(int c, char** v)
{
    BenchRatio_Pair("BM_GraEqDragStepNoWindow", "BM_FrameBufferMemcpyGeq");
    BenchRatio_Pair("BM_AllChannelsGainStep", "BM_AllChannelsGainStepStraight");
    BenchRatio_Show("BM_AllChannelsGainStep", "", "us/step", 1e3);
    return BenchRatio_Main(c, v);
}
