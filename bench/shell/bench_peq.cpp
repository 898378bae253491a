// One parametric band step as a detent of the gain encoder on the parametric-EQ page runs it
// (an encoder detent, not the graph drag a mouse makes: that one is bench_pages_desktop's): the
// band object's set path, the band's curve, the channel's incremental sum, the graph's fill and
// band markers, and the flush through a callback that converts the written rectangles into an
// image as the desktop's does. Beside it: a copy of the RGB565 frame.
#include "BenchFrameCopy.h"
#include "BenchPanel.h"
#include "BenchRatio.h"

#include "device/bridge/ParamBridge.h"
#include "pages/PagesBuild.h"
#include "pages/channel/MeterBars.h"
#include "pages/eq/EqParamStore.h"
#include "pages/peq/ParEqPage.h"
#include "pages/peq/PeqBuildHooks.h"
#include "pages/PagesProgram.h"
#include "panel/draw/Lcd.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/WidgetSupport.h"
#include "shell/PanelView.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

// The window's image and the area of the last flush, as the desktop's flush callback leaves them.
QImage& Display()
{
    static QImage image(320, 240, QImage::Format_RGB32);
    return image;
}
LcdRect g_flushed{0, 0, -1, -1};

void FlushToImage(const uint32_t* cells, const LcdRect* rect)
{
    if (rect != nullptr && Shell_ConvertCells(cells, rect->x0, rect->y0, rect->x1, rect->y1, &Display())) {
        g_flushed = *rect;
    }
}

void Build()
{
    if (!BenchPanel_Build(&FlushToImage)) {
        return;
    }
    UiObject* root = UiRoot_Object();
    // A busy channel: six active bands, band 2 selected.
    const int32_t freq[6] = {60, 150, 230, 300, 380, 440};
    for (int b = 0; b < 6; ++b) {
        ParamBridge_Set(static_cast<uint32_t>(ParEqId_Freq(0, b)), freq[b]);
        ParamBridge_Set(static_cast<uint32_t>(ParEqId_Q(0, b)), 10 + b);
        ParamBridge_Set(static_cast<uint32_t>(ParEqId_Gain(0, b)), 8 * b - 20);
        ParamBridge_Set(static_cast<uint32_t>(ParEqId_Type(0, b)), b == 0 || b == 5 ? 1 : 2);
    }
    EqParams.parEqSelector[0].value = 2;
    Ui_Send(root, UiMsg_Key, PanelKey_Page0 + UiPage_ParEq, 0, 0);
    Lcd_Flush();
}

void BM_ParEqEncoderDetent(benchmark::State& state)
{
    Build();
    const int32_t start = EqParams.parEqGain[2].value;
    intptr_t step = -4;
    for (auto _ : state) {
        // The gain encoder's detent, then the paint the window's invalidation asks for.
        Ui_Send(UiRoot_Object(), UiMsg_Encoder, PanelEncoder_4, step, 0);
        Lcd_Flush();
        step = -step;
        benchmark::DoNotOptimize(Display().constBits());
        benchmark::ClobberMemory();
    }
    const int32_t gain = EqParams.parEqGain[2].value;
    if ((gain != start && gain != start - 4) || g_flushed.x1 < g_flushed.x0) {
        state.SkipWithError("the step did not reach the band or the screen");
    }
    state.counters["flushed_px"] = double(g_flushed.x1 - g_flushed.x0 + 1) * double(g_flushed.y1 - g_flushed.y0 + 1);
}

void BM_FrameBufferMemcpyParEq(benchmark::State& state) { Bench_FrameBufferCopy(state); }

BENCHMARK(BM_ParEqEncoderDetent);
BENCHMARK(BM_FrameBufferMemcpyParEq);

}  // namespace

int main(int c, char** v)
{
    BenchRatio_Pair("BM_ParEqEncoderDetent", "BM_FrameBufferMemcpyParEq");
    return BenchRatio_Main(c, v);
}
