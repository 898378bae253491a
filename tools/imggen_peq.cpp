// The backgrounds' own pieces of the parametric and the two dynamic EQ pages: the graph wells
// with their grids and scales, and the captions of the fields.
#include "imggen.h"

#include <cstdio>

namespace gen {

namespace {

constexpr uint32_t kGridLine = Rgb(64, 70, 80);
constexpr uint32_t kZeroLine = Rgb(110, 118, 130);
constexpr uint32_t kScaleInk = Rgb(48, 52, 56);

// A caption ending at x (right-aligned), vertically centred on y.
void CaptionRight(const char* text, int x, int y)
{
    Text(kFN8, text, x - TextWidth(kFN8, text), y - CellHeight(kFN8) / 2, kScaleInk);
}

void CaptionCentred(const char* text, int x, int top)
{
    Text(kFN8, text, x - TextWidth(kFN8, text) / 2, top, kScaleInk);
}

}  // namespace

void DecorateParEq()
{
    // Plot {22, 28, 285, 120}: +12 dB at the top, -18 dB at the bottom, 4 rows per dB; grid index
    // 27 .. 484 across (160 indexes a decade from 20 Hz).
    PlotWell(22, 28, 285, 120);
    for (int db = 6; db >= -12; db -= 6) {
        const int y = 28 + (12 - db) * 4;
        for (int x = 22; x < 307; x += db == 0 ? 1 : 2) {
            Pixel(x, y, db == 0 ? kZeroLine : kGridLine);
        }
    }
    struct Decade {
        int column;
        const char* label;
    };
    for (const Decade d : {Decade{75, "100"}, Decade{174, "1k"}, Decade{274, "10k"}}) {
        for (int y = 28; y < 148; y += 2) {
            Pixel(d.column, y, kGridLine);
        }
        CaptionCentred(d.label, d.column, 150);
    }
    CaptionRight("+12", 19, 30);
    CaptionRight("0", 19, 76);
    CaptionRight("-12", 19, 124);
    Caption("Freq", 8, 159);
    Caption("Q", 54, 159);
    Caption("Gain", 91, 159);
    Caption("Type", 135, 159);
}

namespace {

void DynGraphWell() { PlotWell(22, 27, 285, 33); }

void DynRowCaptions(const char* const* rows, int count)
{
    for (int i = 0; i < count; ++i) {
        CaptionRight(rows[i], 63, 81 + 18 * i + 7);
    }
}

}  // namespace

void DecorateDynEq()
{
    DynGraphWell();
    static const char* const rows[] = {"Threshold", "Ratio", "Attack", "Release", "Frequency", "Width"};
    DynRowCaptions(rows, 6);
    // Column captions end above the field rows, so their descenders stay clear of the fields.
    Caption("Band 1", 69, 66);
    Caption("Band 2", 135, 66);
    Caption("GR", 292, 67);
    Caption("Drive", 257, 126);
    Caption("Type", 257, 158);
}

void DecorateFullEq()
{
    DynGraphWell();
    static const char* const rows[] = {"Threshold", "Ratio", "Attack", "Release", "Make-up", "Crossover"};
    DynRowCaptions(rows, 6);
    // Column captions end above the field rows, so their descenders stay clear of the fields.
    Caption("All", 66, 66);
    Caption("Low", 87, 66);
    Caption("Mid", 143, 66);
    Caption("High", 200, 66);
    Caption("GR", 286, 67);
    Caption("Drive", 257, 126);
    Caption("Type", 257, 158);
}

}  // namespace gen
