// Frame-buffer work of the panel beside plain memory copies of the same bytes, in one run:
// a full background image, 20 characters of text, and the RGB565 -> 24-bit conversion the
// view does for a whole flush.
#include "panel/draw/Font.h"
#include "panel/draw/ImageNames.h"
#include "panel/draw/Lcd.h"
#include "panel/draw/Tga.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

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

// The floor: copying the frame buffer's bytes once.
void BM_FrameBufferMemcpy(benchmark::State& state)
{
    std::vector<uint32_t> copy(size_t(kLcdWidth) * kLcdHeight);
    for (auto _ : state) {
        std::memcpy(copy.data(), Lcd_Cells(), copy.size() * sizeof(uint32_t));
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
    std::vector<uint32_t> copy(20 * 14 * 16);
    for (auto _ : state) {
        std::memcpy(copy.data(), Lcd_Cells(), copy.size() * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
}

// The view's conversion of a whole flush into a 24-bit bitmap (blue, green, red bytes).
void BM_Convert565To24(benchmark::State& state)
{
    std::vector<uint8_t> dib(size_t(kLcdWidth) * kLcdHeight * 3);
    const uint32_t* cells = Lcd_Cells();
    for (auto _ : state) {
        uint8_t* out = dib.data();
        for (int i = 0; i < kLcdWidth * kLcdHeight; ++i) {
            const uint32_t v = cells[i];
            out[0] = uint8_t(v << 3);
            out[1] = uint8_t((v >> 3) & 0xFC);
            out[2] = uint8_t((v >> 8) & 0xF8);
            out += 3;
        }
        benchmark::DoNotOptimize(dib.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_BackgroundDraw);
BENCHMARK(BM_FrameBufferMemcpy);
BENCHMARK(BM_Text20);
BENCHMARK(BM_Text20Memcpy);
BENCHMARK(BM_Convert565To24);

}  // namespace

int main(int c, char** v)
{
    BenchRatio_Pair("BM_BackgroundDraw", "BM_FrameBufferMemcpy");
    BenchRatio_Pair("BM_Text20", "BM_Text20Memcpy");
    BenchRatio_Pair("BM_Convert565To24", "BM_FrameBufferMemcpy");
    return BenchRatio_Main(c, v);
}
