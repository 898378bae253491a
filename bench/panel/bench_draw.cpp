// Frame-buffer work of the panel beside plain work on the same bytes, in one run: a full
// background image against a copy of the frame buffer, 20 characters of text against a copy of
// the cells they cover, and the product's RGB565 -> 24-bit conversion of a whole frame against a
// lookup-table loop (the simplest fast way a window could do it). Baselines use the same fixed
// buffers as the code they are compared with.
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

void BM_Text20(benchmark::State& state)
{
    FullUpdate();
    const char* path = Font_Path(3);
    for (auto _ : state) {
        Font_DrawText(path, "Graphic EQ 12.5kHz 1", 10, 100, 310, 0, 0x0841, 0);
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

// A frame with an image on it, for the conversions.
void DrawnFrame()
{
    FullUpdate();
    Tga_Draw("Channel", 0, 0);
}

void BM_Convert565To24(benchmark::State& state)
{
    DrawnFrame();
    uint8_t* out = Bench_Buffer(1).data();
    for (auto _ : state) {
        Lcd_ConvertTo24(Lcd_Cells(), kCells, out);
        benchmark::ClobberMemory();
    }
}

// The same conversion through a table of all 65,536 colours, four bytes written per pixel and
// three kept; the table is built outside the timing.
void BM_Convert565To24Table(benchmark::State& state)
{
    DrawnFrame();
    uint32_t* table = Bench_BufferAs<uint32_t>(2);
    for (uint32_t c = 0; c < 65536; ++c) {
        table[c] = Color_565To888(c);
    }
    uint8_t* out = Bench_Buffer(1).data();
    for (auto _ : state) {
        const uint32_t* cells = Lcd_Cells();
        uint8_t* o = out;
        for (size_t i = 0; i + 1 < kCells; ++i) {
            std::memcpy(o, &table[cells[i] & 0xFFFF], 4);
            o += 3;
        }
        const uint32_t last = table[cells[kCells - 1] & 0xFFFF];
        o[0] = static_cast<uint8_t>(last);
        o[1] = static_cast<uint8_t>(last >> 8);
        o[2] = static_cast<uint8_t>(last >> 16);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_BackgroundDraw);
BENCHMARK(BM_FrameBufferMemcpy);
BENCHMARK(BM_Text20);
BENCHMARK(BM_Text20Memcpy);
BENCHMARK(BM_Convert565To24);
BENCHMARK(BM_Convert565To24Table);

}  // namespace

int main(int c, char** v)
{
    BenchRatio_Pair("BM_BackgroundDraw", "BM_FrameBufferMemcpy", 3);
    BenchRatio_Pair("BM_Text20", "BM_Text20Memcpy");
    BenchRatio_Pair("BM_Convert565To24", "BM_Convert565To24Table", 1.1);
    return BenchRatio_Main(c, v);
}
