// A full-frame paint of the view at double size: the 320 x 240 cells converted into the display
// image and drawn doubled (no smoothing) into a 640 x 480 surface, as the window's paint does;
// beside it a memcpy of the 640 x 480 x 4 bytes that end up on the screen.
#include "BenchRatio.h"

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

} // namespace

BENCHMARK(BM_PaintDoubleFullFrame);
BENCHMARK(BM_WindowMemcpy);

int main(int c, char** v)
{
    BenchRatio_Pair("BM_PaintDoubleFullFrame", "BM_WindowMemcpy");
    return BenchRatio_Main(c, v);
}
