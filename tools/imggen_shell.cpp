// The desktop window's toolbar buttons (53 x 27): a dark key tile with the PC key, the section
// or action beside it; the four bypass buttons carry a bar under them, bright green while their
// section is in, dark teal while it is out.
#include "imggen.h"

namespace gen {

namespace {

constexpr int kW = 53;
constexpr int kH = 27;
constexpr uint32_t kTealOut = Rgb(0, 92, 96);

// Two rows: the key on its dark tile, and under it the label; bottom is the last row the label
// may use (the bypass buttons keep their bar below it).
void Button(const char* key, const char* label, int bottom)
{
    Clear(kBody);
    Gradient(0, 0, kW, kH, kBodyLight, kBody);
    Bevel(0, 0, kW, kH, kKeyFace, kBodyDark);
    const int tileW = TextWidth(kFB8, key) + 8;
    RoundFill((kW - tileW) / 2, 1, tileW, 11, 2, kStripTop);
    TextCentred(kFB8, key, (kW - tileW) / 2, 1, tileW, 11, kStripText);
    TextCentred(kFN8, label, 1, 12, kW - 2, bottom - 12, kInk);
}

void Arrow(bool up, int cx, int cy)
{
    if (up) {
        Polygon({{cx - 4.0, cy + 2.5}, {cx + 4.0, cy + 2.5}, {cx + 0.0, cy - 2.5}}, kStripText);
    } else {
        Polygon({{cx - 4.0, cy - 2.5}, {cx + 4.0, cy - 2.5}, {cx + 0.0, cy + 2.5}}, kStripText);
    }
}

}  // namespace

void ShellArt()
{
    const char* pages[][3] = {{"TbChan", "F5", "Channel"},  {"TbParEq", "F6", "Par. EQ"}, {"TbGraEq", "F7", "Gra. EQ"},
                              {"TbDynEq", "F8", "Dyn. EQ"}, {"TbPlus", "+", "Adjust"},    {"TbMinus", "-", "Adjust"}};
    for (const auto& p : pages) {
        Button(p[1], p[2], kH - 2);
        Save(p[0], 0, 0, kW, kH);
    }
    // Channel up and down: the key tile shows the arrow.
    for (bool up : {true, false}) {
        Button("    ", "Channel", kH - 2);
        Arrow(up, kW / 2, 6);
        Save(up ? "TbPgUp" : "TbPgDn", 0, 0, kW, kH);
    }
    // The program's icon (48 x 48): a dark tile with the graphic EQ's bars and a green curve over
    // them, the station's picture at a glance.
    {
        constexpr int kIcon = 48;
        Clear(kStripTop);
        Bevel(0, 0, kIcon, kIcon, kKeyFace, kInk);
        const int bars[] = {14, 22, 30, 24, 16, 26, 20};
        for (int i = 0; i < 7; ++i) {
            Fill(6 + i * 5, 40 - bars[i], 3, bars[i], kBodyDark);
        }
        int x0 = 4;
        int y0 = 30;
        for (int x = 4; x <= 44; x += 4) {
            const int y = 24 + ((x / 4) % 4 == 0 ? -10 : (x / 4) % 4 == 2 ? 8 : 0);
            Line(x0, y0, x, y, kFocus);
            Line(x0, y0 + 1, x, y + 1, kFocus);
            x0 = x;
            y0 = y;
        }
        Save("AppIcon", 0, 0, kIcon, kIcon);
    }
    const char* sections[][3] = {{"TbBpChan", "F1", "Channel"},
                                 {"TbBpPeq", "F2", "Par. EQ"},
                                 {"TbBpGeq", "F3", "Gra. EQ"},
                                 {"TbBpDyn", "F4", "Dyn. EQ"}};
    for (const auto& s : sections) {
        for (bool in : {true, false}) {
            Button(s[1], s[2], kH - 7);
            Fill(3, kH - 4, kW - 6, 3, in ? kFocus : kTealOut);
            Save(std::string(s[0]) + (in ? "In" : "Out"), 0, 0, kW, kH);
        }
    }
}

}  // namespace gen
