// Widget-only benchmarks: a two-widget page stands in for the Channel page, and nothing is
// converted for a window. The meter data path beside a copy of the RGB565 frame in the same run: the values of 8 channels
// applied to a built panel showing the channel bar and the Channel page's meter panel (hub walk,
// fall rule, bar repaints, overload hold, one flush per channel), and the Channel page's response
// graph drawn for one channel. Meter data come every 60 ms; both must stay far below that.
#include "pages/PagesBuild.h"
#include "pages/channel/ChannelBar.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/channel/MeterBars.h"
#include "pages/eq/EqGraph.h"
#include "panel/draw/Lcd.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/UiHooks.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include "BenchFrameCopy.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

PageRecord g_page;
ChannelBar g_bar;
ChannelMeterPanel g_meters;

void NoSelect(int32_t, int32_t) {}

UiObject* MakeChannelPage(UiObject* root)
{
    PageRecord_InitStatic(&g_page, nullptr, root, 1);
    ChannelBar_Create(&g_bar, nullptr, nullptr, &g_page.head);
    ChannelMeterPanel_Create(&g_meters, nullptr, nullptr, &g_page.head);
    return &g_page.head;
}

void Build()
{
    static bool built = false;
    if (built) {
        return;
    }
    built = true;
    Lcd_Init(nullptr);
    MeterUi_SetSelectForTest(&NoSelect);
    UiBuildHooks hooks;
    Pages_FillBuildHooks(&hooks);
    hooks.page[UiPage_Channel] = &MakeChannelPage;
    UiBuild_SetHooks(hooks);
    UiObject* root = UiRoot_Object();
    Ui_Send(root, UiMsg_Build, 0, 0, 0);
    for (int ch = 0; ch < 8; ++ch) {
        ChannelPresent.elements[ch].value = 1;
    }
    Ui_Send(root, UiMsg_Activate, 0, 0, 0);
    Ui_Send(root, UiMsg_Key, PanelKey_Page0 + UiPage_Channel, 0, 0);
}

// Eight channels of meter values, alternating between loud and quiet so the bars move.
void BM_MeterData8ChannelsWidgetOnly(benchmark::State& state)
{
    Build();
    std::array<std::array<uint8_t, 9>, 2> bytes{};
    bytes[0] = {0, 0xFA, 1, 0xF6, 0xFD, 0xFB, 0, 0, 0};
    bytes[1] = {0xC4, 0xC4, 0, 0xD8, 0xF7, 0xF7, 0, 0, 0};
    MeterUi_ApplyMeterData(0, bytes[0].data());
    if (ChannelBarShared.levels[0].bar.value != 0) {
        state.SkipWithError("meter data did not reach the channel bar");
        return;
    }
    int phase = 0;
    for (auto _ : state) {
        for (int ch = 0; ch < 8; ++ch) {
            MeterUi_ApplyMeterData(ch, bytes[size_t(phase)].data());
        }
        phase ^= 1;
        benchmark::ClobberMemory();
    }
}

// The Channel page's graph of one channel: background restored over the plot, curve drawn.
void BM_ChannelGraphDrawWidgetOnly(benchmark::State& state)
{
    Build();
    auto curve = EqGraph_Curve(&FinalResponseGraph, 0);
    for (int i = 0; i < kEqGridPoints; ++i) {
        curve[size_t(i)] = (i % 40) * 0.5 - 10.0;
    }
    for (auto _ : state) {
        UiRect plot{22, 33, 285, 61};
        Ui_Paint(UiMsg_Paint, PaintReq_RestoreBackground, 0, Ui_Word(&plot));
        EqGraph_DrawCurve(&FinalResponseGraph, 0);
        UiPainter_Send(UiMsg_Flush, 0, 0, 0);
        benchmark::ClobberMemory();
    }
}

// The floor: copying the frame buffer's bytes once.
void BM_FrameBufferMemcpyPages(benchmark::State& state) { Bench_FrameBufferCopy(state); }

BENCHMARK(BM_MeterData8ChannelsWidgetOnly);
BENCHMARK(BM_ChannelGraphDrawWidgetOnly);
BENCHMARK(BM_FrameBufferMemcpyPages);

}  // namespace

int main(int c, char** v)
{
    BenchRatio_Pair("BM_MeterData8ChannelsWidgetOnly", "BM_FrameBufferMemcpyPages");
    BenchRatio_Pair("BM_ChannelGraphDrawWidgetOnly", "BM_FrameBufferMemcpyPages");
    return BenchRatio_Main(c, v);
}
