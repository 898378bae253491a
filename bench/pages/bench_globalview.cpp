// No window: the flush converts nothing (the desktop's figures are bench_pages_desktop's).
// A full repaint of the Global view with all 64 channels present (a cluster of eight units, the
// current channel's pair linked, two channels sharing an input) and the display flushed, beside
// a copy of the frame buffer in the same run. The repaint draws the page background, the field row,
// the channel bar and every cell of the grid from the grid picture, with outlines and markers.
#include "pages/PagesBuild.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/channel/MeterBars.h"
#include "pages/global/GlobalView.h"
#include "pages/PagesProgram.h"
#include "panel/draw/Lcd.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include "BenchFrameCopy.h"
#include "BenchPanel.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

void Build()
{
    if (!BenchPanel_Build()) {
        return;
    }
    UiObject* root = UiRoot_Object();
    Ui_Send(root, UiMsg_Key, PanelKey_Page0 + UiPage_GlobalView, 0, 0);
    // Eight units of eight inputs each feed the 64 channels; channels 20 and 29 share an input.
    for (int ch = 0; ch < 64; ++ch) {
        char unit[16];
        std::snprintf(unit, sizeof unit, "Unit %d", ch / 8 + 1);
        ChannelPresent.elements[ch].value = 1;
        ChannelInput.elements[ch].value = ch % 8;
        Ui_CopyText(ChannelInput.elements[ch].text, kStatusNameSize, unit);
    }
    Ui_CopyText(ChannelInput.elements[29].text, kStatusNameSize, "Unit 3");
    ChannelInput.elements[29].value = 4;
    ::PairLink.elements[12].value = 1;
    ::PairLink.elements[13].value = 1;
    CurrentChannel.value = 13;
}

void BM_GlobalViewRepaintNoWindow(benchmark::State& state)
{
    Build();
    UiObject* group = &GlobalViewGroup.head;
    for (auto _ : state) {
        Ui_Send(group, UiMsg_Paint, 0, 0, 0);
        ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    // The last cell drawn from the grid picture: a present channel shows there.
    const UiRect last = GlobalGridCell_Rect(63);
    if (Lcd_GetPixel(last.x + 2, last.y + 5) == Lcd_GetPixel(4, 130)) {
        state.SkipWithError("the grid did not show the present channels");
    }
}

// The floor: copying the frame buffer's bytes once.
void BM_FrameBufferMemcpyGlobalView(benchmark::State& state) { Bench_FrameBufferCopy(state); }

BENCHMARK(BM_GlobalViewRepaintNoWindow);
BENCHMARK(BM_FrameBufferMemcpyGlobalView);

}  // namespace

int main(int c, char** v)
{
    BenchRatio_Pair("BM_GlobalViewRepaintNoWindow", "BM_FrameBufferMemcpyGlobalView");
    return BenchRatio_Main(c, v);
}
