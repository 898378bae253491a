// No window: the flush converts nothing (the desktop's figures are bench_pages_desktop's).
// The Channel page's repaint after one parameter notification of its channel, beside a copy of the
// frame buffer in the same run: a graphic-EQ gain changes in the device, the device's notification
// reaches the shown page through the root (its objects are polled, the changed field repaints, the
// final curve is recomputed from the EQ objects and drawn) and the display is flushed. And the same
// notification when nothing changed, which must draw nothing.
#include "device/bridge/ParamBridge.h"
#include "pages/PagesBuild.h"
#include "pages/channel/ChannelPage.h"
#include "pages/channel/MeterBars.h"
#include "pages/eq/EqGraph.h"
#include "pages/eq/EqParamStore.h"
#include "pages/PagesProgram.h"
#include "panel/draw/Lcd.h"
#include "panel/object/UiHooks.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/WidgetSupport.h"

#include "BenchFrameCopy.h"
#include "BenchPanel.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void Build()
{
    if (!BenchPanel_Build()) {
        return;
    }
    UiObject* root = UiRoot_Object();
    Ui_Send(root, UiMsg_Key, PanelKey_Page0 + UiPage_Channel, 0, 0);
}

void BM_ChannelPageNotificationNoWindow(benchmark::State& state)
{
    Build();
    // A busy channel: every graphic band away from 0 dB, a delay and a parametric band.
    for (int b = 0; b < kGraphicEqBands; ++b) {
        ParamBridge_Set(static_cast<uint32_t>(GraEqId_Gain(0, b)), (b % 7) * 8 - 24);
    }
    ParamBridge_Set(static_cast<uint32_t>(ParEqId_Type(0, 2)), 2);
    ParamBridge_Set(static_cast<uint32_t>(ParEqId_Gain(0, 2)), 24);
    Ui_RouteChannelNotify(0);
    int32_t gain = 12;
    int32_t delay = 100;
    for (auto _ : state) {
        gain = -gain;
        delay = delay == 100 ? 101 : 100;
        ParamBridge_Set(static_cast<uint32_t>(GraEqId_Gain(0, 15)), gain);
        ParamBridge_Set(static_cast<uint32_t>(ChannelId_Delay(0)), delay);
        Ui_RouteChannelNotify(0);
        UiPainter_Send(UiMsg_Flush, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    if (EqParams.graEqGain[15].value != gain || ChannelParams.delay[0].value != delay) {
        state.SkipWithError(EqParams.graEqGain[15].value != gain ? "the curve did not follow"
                                                                 : "the fields did not follow");
    }
}

// A notification of the shown channel in which nothing changed, as the device sends one after a
// refresh: the page reads its objects again and must draw nothing. Reports the cells drawn.
void BM_ChannelPageNoChangeNoWindow(benchmark::State& state)
{
    Build();
    Ui_RouteChannelNotify(0);
    for (auto _ : state) {
        Ui_RouteChannelNotify(0);
        UiPainter_Send(UiMsg_Flush, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    Lcd_Flush();
    Ui_RouteChannelNotify(0);
    const LcdRect u = Lcd_Get()->update;
    state.counters["cells_drawn"] = u.x1 < 0 ? 0 : double(u.x1 - u.x0 + 1) * double(u.y1 - u.y0 + 1);
}

// The floor: copying the frame buffer's bytes once.
void BM_FrameBufferMemcpyChannelPage(benchmark::State& state) { Bench_FrameBufferCopy(state); }

BENCHMARK(BM_ChannelPageNotificationNoWindow);
BENCHMARK(BM_ChannelPageNoChangeNoWindow);
BENCHMARK(BM_FrameBufferMemcpyChannelPage);

}  // namespace

int main(int c, char** v)
{
    BenchRatio_Pair("BM_ChannelPageNotificationNoWindow", "BM_FrameBufferMemcpyChannelPage");
    BenchRatio_Pair("BM_ChannelPageNoChangeNoWindow", "BM_FrameBufferMemcpyChannelPage");
    BenchRatio_AtMost("BM_ChannelPageNoChangeNoWindow", "cells_drawn", 0, "cells");
    return BenchRatio_Main(c, v);
}
