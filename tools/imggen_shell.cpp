// The desktop window's toolbar buttons (58 x 32): a dark key tile with the PC key, the section
// or action under it in the 13-pixel face (capitals 9 pixels tall, the size the window's own menus
// read at); the four bypass buttons carry a bar under them, bright green while their section is
// in, dark teal while it is out. And the program's icon, drawn for each size it is shown at.
#include "imggen.h"

#include <cmath>
#include <string>

namespace gen {

namespace {

constexpr int kW = 58;
constexpr int kH = 32;
constexpr int kTileH = 12;
constexpr uint32_t kTealOut = Rgb(0, 92, 96);

// Two rows: the key on its dark tile, and under it the label down to row bottom (the bypass
// buttons keep their bar below it).
void Button(const char* key, const char* label, int bottom)
{
    Clear(kBody);
    Gradient(0, 0, kW, kH, kBodyLight, kBody);
    Bevel(0, 0, kW, kH, kKeyFace, kBodyDark);
    const int tileW = TextWidth(kFB8, key) + 10;
    RoundFill((kW - tileW) / 2, 2, tileW, kTileH, 2, kStripTop);
    TextCentred(kFB8, key, (kW - tileW) / 2, 2, tileW, kTileH, kStripText);
    TextCentred(kF10, label, 1, 2 + kTileH, kW - 2, bottom - 2 - kTileH, kInk);
}

void Arrow(bool up, int cx, int cy)
{
    if (up) {
        Polygon({{cx - 4.5, cy + 3.0}, {cx + 4.5, cy + 3.0}, {cx + 0.0, cy - 3.0}}, kStripText);
    } else {
        Polygon({{cx - 4.5, cy - 3.0}, {cx + 4.5, cy - 3.0}, {cx + 0.0, cy + 3.0}}, kStripText);
    }
}

// The icon at n x n pixels: a dark rounded tile, four graphic-EQ bars in the accent blue and the
// bright green response they make over them (a bell, then a dip). Drawn for each size rather
// than scaled, so that the bars and the curve stay whole pixels wide down to 16 x 16.
double IconCurve(double x)
{
    const double bell = (x - 5.0) / 1.9;
    const double dip = (x - 11.0) / 1.7;
    return 8.0 - 4.5 * std::exp(-bell * bell) + 3.0 * std::exp(-dip * dip);
}

void Icon(int n)
{
    Clear(kBody);
    const int r = n / 6;
    RoundFill(0, 0, n, n, r, kStripBottom);
    RoundFill(1, 1, n - 2, n - 2, r > 0 ? r - 1 : 0, kStripTop);
    const double u = n / 16.0;  // one pixel of the 16-pixel design
    const int bottom = n - static_cast<int>(2.0 * u + 0.5);
    for (int i = 0; i < 4; ++i) {
        const double x = 2.5 + i * 3.0;
        const int x0 = static_cast<int>(x * u + 0.5);
        const int x1 = static_cast<int>((x + 2.0) * u + 0.5);
        // Each bar stops short of the curve over its middle.
        const int top = static_cast<int>((IconCurve(x + 1.0) + 1.5) * u + 0.5);
        Fill(x0, top, x1 - x0, bottom - top, kAccent);
    }
    const double width = n <= 16 ? 1.6 : 1.5 * u;
    constexpr double kStep = 0.5;
    for (double x = 1.5; x + kStep <= 14.5 + 1e-9; x += kStep) {
        ThickLine(x * u, IconCurve(x) * u, (x + kStep) * u, IconCurve(x + kStep) * u, width, kFocus);
    }
}

}  // namespace

void ShellArt()
{
    const char* pages[][3] = {{"TbChan", "F5", "Channel"},  {"TbParEq", "F6", "Par. EQ"}, {"TbGraEq", "F7", "Gra. EQ"},
                              {"TbDynEq", "F8", "Dyn. EQ"}, {"TbPlus", "+", "Adjust"},    {"TbMinus", "-", "Adjust"}};
    for (const auto& p : pages) {
        Button(p[1], p[2], kH - 3);
        Save(p[0], 0, 0, kW, kH);
    }
    // Channel up and down: the key tile shows the arrow.
    for (bool up : {true, false}) {
        Button("    ", "Channel", kH - 3);
        Arrow(up, kW / 2, 2 + kTileH / 2);
        Save(up ? "TbPgUp" : "TbPgDn", 0, 0, kW, kH);
    }
    for (int n : {16, 24, 32, 48, 64}) {
        Icon(n);
        Save("AppIcon" + std::to_string(n), 0, 0, n, n);
    }
    const char* sections[][3] = {{"TbBpChan", "F1", "Channel"},
                                 {"TbBpPeq", "F2", "Par. EQ"},
                                 {"TbBpGeq", "F3", "Gra. EQ"},
                                 {"TbBpDyn", "F4", "Dyn. EQ"}};
    for (const auto& s : sections) {
        for (bool in : {true, false}) {
            Button(s[1], s[2], kH - 5);
            Fill(3, kH - 5, kW - 6, 3, in ? kFocus : kTealOut);
            Save(std::string(s[0]) + (in ? "In" : "Out"), 0, 0, kW, kH);
        }
    }
}

}  // namespace gen
