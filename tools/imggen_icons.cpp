// Digits, small symbols, graph backs, the channel grids and the channel icons.
#include "imggen.h"

#include "pages/peq/DynGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace gen {

void Digits()
{
    // GothBig: ten 29 x 29 digits at x = 30d + 1 in the digit window.
    Clear(kDigitBack);
    for (int d = 0; d < 10; ++d) {
        StrokeDigit(d, 30 * d + 1 + 6.5, 3, 16, 23, 3.4, kGlyph);
    }
    Save("GothBig", 0, 0, 300, 29);

    // GothSm: 15 x 16 digits at x = 16d + 1; the F sheet is the focused look.
    for (int focused = 0; focused < 2; ++focused) {
        Clear(focused ? kDigitBackFocus : kDigitBack);
        for (int d = 0; d < 10; ++d) {
            StrokeDigit(d, 16 * d + 1 + 3, 2, 9, 12, 2.0, focused ? kInk : kGlyph);
        }
        Save(focused ? "GothSmF" : "GothSm", 0, 0, 160, 16);
    }
}

void SmallImages()
{
    // Slash between the two numbers of a linked pair, on the grey (0x630C) of the Local view's
    // channel fields and the bar that joins them, in the digits' colour.
    Clear(kDark);
    ThickLine(5.2, 1.5, 1.8, 16.5, 1.6, kGlyph);
    Save("ChSlash", 0, 0, 7, 18);

    // Folder (tree rows, white rows).
    Clear(kWell);
    Polygon({{1, 2}, {7, 2}, {9, 4}, {18, 4}, {18, 12}, {1, 12}}, Rgb(200, 150, 60));
    Fill(1, 5, 18, 8, Rgb(236, 190, 96));
    Outline(1, 5, 18, 8, Rgb(120, 86, 30));
    Line(1, 2, 7, 2, Rgb(120, 86, 30));
    Line(1, 2, 1, 5, Rgb(120, 86, 30));
    Save("Folder", 0, 0, 20, 14);

    // Lock: the list shows the part {3, 2, 12, 13}.
    Clear(kWell);
    Ring(9, 7, 4.2, 1.8, kDark);
    Fill(4, 7, 10, 8, kWell);
    Fill(5, 5, 2, 3, kDark);
    Fill(11, 5, 2, 3, kDark);
    RoundFill(3, 8, 12, 7, 1, Rgb(200, 150, 40));
    RoundOutline(3, 8, 12, 7, 1, Rgb(100, 70, 10));
    Fill(8, 10, 2, 3, Rgb(80, 56, 8));
    Save("Lock", 0, 0, 16, 16);

    // Tree arrows on white rows.
    Clear(kWell);
    Polygon({{3, 5}, {11, 5}, {7, 10}}, kDark);
    Save("ArrDown", 0, 0, 14, 14);
    Clear(kWell);
    Polygon({{5, 3}, {10, 7}, {5, 11}}, kDark);
    Save("ArrRight", 0, 0, 14, 14);

    // Master-column arrows of the 3-band page, plain and lit.
    Clear(kBody);
    Polygon({{3, 2}, {11.5, 7}, {3, 12}}, Rgb(100, 104, 108));
    Save("ArrR", 0, 0, 14, 14);
    Clear(kBody);
    Polygon({{3, 2}, {11.5, 7}, {3, 12}}, Rgb(0, 110, 0));
    Polygon({{4, 4}, {9.5, 7}, {4, 10}}, kFocus);
    Save("ArrRG", 0, 0, 14, 14);

    // Graphic-EQ bars (the top-left part is shown) and the band cursor column.
    for (int selected = 0; selected < 2; ++selected) {
        Clear(kPlot);
        const uint32_t face = selected ? kFocus : kAccent;
        const uint32_t edge = selected ? Rgb(0, 130, 0) : Rgb(40, 90, 170);
        Fill(0, 0, 6, 50, face);
        Fill(0, 0, 1, 50, edge);
        Fill(5, 0, 1, 50, edge);
        Fill(1, 0, 1, 50, selected ? Rgb(150, 252, 150) : Rgb(150, 190, 240));
        Save(selected ? "GBarCur" : "GBar", 0, 0, 6, 50);
    }
    // The band cursor's line through the plot: the cursor bar's green, carried above and below the
    // bar so that the selected band reads as one column; yellow stays for the limit markers.
    Clear(kPlot);
    for (int y = 0; y < 120; ++y) {
        Pixel(0, y, (y % 3) < 2 ? Rgb(60, 210, 60) : kPlot);
    }
    Save("GCur", 0, 0, 1, 120);

    // Band numbers 1..6 in 8 x 8 cells at 8b + 2, over the filter-type icons: each a small dark
    // tab, since its lower rows lie on the icons' panel (body colour 0xBDF7, which no image can
    // show) and its upper rows on the page art.
    Clear(kBody);
    for (int b = 0; b < 6; ++b) {
        Fill(8 * b + 2, 0, 8, 8, kTile);
        TinyNumber(b + 1, 8 * b + 2 + 2, 1, kGlyph);
    }
    Save("ParEQBnd", 0, 0, 50, 8);

    // Filter types: off, low shelf, high shelf, peak, notch (19 x 19 fields).
    struct Type {
        const char* name;
        int kind;
    };
    for (const Type t :
         {Type{"ParEQTp0", 0}, Type{"ParEQTp1", 1}, Type{"ParEQTp1a", 2}, Type{"ParEQTp2", 3}, Type{"ParEQTp3", 4}}) {
        // Square: the icons sit on their panel's body-colour fill, which rounded corners in the
        // art's body colour would not match.
        Fill(0, 0, 19, 19, kPlot);
        Outline(0, 0, 19, 19, Rgb(20, 22, 26));
        const uint32_t c = t.kind == 0 ? Rgb(110, 116, 124) : Rgb(120, 200, 255);
        const double w = 1.6;
        switch (t.kind) {
        case 0: ThickLine(3, 10, 15, 10, w, c); break;
        case 1:
            ThickLine(3, 5, 7, 5, w, c);
            ThickLine(7, 5, 11, 13, w, c);
            ThickLine(11, 13, 15.5, 13, w, c);
            break;
        case 2:
            ThickLine(3, 13, 7.5, 13, w, c);
            ThickLine(7.5, 13, 11.5, 5, w, c);
            ThickLine(11.5, 5, 15.5, 5, w, c);
            break;
        case 3:
            ThickLine(3, 13, 6, 12, w, c);
            ThickLine(6, 12, 9.5, 4, w, c);
            ThickLine(9.5, 4, 13, 12, w, c);
            ThickLine(13, 12, 16, 13, w, c);
            break;
        default:
            ThickLine(3, 6, 7, 6, w, c);
            ThickLine(7, 6, 9.5, 15, w, c);
            ThickLine(9.5, 15, 12, 6, w, c);
            ThickLine(12, 6, 16, 6, w, c);
            break;
        }
        Save(t.name, 0, 0, 19, 19);
    }

    // Curve points (5 x 5, on the dark plot) and the parametric graph's band dots (on its light
    // plot); each has its plot's colour in the corners.
    for (int i = 0; i < 2; ++i) {
        Clear(kPlot);
        const bool focused = i == 1;
        Disc(2.5, 2.5, 2.6, focused ? kFocus : kWell);
        if (!focused) {
            Pixel(2, 2, kAccentDeep);
        }
        Save(focused ? "ParEQPtF" : "ParEQPt", 0, 0, 5, 5);
    }
    for (int i = 0; i < 2; ++i) {
        Clear(kLightPlot);
        const bool focused = i == 1;
        Disc(2.5, 2.5, 2.6, focused ? Rgb(0, 120, 0) : kAccentDeep);
        Disc(2.5, 2.5, 1.5, focused ? kFocus : kWell);
        Save(focused ? "DotFoc" : "Dot", 0, 0, 5, 5);
    }

    // Gain mark of the local meters: a small triangle pointing at the bar.
    Clear(kBody);
    Polygon({{0, 0}, {5, 2.5}, {0, 5}}, kInk);
    Save("GainMark", 0, 0, 5, 5);

    // "Press OK" marker (10 rows; cleared over 90 x 9).
    Clear(kBody);
    TextLeft(kFB8, "Press OK", 1, 0, 10, kAlert);
    Save("PressOK", 0, 0, 91, 10);

    // Warning sign.
    Clear(kBody);
    Polygon({{8, 0.5}, {15.5, 15}, {0.5, 15}}, Rgb(60, 50, 0));
    Polygon({{8, 2.8}, {13.8, 14}, {2.2, 14}}, kYellow);
    Fill(7, 6, 2, 5, kInk);
    Fill(7, 12, 2, 1, kInk);
    Save("GlobWarn", 0, 0, 16, 16);

    // EXIT buttons, plain and focused.
    for (int focused = 0; focused < 2; ++focused) {
        Clear(kBody);
        RoundFill(0, 0, 58, 14, 2, focused ? kFocus : kKeyFace);
        RoundOutline(0, 0, 58, 14, 2, focused ? Rgb(0, 120, 0) : kKeyEdge);
        TextCentred(kFB8, "EXIT", 0, 0, 58, 13, kInk);
        Save(focused ? "ExitS" : "Exit", 0, 0, 58, 14);
    }
}

void Graphs()
{
    // Dynamic-EQ graph back (285 x 33): the well with its grid and scale; the two other sheets are
    // the same well filled in the gain-reduction colour, from which the pages copy rows and blocks.
    // The frequency lines sit at the columns the 2-band page gives 100 Hz, 1 kHz and 10 kHz (the
    // 3-band page's crossovers fall within a pixel of them), lighter ones at 2..9 times each decade;
    // the dB lines mark every 6 dB of reduction down from the top, each with its signed number on a
    // patch of its own just above it at the left (the pages lay the patches over any reduction).
    auto onPatch = [](int x, int y) {
        for (int k = 0; k < kDynScaleMarks; ++k) {
            const UiRect p = DynScale_Patch(k);
            if (x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h) {
                return true;
            }
        }
        return false;
    };
    auto grid = [&](uint32_t line, uint32_t strong) {
        for (int k = 0; k < kDynScaleMarks; ++k) {
            for (int x = 0; x < kDynGraphWidth; x += 2) {
                Pixel(x, DynScale_Row(k), line);
            }
        }
        for (int decade = 0; decade < 3; ++decade) {
            for (int m = 1; m <= 9; ++m) {
                const double steps = kDynFreqStepsPerDecade * (decade + std::log10(m)) - kDynFreqStepsPerDecade;
                const int step = kDynFreqStep100Hz + static_cast<int>(std::lround(steps));
                const int x = DynGraph_Column(step);
                if (x <= 0 || x >= kDynGraphWidth) {
                    continue;
                }
                for (int y = 0; y < kDynGraphRows; y += m == 1 ? 1 : 2) {
                    if (!onPatch(x, y)) {
                        Pixel(x, y, m == 1 ? strong : line);
                    }
                }
            }
        }
    };
    Clear(kPlot);
    grid(kPlotGrid, Rgb(78, 86, 96));
    for (int k = 0; k < kDynScaleMarks; ++k) {
        // The number ends one column inside its patch's right edge and sits on its bottom row but one.
        const UiRect p = DynScale_Patch(k);
        const int db = -kDynScaleStepDb * (k + 1);
        TinySigned(db, p.x + p.w - 1 - TinySignedWidth(db), p.y + 1, Rgb(168, 174, 182));
    }
    Save("DynGrBk0", 0, 0, kDynGraphWidth, kDynGraphRows);
    // The 3-band page's blocks: an even fill, so that a block's depth is its edge and not a shade.
    Clear(kPlot);
    Gradient(0, 0, kDynGraphWidth, kDynGraphRows, Rgb(236, 160, 56), Rgb(214, 132, 36));
    grid(Rgb(200, 124, 30), Rgb(184, 108, 24));
    Save("DynGrBk1", 0, 0, kDynGraphWidth, kDynGraphRows);
    Clear(kPlot);
    Gradient(0, 0, kDynGraphWidth, kDynGraphRows, Rgb(240, 190, 70), Rgb(170, 100, 20));
    grid(Rgb(200, 140, 40), Rgb(180, 116, 28));
    Save("DynGrBk2", 0, 0, kDynGraphWidth, kDynGraphRows);
}

void GlobalAndGroup()
{
    // Global view cells: 35 x 11 at (38c, 13r), channel numbers 1..64.
    auto cell = [](int x, int y, int channel, uint32_t face, uint32_t edge, uint32_t ink) {
        Fill(x, y, 35, 11, face);
        Outline(x, y, 35, 11, edge);
        char text[4];
        std::snprintf(text, sizeof text, "%d", channel);
        TextCentred(kF8, text, x, y + 1, 35, 9, ink);
    };
    Clear(kBody);
    Fill(0, 0, 35, 11, Rgb(168, 172, 170));
    Outline(0, 0, 35, 11, kBodyDark);
    Save("Glob", 0, 0, 35, 11);
    for (int selected = 0; selected < 2; ++selected) {
        Clear(kBody);
        for (int k = 0; k < 64; ++k) {
            const int x = 38 * (k % 8);
            const int y = 13 * (k / 8);
            if (selected) {
                cell(x, y, k + 1, kAccent, Rgb(30, 70, 150), kWell);
            } else {
                cell(x, y, k + 1, kKeyFace, Rgb(96, 100, 98), kInk);
                Fill(x + 1, y + 1, 3, 9, Rgb(60, 170, 90));
            }
        }
        Save(selected ? "GlobChS" : "GlobCh", 0, 0, 301, 102);
    }

    // Group grid: 64 cells of 18 x 9 in four rows of sixteen, a gap of 6 after the eighth.
    struct Look {
        const char* name;
        uint32_t face;
        uint32_t edge;
        uint32_t ink;
    };
    for (const Look l :
         {Look{"GroupNoG", kKeyFace, Rgb(120, 124, 122), kInk}, Look{"GroupNoB", kAccent, Rgb(30, 70, 150), kWell},
          Look{"GroupNoGF", kFocusSoft, Rgb(0, 110, 0), kInk}, Look{"GroupNoBF", kFocus, Rgb(0, 110, 0), kInk}}) {
        Clear(kBody);
        for (int k = 0; k < 64; ++k) {
            const int c = k % 16;
            const int r = k / 16;
            const int x = 4 + 18 * c + (c >= 8 ? 6 : 0);
            const int y = 9 * r;
            Fill(x, y, 17, 8, l.face);
            Outline(x, y, 17, 8, l.edge);
            const int n = k + 1;
            TinyNumber(n, x + (17 - TinyNumberWidth(n) + 1) / 2, y + 2, l.ink);
        }
        Save(l.name, 0, 0, 298, 36);
    }
}

}  // namespace gen
