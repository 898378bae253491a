// Frame-buffer work of the panel beside plain work on the same bytes, in one run: a full
// background image against a copy of the frame buffer, 20 characters of text against a copy of
// the cells they cover. Baselines use the same fixed buffers as the code they are compared with.
// The conversion of the frame for the window is measured where the desktop runs it (bench_shell).
#include "panel/draw/Font.h"
#include "panel/draw/Geometry.h"
#include "panel/draw/ImageNames.h"
#include "panel/draw/Lcd.h"
#include "panel/draw/Tga.h"

#include "BenchBuffers.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr size_t kCells = size_t(kLcdWidth) * kLcdHeight;

void FullUpdate()
{
    Lcd_Init(nullptr);
    Lcd_AddDirtyRect(0, 0, kLcdWidth - 1, kLcdHeight - 1);
}

void BM_BackgroundDraw(benchmark::State& state)
{
    FullUpdate();
    for (auto _ : state) {
        Tga_Draw("Channel", 0, 0);
        benchmark::ClobberMemory();
    }
}

// The floor: copying the frame buffer's cells once, into a fixed buffer.
void BM_FrameBufferMemcpy(benchmark::State& state)
{
    uint32_t* copy = Bench_BufferAs<uint32_t>(0);
    for (auto _ : state) {
        std::memcpy(copy, Lcd_Cells(), kCells * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
}

// The frame's own bytes: 320 x 240 RGB565 pixels, two bytes each, half of what the cells hold.
void BM_FrameBytesMemcpy(benchmark::State& state)
{
    uint8_t* copy = Bench_Buffer(0).data();
    const uint8_t* from = Bench_Buffer(3).data();
    for (auto _ : state) {
        std::memcpy(copy, from, kCells * 2);
        benchmark::ClobberMemory();
    }
}

void BM_Text20(benchmark::State& state)
{
    FullUpdate();
    const char* path = Font_Path(3);
    for (auto _ : state) {
        Font_DrawText(path, "Graphic EQ 12.5kHz 1", 10, 100, 310, 0, 0x0841, 0);
        benchmark::ClobberMemory();
    }
}

// Right-aligned, as the value fields draw: the run is laid out once to find its start.
void BM_Text20Right(benchmark::State& state)
{
    FullUpdate();
    const char* path = Font_Path(3);
    for (auto _ : state) {
        Font_DrawText(path, "Graphic EQ 12.5kHz 1", 10, 100, 310, 0, 0x0841, 1);
        benchmark::ClobberMemory();
    }
}

// Baseline for the text: copying the bytes of the 20 character cells it covers.
void BM_Text20Memcpy(benchmark::State& state)
{
    uint32_t* copy = Bench_BufferAs<uint32_t>(0);
    for (auto _ : state) {
        std::memcpy(copy, Lcd_Cells(), 20 * 14 * 16 * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_BackgroundDraw);
BENCHMARK(BM_FrameBufferMemcpy);
BENCHMARK(BM_FrameBytesMemcpy);
BENCHMARK(BM_Text20);
BENCHMARK(BM_Text20Memcpy);
BENCHMARK(BM_Text20Right);

}  // namespace

int main(int c, char** v)
{
    // A page's whole background is drawn in a few microseconds, which no user could tell from a
    // copy of the frame: figures beside the frame's own RGB565 bytes and beside the cells (four
    // bytes a pixel), without a goal.
    BenchRatio_Pair("BM_BackgroundDraw", "BM_FrameBytesMemcpy");
    BenchRatio_Pair("BM_BackgroundDraw", "BM_FrameBufferMemcpy");
    BenchRatio_Show("BM_BackgroundDraw", "", "us", 1000);
    BenchRatio_Pair("BM_Text20", "BM_Text20Memcpy");
    BenchRatio_Pair("BM_Text20Right", "BM_Text20Memcpy");
    return BenchRatio_Main(c, v);
}
