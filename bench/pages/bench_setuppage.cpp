// No window: the flush converts nothing (the desktop's figures are bench_pages_desktop's).
// A scroll step of the Setup page's browser list beside a copy of the frame buffer in the same
// run: with every folder open the list is far longer than its ten rows, the focus sits on the
// last row, and one Down key moves the window one item on: the rows are lent to their new items,
// the scroll bar moves, the whole list repaints (greyed items, value texts, the hint line) and the
// display is flushed. At the end of the list the window goes back to its top, untimed.
#include "pages/PagesBuild.h"
#include "pages/channel/MeterBars.h"
#include "pages/setup/SetupPage.h"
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

namespace {

void Key(int code) { Ui_Send(UiRoot_Object(), UiMsg_Key, code, 0, 0); }

void Build()
{
    if (!BenchPanel_Build()) {
        return;
    }
    for (int i = 0; i < kSetupItems; ++i) {
        if (SetupItemTable[i].kind == SetupKind_Folder) {
            SetupPage.items[i].expanded = 1;
        }
    }
    Key(PanelKey_Page6 + 2);
}

// The window at the top of the list with the focus on its last row.
void ToLastRow()
{
    for (int i = 0; i < kSetupItems; ++i) {
        Key(PanelKey_Up);
    }
    for (int i = 0; i < kBrowserRows - 1; ++i) {
        Key(PanelKey_Down);
    }
    UiPainter_Send(UiMsg_Flush, 0, 0, 0);
}

void BM_SetupPageScrollStepNoWindow(benchmark::State& state)
{
    Build();
    ToLastRow();
    const int32_t total = TreeView_VisibleCount(&SetupPage.tree);
    int64_t steps = 0;
    for (auto _ : state) {
        if (TreeView_VisibleIndex(&SetupPage.tree, SetupPage.tree.current) >= total - 1) {
            state.PauseTiming();
            ToLastRow();
            state.ResumeTiming();
        }
        Key(PanelKey_Down);
        UiPainter_Send(UiMsg_Flush, 0, 0, 0);
        benchmark::ClobberMemory();
        ++steps;
    }
    if (total <= kBrowserRows) {
        state.SkipWithError("the list fits its rows: nothing scrolls");
    }
    state.counters["items"] = total;
}

// The floor: copying the frame buffer's bytes once.
void BM_FrameBufferMemcpySetupPage(benchmark::State& state) { Bench_FrameBufferCopy(state); }

BENCHMARK(BM_SetupPageScrollStepNoWindow);
BENCHMARK(BM_FrameBufferMemcpySetupPage);

}  // namespace

int main(int c, char** v)
{
    BenchRatio_Pair("BM_SetupPageScrollStepNoWindow", "BM_FrameBufferMemcpySetupPage");
    return BenchRatio_Main(c, v);
}
