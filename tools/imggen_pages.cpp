// Page backgrounds, the confirm box and the on-screen keyboard.
#include "imggen.h"

#include "pages/eq/engine/EqResponseEngine.h"
#include "pages/eq/engine/MeterScale.h"
#include "pages/geq/GeqGraph.h"
#include "panel/draw/Font.h"
#include "panel/draw/ImageNames.h"
#include "panel/draw/Tga.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

namespace gen {

namespace {

// The status strip and the panel body shared by every page; the I/O status item sits at the
// right of the strip (x 212..311), so titles stay left of it.
void PageBase(const char* title)
{
    Clear(kBody);
    Gradient(0, 0, 320, 17, kStripTop, kStripBottom);
    Fill(0, 17, 320, 1, kAccent);
    Fill(0, 18, 320, 1, kBodyLight);
    Fill(0, 239, 320, 1, kBodyDark);
    Fill(6, 4, 3, 10, kAccent);
    TextLeft(kFB10, title, 14, 0, 17, kStripText);
}

}  // namespace

// Sunken field well (light) and graph well (dark) as the pages put them under their fields and
// plots, and a field caption: the pieces each page adds to its background.
void Well(int x, int y, int w, int h)
{
    Fill(x, y, w, h, kWell);
    Fill(x - 1, y - 1, w + 1, 1, kBodyDark);
    Fill(x - 1, y - 1, 1, h + 1, kBodyDark);
    Fill(x - 1, y + h, w + 2, 1, kBodyLight);
    Fill(x + w, y - 1, 1, h + 2, kBodyLight);
}

void PlotWell(int x, int y, int w, int h)
{
    Fill(x, y, w, h, kPlot);
    Bevel(x - 1, y - 1, w + 2, h + 2, Rgb(90, 94, 100), kBodyLight);
}

void Caption(const char* text, int x, int y) { Text(kFN8, text, x, y, Rgb(48, 52, 56)); }

void Housing(int x, int y, int w, int h)
{
    Fill(x - 1, y - 1, w + 1, 1, kBodyDark);
    Fill(x - 1, y - 1, 1, h + 1, kBodyDark);
    Fill(x - 1, y + h, w + 2, 1, kBodyLight);
    Fill(x + w, y - 1, 1, h + 2, kBodyLight);
}

namespace {

// The grid index whose frequency is nearest to hz.
int GridIndexOf(double hz)
{
    int best = 0;
    for (int g = 1; g < kEqMaxPoints; ++g) {
        if (std::abs(EqGrid_Frequency(g) - hz) < std::abs(EqGrid_Frequency(best) - hz)) {
            best = g;
        }
    }
    return best;
}

}  // namespace

// An EQ graph's plot area as the graph draws on it: columns placed with the graph's own mapping
// of grid indexes (so 100 Hz, 1 kHz and 10 kHz lie exactly where the curve has them, lighter
// lines at 2..9 times each decade), dB lines at every dbStep with 0 dB stronger, frequency labels
// under the plot and dB labels left of it where the page leaves room.
void EqPlot(const EqPlotSpec& p)
{
    Fill(p.x, p.y, p.w, p.h, p.fill);
    Bevel(p.x - 1, p.y - 1, p.w + 2, p.h + 2, kBodyDark, kBodyLight);
    const int span = kEqGridLast - kEqGridFirst;
    const double factor = span > p.w ? double(p.w) / span : double(p.w - 1) / (span - 1);
    for (double decade : {10.0, 100.0, 1000.0, 10000.0}) {
        for (int m = 1; m <= 9; ++m) {
            const double hz = m * decade;
            if (hz < 20.0 || hz > 20000.0 || (m > 1 && !p.minorLines)) {
                continue;
            }
            const int column = p.x + static_cast<int>((GridIndexOf(hz) - kEqGridFirst) * factor);
            if (column < p.x || column >= p.x + p.w) {
                continue;
            }
            Fill(column, p.y, 1, p.h, m == 1 ? p.gridStrong : p.grid);
            if (m == 1 && p.labels) {
                const char* label = decade == 100.0     ? "100"
                                    : decade == 1000.0  ? "1k"
                                    : decade == 10000.0 ? "10k"
                                                        : nullptr;
                if (label != nullptr && p.labelInkTop >= 0) {
                    TextInk(kF8, label, column - (InkWidth(kF8, label) - 1) / 2, p.labelInkTop, Rgb(64, 68, 72));
                } else if (label != nullptr) {
                    const int width = TextWidth(kF8, label);
                    Text(kF8, label, column - width / 2, p.y + p.h + 1, Rgb(64, 68, 72));
                }
            }
        }
    }
    for (double db = p.dbMax; db >= p.dbMin; db -= p.dbStep) {
        const int row = p.y + static_cast<int>((p.dbMax - db) * p.h / (p.dbMax - p.dbMin) + 0.5);
        if (row <= p.y || row >= p.y + p.h - 1) {
            continue;
        }
        Fill(p.x, row, p.w, 1, db == 0.0 ? p.zero : p.grid);
        if (p.labels) {
            char text[8];
            std::snprintf(text, sizeof text, "%+d", static_cast<int>(db));
            const char* shown = db == 0.0 ? "0" : text;
            Text(kF8, shown, p.x - 3 - TextWidth(kF8, shown), row - CellHeight(kF8) / 2, Rgb(64, 68, 72));
        }
    }
}

namespace {

// The Channel page's final response: a light plot for the dark curve, -18..+12 dB.
void ChannelGraph()
{
    EqPlot({22, 33, 285, 60, -18, 12, 6, kLightPlot, kLightPlotGrid, kLightPlotDecade, kLightPlotZero, true});
}

// The graphic-EQ family's graph: the light curve and blue bars on a dark plot, -15..+15 dB. Its
// scale is placed by the bars' own geometry: each octave band's frequency centred under its bar
// (every third band, the octaves a user tunes by), a faint line up through that band, and the dB
// a bar reaches at +-12 and +-6 beside the plot on the row its end reaches, 0 dB stronger.
void GraphicGraph()
{
    const UiRect& p = kGeqPlot;
    const uint32_t ink = Rgb(48, 52, 56);
    Fill(p.x, p.y, p.w, p.h, kPlot);
    Bevel(p.x - 1, p.y - 1, p.w + 2, p.h + 2, kBodyDark, kBodyLight);
    static const char* const kOctaves[] = {"31", "63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"};
    for (int k = 0; k < 10; ++k) {
        const int band = 3 * k;
        // The column the band cursor marks in the bar: its centre.
        const int x = GeqBar_X(band);
        const int column = x + 2 + (x & 1);
        for (int y = p.y + 1; y < p.y + p.h; y += 2) {
            Pixel(column, y, Rgb(66, 74, 84));
        }
        TextInk(kF8, kOctaves[k], column - (InkWidth(kF8, kOctaves[k]) - 1) / 2, p.y + p.h + 3, ink);
    }
    for (int db : {12, 6, -6, -12}) {
        const int row = GeqBar_LevelRow(db);
        for (int x = p.x + 1; x < p.x + p.w; x += 2) {
            Pixel(x, row, Rgb(104, 112, 122));
        }
        char text[8];
        std::snprintf(text, sizeof text, "%+d", db);
        TextInk(kF8, text, p.x - 3 - InkWidth(kF8, text), row - InkHeight(kF8, text) / 2, ink);
    }
    const int zero = GeqBar_LevelRow(0);
    Fill(p.x, zero, p.w, 1, Rgb(128, 136, 146));
    TextInk(kFB8, "0", p.x - 3 - InkWidth(kFB8, "0"), zero - InkHeight(kFB8, "0") / 2, kInk);
}

// The All-channels page has room under its fields for a key to the graph's three marks: a bar is
// the offset every channel's band gets (at 0 dB a bar is a short dash on the 0 dB line, so a flat
// graph reads as a dashed line), the green line is the band the fields edit, and a yellow square
// over a band says some channel already sits at its +-12 dB limit there.
void DecorateAll()
{
    GraphicGraph();
    const uint32_t ink = Rgb(48, 52, 56);
    // Each mark on a chip of the plot, as the graph shows it, then its meaning.
    const int top = 198;
    int x = 9;
    auto chip = [&] {
        Fill(x, top, 11, 11, kPlot);
        Bevel(x - 1, top - 1, 13, 13, kBodyDark, kBodyLight);
    };
    auto entry = [&](const char* text) {
        x += 11 + 4;
        TextInk(kF8, text, x, top + 2, ink);
        x += InkWidth(kF8, text) + 12;
    };
    chip();
    Fill(x, top + 7, 11, 1, Rgb(128, 136, 146));
    Fill(x + 2, top + 2, 6, 6, kAccent);
    Fill(x + 2, top + 2, 1, 6, Rgb(40, 90, 170));
    Fill(x + 7, top + 2, 1, 6, Rgb(40, 90, 170));
    Fill(x + 3, top + 2, 1, 6, Rgb(150, 190, 240));
    entry("Band offset");
    chip();
    for (int y = 0; y < 11; ++y) {
        if (y % 3 < 2) {
            Pixel(x + 5, top + y, Rgb(60, 210, 60));
        }
    }
    entry("Selected band");
    chip();
    Fill(x + 4, top + 4, 4, 4, kYellow);
    entry(
        "Channel at \xB1"
        "12 dB");
}

}  // namespace

// The bar meter's own mapping of a negative value on a bar drawn down from its top: the bar
// covers height - trunc(v * scale + 0.5 + height) rows, the scale held in single precision.
void ReductionMarks(int tickX, int top, int height, int range, int step, bool numberLeft, uint32_t tick, uint32_t ink)
{
    const float scale = float(height) / float(range);
    for (int db = step; db <= range; db += step) {
        const int drop = static_cast<int>(std::trunc(-db * static_cast<double>(scale) + 0.5 + height));
        const int row = top + (height - drop) - 1;
        Fill(tickX, row, 2, 1, tick);
        TinyNumber(db, numberLeft ? tickX - 1 - TinyNumberWidth(db) : tickX + 3, row - 2, ink);
    }
}

namespace {

// The Channel page's meter scale: the large level bars (inputs at x 70..84, outputs at 103..117)
// with the dB marks between them at the rows the bars reach at those levels, the limiter's
// gain-reduction bar (103..118, rows 114..118) and the dynamic-EQ gain-reduction bars (126..146)
// with their marks on the right, in a housing.
void ChannelMeterScale()
{
    const uint32_t ink = Rgb(48, 52, 56);
    const uint32_t tick = Rgb(88, 92, 96);
    const float levelScale = float(kMeterLargeHeight) / float(kMeterLargeRange);
    for (int db : {0, 6, 12, 20, 36}) {
        // The first row a bar covers at this level.
        const int row = kMeterLargeTop + kMeterLargeHeight - MeterScale_Length(-db, levelScale, kMeterLargeHeight);
        Fill(86, row, 2, 1, tick);
        Fill(100, row, 2, 1, tick);
        TinyNumber(db, 94 - TinyNumberWidth(db) / 2, std::max(row - 2, kMeterLargeTop), ink);
    }
    TextCentred(kFN8, "IN", 70, 179, 15, 9, ink);
    TextCentred(kFN8, "OUT", 103, 179, 15, 9, ink);
    Text(kFN8, "GR", 121, 116 - CellHeight(kFN8) / 2, ink);
    // The group's panel (126..146) is filled in the body colour between its bars.
    Housing(126, kMeterDynTop, 21, kMeterDynHeight);
    ReductionMarks(149, kMeterDynTop, kMeterDynHeight, kMeterDynRange, 3, false, tick, ink);
    TextCentred(kFN8, "DYN", 126, 167, 21, 9, ink);
}

// The Channel page's captions: each names the field below it or beside it (mute box, the two
// levels, the delay with its three read-outs, the limiter's threshold and release).
void DecorateChannel()
{
    ChannelGraph();
    ChannelMeterScale();
    Caption("Mute", 24, 112);
    Caption("Input", 9, 128);
    Caption("Output", 9, 159);
    Caption("Delay", 163, 113);
    Caption("ms", 206, 128);
    Caption("ft", 206, 143);
    Caption("m", 206, 158);
    Caption("frames", 206, 173);
    Caption("Limiter", 255, 113);
    Caption("Threshold", 255, 128);
    Caption("Release", 255, 159);
}

// The Global view's three sub-pages show the cells of absent channels from their background
// (present ones come from the grid picture over it), and caption the field row below the grid.
void GlobalAbsentCells()
{
    for (int k = 0; k < 64; ++k) {
        const int x = 9 + 38 * (k % 8);
        const int y = 23 + 13 * (k / 8);
        Fill(x, y, 35, 11, Rgb(176, 180, 178));
        Outline(x, y, 35, 11, Rgb(150, 154, 152));
        char text[4];
        std::snprintf(text, sizeof text, "%d", k + 1);
        TextCentred(kF8, text, x, y + 1, 35, 9, Rgb(136, 140, 138));
    }
}

void DecorateGlobal0()
{
    GlobalAbsentCells();
    Caption("OK opens", 176, 132);
    Caption("Device", 8, 159);
    Caption("Input", 98, 159);
    Caption("Link", 138, 159);
    Caption("Cluster", 171, 159);
}

void DecorateGlobal1()
{
    GlobalAbsentCells();
    Caption("Device", 8, 159);
    Caption("Input", 98, 159);
    Caption("Link", 138, 159);
    Caption("Mapping", 251, 159);
}

void DecorateGlobal2()
{
    GlobalAbsentCells();
    Caption("Name", 8, 159);
    Caption("Icon", 98, 159);
    Caption("Colour", 138, 159);
}

// The Local view's headers: one per input on the input page, one per input pair on the output
// page (the page blanks the header of an input that feeds no channel).
void DecorateLocal0()
{
    for (int k = 0; k < 8; ++k) {
        char text[8];
        std::snprintf(text, sizeof text, "In %d", k + 1);
        Housing(9 + 38 * k, 20, 36, 11);  // a slot without a channel blanks its header
        Fill(9 + 38 * k, 20, 36, 11, Rgb(150, 154, 152));
        TextCentred(kF8, text, 9 + 38 * k, 20, 36, 11, kWell);
    }
}

void DecorateLocal1()
{
    for (int j = 0; j < 4; ++j) {
        char text[16];
        std::snprintf(text, sizeof text, "Inputs %d-%d", 2 * j + 1, 2 * j + 2);
        Housing(8 + 76 * j, 20, 74, 11);
        Fill(8 + 76 * j, 20, 74, 11, Rgb(150, 154, 152));
        TextCentred(kF8, text, 8 + 76 * j, 20, 74, 11, kWell);
    }
    Caption("Single", 98, 64);
}

// The preset list's panel {8, 60, 303, 126} shows the body colour between its two columns of
// cells; the right column reaches one pixel past the panel.
void DecoratePresetList() { Housing(8, 60, 304, 126); }

// The hint line {7, 212, 303, 21} is a panel filled in the body colour.
void DecorateUtility() { Housing(7, 212, 303, 21); }

}  // namespace

void Backgrounds()
{
    // Each page's own wells, captions and grids are added by its decorate step as the page is
    // built; until then a page shows the strip, its title and the body.
    struct Page {
        const char* name;
        const char* title;
        void (*decorate)();
    };
    static constexpr Page kPages[] = {
        {"Channel", "Channel", &DecorateChannel},
        {"Par_eq", "Parametric EQ", &DecorateParEq},
        {"Gra_eq", "Graphic EQ", &GraphicGraph},
        {"Dyn_eq", "Dynamic EQ", &DecorateDynEq},
        {"Full_eq", "3-Band Dynamics", &DecorateFullEq},
        {"Local0", "Local Inputs", &DecorateLocal0},
        {"Local1", "Local Outputs", &DecorateLocal1},
        {"Global0", "Global View", &DecorateGlobal0},
        {"Recall", "Recall Preset", &DecoratePresetList},
        {"Store", "Store Preset", &DecoratePresetList},
        {"Setup", "Setup", nullptr},
        {"Utility", "Utility", &DecorateUtility},
        {"All", "All Channels EQ", &DecorateAll},
        {"Group", "Group EQ", &GraphicGraph},
        {"Global1", "I/O Settings", &DecorateGlobal1},
        {"Global2", "Channel Config", &DecorateGlobal2},
    };
    for (const Page& p : kPages) {
        PageBase(p.title);
        if (p.decorate != nullptr) {
            p.decorate();
        }
        Save(p.name, 0, 0, 320, 240);
    }
}

void Confirm()
{
    // Fills the whole pop-up (80, 80, 150 x 100); the three text lines and the two buttons of the
    // box lie over it at (10, 24 / 39 / 54) and (57, 71) / (108, 71), a notice's Press OK button
    // at (84, 71) and the preset box's at (80, 73) to (145, 91): every one keeps at least 3 pixels
    // of the box's shading between it and the box's edge.
    Clear(kBody);
    const int x = 0;
    const int y = 0;
    const int w = 150;
    Gradient(x, y, w, 100, Rgb(88, 92, 100), Rgb(58, 62, 68));
    Bevel(x, y, w, 100, Rgb(150, 154, 160), Rgb(24, 26, 30));
    // A neutral title bar: the same picture serves every box (questions, notices, the lock key
    // entry), so it names none of them; a box's own words are its text lines.
    Gradient(x + 1, y + 1, w - 2, 18, kStripTop, kStripBottom);
    Fill(x + 1, y + 19, w - 2, 1, kAccent);
    // Well behind the text lines, as far from either side.
    Fill(x + 9, y + 23, 132, 48, Rgb(40, 42, 46));
    // Buttons.
    const char* labels[2] = {"No", "Yes"};
    const int bx[2] = {57, 108};
    for (int i = 0; i < 2; ++i) {
        RoundFill(x + bx[i], y + 71, 32, 21, 3, kKeyFace);
        RoundOutline(x + bx[i], y + 71, 32, 21, 3, kKeyEdge);
        Fill(x + bx[i] + 3, y + 89, 26, 1, Rgb(190, 194, 190));
        TextCentred(kFB8, labels[i], x + bx[i], y + 71, 32, 20, kInk);
    }
    Save("Confirm", 0, 0, w, 100);
}

// ---- keyboard ---------------------------------------------------------------------------------

namespace {

enum class KeyLook { Normal, Focused, Current };
enum class KeySymbol { None, Backspace, Tab, Caps, Shift, Return, Space };

struct Key {
    int x;  // screen position as the keyboard tables give it
    int y;
    int w;
    const char* label;
    KeySymbol symbol;
};

void KeySymbolDraw(KeySymbol s, int x, int y, int w, int h, uint32_t c)
{
    const double cx = x + w / 2.0;
    const double cy = y + h / 2.0;
    switch (s) {
    case KeySymbol::Backspace:
        ThickLine(cx - 5, cy, cx + 6, cy, 1.6, c);
        Polygon({{cx - 7, cy}, {cx - 3, cy - 4}, {cx - 3, cy + 4}}, c);
        break;
    case KeySymbol::Tab:
        ThickLine(cx - 5, cy, cx + 2, cy, 1.4, c);
        Polygon({{cx + 3, cy}, {cx, cy - 3}, {cx, cy + 3}}, c);
        Fill(int(cx) + 4, int(cy) - 3, 1, 7, c);
        break;
    case KeySymbol::Caps:
        Polygon(
            {{cx, cy - 5}, {cx + 5, cy}, {cx + 2, cy}, {cx + 2, cy + 2}, {cx - 2, cy + 2}, {cx - 2, cy}, {cx - 5, cy}},
            c);
        Fill(int(cx) - 2, int(cy) + 4, 5, 1, c);
        break;
    case KeySymbol::Shift:
        Polygon(
            {{cx, cy - 5}, {cx + 5, cy}, {cx + 2, cy}, {cx + 2, cy + 4}, {cx - 2, cy + 4}, {cx - 2, cy}, {cx - 5, cy}},
            c);
        break;
    case KeySymbol::Return:
        ThickLine(cx + 4, cy - 4, cx + 4, cy + 1, 1.4, c);
        ThickLine(cx + 4, cy + 1, cx - 3, cy + 1, 1.4, c);
        Polygon({{cx - 6, cy + 1}, {cx - 2, cy - 3}, {cx - 2, cy + 5}}, c);
        break;
    default: break;
    }
}

void DrawKey(const Key& k, int originX, int originY, KeyLook look)
{
    const int x = k.x - originX;
    const int y = k.y - originY;
    const int h = 14;
    uint32_t face = kKeyFace;
    uint32_t edge = kKeyEdge;
    uint32_t ink = kInk;
    if (look == KeyLook::Focused) {
        face = kFocus;
        edge = Rgb(0, 120, 0);
    }
    RoundFill(x, y, k.w, h, 2, face);
    if (look == KeyLook::Current) {
        RoundOutline(x, y, k.w, h, 2, kAccentDeep);
        RoundOutline(x + 1, y + 1, k.w - 2, h - 2, 1, kAccentDeep);
    } else {
        RoundOutline(x, y, k.w, h, 2, edge);
        if (look == KeyLook::Normal) {
            Fill(x + 2, y + h - 2, k.w - 4, 1, Rgb(204, 206, 204));
        }
    }
    if (k.symbol != KeySymbol::None) {
        KeySymbolDraw(k.symbol, x, y, k.w, h, ink);
        return;
    }
    if (k.label != nullptr && k.label[0] != '\0') {
        int font = kF8;
        if (TextWidth(font, k.label) > k.w - 2) {
            font = kFN8;
        }
        // Capitals centre on their cap height; an accent above them would meet the key's top
        // edge, so such a label moves down until its ink starts below the edge.
        const int width = TextWidth(font, k.label);
        const int left = x + (k.w - width + 1) / 2;
        int capTop = 0;
        int capBottom = 0;
        CapRows(font, &capTop, &capBottom);
        int top = y + (h - 1 - (capBottom - capTop + 1)) / 2 - capTop;
        FontTextInk box{};
        if (Font_TextInk(Font_Path(font), k.label, left, top, 1 << 20, 0, &box) && box.top < y + 1) {
            top += y + 1 - box.top;
        }
        Text(font, k.label, left, top, ink);
    }
}

std::vector<Key> BarKeys()
{
    return {{87, 161, 38, "Done", KeySymbol::None},
            {131, 161, 19, "abc", KeySymbol::None},
            {151, 161, 18, "123", KeySymbol::None},
            {170, 161, 18, "Int'l", KeySymbol::None},
            {195, 161, 38, "Cancel", KeySymbol::None}};
}

// Letter or international pane from its three rows of character keys (normal/shifted pairs).
std::vector<Key> LetterPane(const char* row0, const char* row1, const char* row1Extra[2], const char* row2,
                            const char* row3Extra[2], bool shifted, const char* r1ex2shift[2],
                            const char* r3ex2shift[2])
{
    std::vector<Key> keys;
    static std::deque<std::string> storage;  // labels must outlive the key list
    auto label = [&](const char* pair) {
        storage.emplace_back(1, shifted ? pair[1] : pair[0]);
        return storage.back().c_str();
    };
    for (int k = 0; k < 10; ++k) {
        keys.push_back({82 + 13 * k, 98, 12, label(row0 + 2 * k), KeySymbol::None});
    }
    keys.push_back({212, 98, 26, nullptr, KeySymbol::Backspace});
    keys.push_back({82, 112, 15, nullptr, KeySymbol::Tab});
    const int n1 = int(std::strlen(row1)) / 2;
    for (int k = 0; k < n1; ++k) {
        keys.push_back({98 + 13 * k, 112, 12, label(row1 + 2 * k), KeySymbol::None});
    }
    keys.push_back({215, 112, 11, shifted ? r1ex2shift[0] : row1Extra[0], KeySymbol::None});
    keys.push_back({227, 112, 11, shifted ? r1ex2shift[1] : row1Extra[1], KeySymbol::None});
    keys.push_back({82, 126, 20, nullptr, KeySymbol::Caps});
    for (int k = 0; k < 9; ++k) {
        keys.push_back({103 + 13 * k, 126, 12, label(row2 + 2 * k), KeySymbol::None});
    }
    keys.push_back({220, 126, 18, nullptr, KeySymbol::Return});
    keys.push_back({82, 140, 29, nullptr, KeySymbol::Shift});
    keys.push_back({112, 140, 100, "", KeySymbol::Space});
    keys.push_back({213, 140, 11, shifted ? r3ex2shift[0] : row3Extra[0], KeySymbol::None});
    keys.push_back({226, 140, 12, shifted ? r3ex2shift[1] : row3Extra[1], KeySymbol::None});
    return keys;
}

std::vector<Key> SymbolPane()
{
    std::vector<Key> keys;
    static const char* block[16] = {"$", "\x80", "\xA3", "\xA5", "[", "]", "{", "}",
                                    "<", ">",    "\\",   "=",    "@", "~", "&", "#"};
    const int bx[4] = {88, 99, 110, 121};
    const int by[4] = {98, 112, 126, 140};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            keys.push_back({bx[c], by[r], 9, block[4 * r + c], KeySymbol::None});
        }
    }
    static const char* digits[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "(", "0", ")"};
    const int dx[3] = {136, 153, 170};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            keys.push_back({dx[c], by[r], 15, digits[3 * r + c], KeySymbol::None});
        }
    }
    keys.push_back({191, 98, 9, "-", KeySymbol::None});
    keys.push_back({202, 98, 9, "+", KeySymbol::None});
    keys.push_back({213, 98, 20, nullptr, KeySymbol::Backspace});
    keys.push_back({191, 112, 9, "/", KeySymbol::None});
    keys.push_back({202, 112, 9, "*", KeySymbol::None});
    keys.push_back({213, 112, 9, ":", KeySymbol::None});
    keys.push_back({223, 112, 10, nullptr, KeySymbol::Tab});
    keys.push_back({191, 126, 9, ".", KeySymbol::None});
    keys.push_back({202, 126, 9, ",", KeySymbol::None});
    keys.push_back({213, 126, 20, nullptr, KeySymbol::Return});
    keys.push_back({191, 140, 31, "", KeySymbol::Space});
    keys.push_back({224, 140, 9, "%", KeySymbol::None});
    return keys;
}

void DrawSheet(const std::vector<Key>& keys, int originX, int originY, int w, int h, KeyLook look)
{
    Fill(0, 0, w, h, kBody);
    for (const Key& k : keys) {
        DrawKey(k, originX, originY, look);
    }
}

}  // namespace

void Keyboard()
{
    const char* letters0 = "qQwWeErRtTyYuUiIoOpP";
    const char* letters1 = "aAsSdDfFgGhHjJkKlL";
    const char* letters2 = "zZxXcCvVbBnNmM,!.*";
    const char* l1Extra[2] = {";", "'"};
    const char* l1Shift[2] = {":", "/"};
    const char* l3Extra[2] = {"-", "/"};
    const char* l3Shift[2] = {"_", "?"};
    const char* intl0 = "\xE1\xC1\xE0\xC0\xE4\xC4\xE2\xC2\xE5\xC5\xE3\xC3\xE6\xC6\xE7\xC7\xF1\xD1\xF8\xD8";
    const char* intl1 = "\xE9\xC9\xE8\xC8\xEB\xCB\xEA\xCA\xED\xCD\xEC\xCC\xEF\xCF\xEE\xCE\xDF\xDF";
    const char* intl2 = "\xF3\xD3\xF2\xD2\xF6\xD6\xF4\xD4\xF5\xD5\xFA\xDA\xF9\xD9\xFC\xDC\xFB\xDB";
    const char* i1Extra[2] = {"\xFD", "\xFF"};
    const char* i1Shift[2] = {"\xDD", "\xFF"};
    const char* i3Extra[2] = {"\xBF", "\xAB"};
    const char* i3Shift[2] = {"\xA1", "\xBB"};

    struct Sheet {
        const char* base;  // name without the F/B look letter, e.g. "Min"
        std::vector<Key> keys;
        bool focusedAndCurrent;  // the international small letters have no F and B sheets
    };
    const std::vector<Sheet> sheets = {
        {"Min", LetterPane(letters0, letters1, l1Extra, letters2, l3Extra, false, l1Shift, l3Shift), true},
        {"Maj", LetterPane(letters0, letters1, l1Extra, letters2, l3Extra, true, l1Shift, l3Shift), true},
        {"Num", SymbolPane(), true},
        {"IMin", LetterPane(intl0, intl1, i1Extra, intl2, i3Extra, false, i1Shift, i3Shift), false},
        {"IMaj", LetterPane(intl0, intl1, i1Extra, intl2, i3Extra, true, i1Shift, i3Shift), true},
    };
    const std::vector<Key> bar = BarKeys();
    const struct {
        const char* prefix;
        KeyLook look;
    } looks[3] = {{"Kb", KeyLook::Normal}, {"KbF", KeyLook::Focused}, {"KbB", KeyLook::Current}};
    for (const auto& l : looks) {
        Clear(kBody);
        DrawSheet(bar, 81, 159, 157, 17, l.look);
        Save(std::string(l.prefix) + "Sel", 0, 0, 157, 17);
        for (const Sheet& s : sheets) {
            if (l.look != KeyLook::Normal && !s.focusedAndCurrent) {
                continue;
            }
            Clear(kBody);
            DrawSheet(s.keys, 81, 97, 157, 60, l.look);
            Save(std::string(l.prefix) + s.base, 0, 0, 157, 60);
        }
    }

    // The overlay at (79, 57): title bar, the text field's well at (10, 20), the pane area and
    // the bar drawn in.
    Clear(kBody);
    Fill(0, 0, 161, 125, kBody);
    Gradient(1, 1, 159, 18, kStripTop, kStripBottom);
    Fill(1, 19, 159, 1, kAccent);
    Fill(6, 6, 3, 8, kAccent);
    TextLeft(kFB8, "Enter text", 13, 1, 18, kStripText);
    Fill(10, 20, 141, 16, kWell);
    Fill(9, 20, 1, 17, kBodyDark);
    Fill(9, 36, 143, 1, kBodyLight);
    Bevel(0, 0, 161, 125, kBodyLight, Rgb(60, 62, 66));
    Tga_Draw("KbSel", 2, 102);
    Save("KbBack", 0, 0, 161, 125);
}

}  // namespace gen
