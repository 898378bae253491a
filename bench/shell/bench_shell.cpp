// The desktop's side of showing the panel. A page switch between the two real pages the station
// opens most (Channel and Utility) on the real UI and device software, flushed through the
// conversion into the window's image as the desktop's flush does, beside a copy of the frame. The conversion of a whole frame of cells into the
// window's image, as every flush runs it, beside the loop a user would write first: one lookup in
// a table of all 65,536 colours per cell, into the same image. And a full-frame paint at double
// size: the cells converted and drawn doubled (no smoothing) into a 640 x 480 surface, as the
// window's paint does, beside a memcpy of the 640 x 480 x 4 bytes that end up on the screen.
#include "BenchRatio.h"

#include "BenchFrameCopy.h"
#include "pages/PagesBuild.h"
#include "pages/channel/MeterBars.h"
#include "pages/PagesProgram.h"
#include "panel/draw/Lcd.h"
#include "panel/draw/Tga.h"
#include "panel/object/UiHooks.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/WidgetSupport.h"
#include "shell/PanelView.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint32_t>& Cells()
{
    static std::vector<uint32_t> cells = [] {
        std::vector<uint32_t> c(320 * 240);
        for (size_t i = 0; i < c.size(); ++i) {
            c[i] = static_cast<uint32_t>((i * 2654435761u) >> 16) & 0xFFFF;
        }
        return c;
    }();
    return cells;
}

// A frame as the panel draws it: the Channel page's background.
const uint32_t* DrawnFrame()
{
    Lcd_Init(nullptr);
    Lcd_AddDirtyRect(0, 0, kLcdWidth - 1, kLcdHeight - 1);
    Tga_Draw("Channel", 0, 0);
    return Lcd_Cells();
}

void BM_ConvertCells(benchmark::State& state)
{
    const uint32_t* cells = DrawnFrame();
    QImage display(320, 240, QImage::Format_RGB32);
    for (auto _ : state) {
        Shell_ConvertCells(cells, 0, 0, 319, 239, &display);
        benchmark::DoNotOptimize(display.constBits());
        benchmark::ClobberMemory();
    }
}

// The same colours from a table built outside the timing.
void BM_ConvertCellsTable(benchmark::State& state)
{
    const uint32_t* cells = DrawnFrame();
    QImage display(320, 240, QImage::Format_RGB32);
    std::vector<uint32_t> table(65536);
    for (uint32_t c = 0; c < 65536; ++c) {
        table[c] = 0xFF000000u | ((c >> 8 & 0xF8u) << 16) | ((c >> 3 & 0xFCu) << 8) | (c << 3 & 0xF8u);
    }
    for (auto _ : state) {
        for (int y = 0; y < 240; ++y) {
            const uint32_t* from = cells + y * 320;
            auto* to = reinterpret_cast<uint32_t*>(display.scanLine(y));
            for (int x = 0; x < 320; ++x) {
                to[x] = table[from[x] & 0xFFFF];
            }
        }
        benchmark::DoNotOptimize(display.constBits());
        benchmark::ClobberMemory();
    }
}

void FlushToDisplay(const uint32_t* cells, const LcdRect* rect)
{
    Shell_ConvertCells(cells, rect->x0, rect->y0, rect->x1, rect->y1, &Shell_DisplayImage());
}

void NoSelect(int32_t, int32_t) {}

void BuildStation()
{
    static bool built = false;
    if (built) {
        return;
    }
    built = true;
    Lcd_Init(&FlushToDisplay);
    MeterUi_SetSelectForTest(&NoSelect);
    UiBuildHooks hooks;
    PagesProgram_FillBuildHooks(&hooks);
    UiBuild_SetHooks(hooks);
    Ui_Send(UiRoot_Object(), UiMsg_Build, 0, 0, 0);
    Ui_Send(UiRoot_Object(), UiMsg_Activate, 0, 0, 0);
}

// One switch a turn, Channel to Utility and back, each drawn, flushed and converted.
void BM_PageSwitchChannelUtility(benchmark::State& state)
{
    BuildStation();
    UiObject* root = UiRoot_Object();
    int flip = 0;
    for (auto _ : state) {
        Ui_Send(root, UiMsg_Key, flip == 0 ? PanelKey_Page6 + 3 : PanelKey_Page0, 0, 0);
        UiPainter_Send(UiMsg_Flush, 0, 0, 0);
        Lcd_Flush();
        flip ^= 1;
        benchmark::ClobberMemory();
    }
    if (Ui_ShownPage(root, nullptr) != (flip == 0 ? UiPage_Channel : UiPage_Utility)) {
        state.SkipWithError("the keys did not switch the page");
    }
}

void BM_FrameBufferMemcpyShell(benchmark::State& state) { Bench_FrameBufferCopy(state); }

void BM_PaintDoubleFullFrame(benchmark::State& state)
{
    QImage display(320, 240, QImage::Format_RGB32);
    QImage window(640, 480, QImage::Format_RGB32);
    for (auto _ : state) {
        Shell_ConvertCells(Cells().data(), 0, 0, 319, 239, &display);
        QPainter painter(&window);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRect(0, 0, 640, 480), display, QRect(0, 0, 320, 240));
        painter.end();
        benchmark::DoNotOptimize(window.constBits());
    }
}

void BM_WindowMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> from(640 * 480 * 4, 0x5A);
    std::vector<uint8_t> to(640 * 480 * 4);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_ConvertCells);
BENCHMARK(BM_ConvertCellsTable);
BENCHMARK(BM_PageSwitchChannelUtility);
BENCHMARK(BM_FrameBufferMemcpyShell);
BENCHMARK(BM_PaintDoubleFullFrame);
BENCHMARK(BM_WindowMemcpy);

int main(int c, char** v)
{
    // A whole frame converts in well under a tenth of a millisecond either way, and a flush
    // converts only what was drawn: far inside a frame of a 60 Hz display, so the arithmetic loop
    // keeps no table and the two are figures, not a goal.
    BenchRatio_Pair("BM_ConvertCells", "BM_ConvertCellsTable");
    BenchRatio_Show("BM_ConvertCells", "", "us", 1000);
    BenchRatio_Pair("BM_PageSwitchChannelUtility", "BM_FrameBufferMemcpyShell");
    // A switch is on the screen far inside a frame of a 60 Hz display, so no goal is set on it.
    BenchRatio_Show("BM_PageSwitchChannelUtility", "", "us", 1000);
    BenchRatio_Pair("BM_PaintDoubleFullFrame", "BM_WindowMemcpy");
    return BenchRatio_Main(c, v);
}
