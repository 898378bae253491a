// The image generator's drawing kit: everything ends in the panel's own primitives (Lcd_*,
// Font_DrawText, Tga_Draw), drawn into the frame buffer and cut out as 16-bit TGA files.
#pragma once

#include "panel/draw/Palette.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gen {

// RGB565 from 8-bit channels. Stored images keep 5 bits of green, so colours here use an even
// green (the odd bit would be dropped anyway).
constexpr uint32_t Rgb(int r, int g, int b)
{
    return (uint32_t(r >> 3) << 11) | (uint32_t((g >> 3) << 1) << 5) | uint32_t(b >> 3);
}

// The panel's palette: calm greys, one blue accent, green focus, yellow and red for attention.
// Where an image shows a colour the widgets also draw, it takes the widgets' name; its odd green
// bit is dropped in the stored image as in any other.
inline constexpr uint32_t kBody = kColourBody;
inline constexpr uint32_t kBodyLight = Rgb(214, 216, 214);
inline constexpr uint32_t kBodyDark = Rgb(140, 144, 142);
inline constexpr uint32_t kDark = kColourDark;
inline constexpr uint32_t kStripTop = Rgb(58, 62, 68);
inline constexpr uint32_t kStripBottom = Rgb(30, 32, 36);
inline constexpr uint32_t kStripText = Rgb(236, 238, 236);
inline constexpr uint32_t kAccent = kColourSelect;
inline constexpr uint32_t kAccentDeep = kColourHintInk;
inline constexpr uint32_t kInk = kColourInk;
inline constexpr uint32_t kWell = kColourWellArt;
inline constexpr uint32_t kFocus = kColourFocus;
inline constexpr uint32_t kFocusSoft = Rgb(120, 220, 120);
inline constexpr uint32_t kYellow = kColourNotice;
inline constexpr uint32_t kAlert = kColourAlert;
inline constexpr uint32_t kKeyFace = Rgb(236, 238, 236);
inline constexpr uint32_t kKeyEdge = Rgb(112, 116, 114);
inline constexpr uint32_t kPlot = Rgb(28, 32, 38);  // graph wells
inline constexpr uint32_t kPlotGrid = Rgb(60, 66, 74);
// The channel digits' window, a clear step darker than the channel field (0x632F) they sit in:
// an image cannot show the field's odd green, so a near colour would read as a seam.
inline constexpr uint32_t kDigitBack = Rgb(66, 68, 86);
inline constexpr uint32_t kDigitBackFocus = Rgb(0, 196, 0);  // the same step from the focus 0x07E0
inline constexpr uint32_t kTile = Rgb(50, 54, 60);
inline constexpr uint32_t kTileLight = Rgb(76, 82, 90);
inline constexpr uint32_t kGlyph = Rgb(226, 230, 226);
inline constexpr uint32_t kAmber = Rgb(232, 150, 40);
// The light plot of the Channel and parametric-EQ graphs, whose curves are dark greys: the fill,
// the minor and decade grid lines, and the 0 dB line.
inline constexpr uint32_t kLightPlot = Rgb(226, 230, 226);
inline constexpr uint32_t kLightPlotGrid = Rgb(206, 210, 206);
inline constexpr uint32_t kLightPlotDecade = Rgb(176, 180, 178);
inline constexpr uint32_t kLightPlotZero = Rgb(140, 144, 142);

enum FontId { kF8 = 0, kFN8 = 1, kFB8 = 2, kF10 = 3, kFB10 = 4, kF12 = 5 };

// Frame buffer set-up and output.
void Clear(uint32_t colour);
void Save(const std::string& name, int x, int y, int w, int h);
void SetOutput(const std::string& folder);
int SavedCount();

// Text (Windows-1252 bytes).
int TextWidth(int font, const char* text);
int CellHeight(int font);
// Rows of the cell from its top where capital letters start and end (inclusive).
void CapRows(int font, int* top, int* bottom);
void Text(int font, const char* text, int x, int top, uint32_t colour);
// Capitals centred vertically in the box, the text centred horizontally.
void TextCentred(int font, const char* text, int x, int y, int w, int h, uint32_t colour);
void TextLeft(int font, const char* text, int x, int y, int h, uint32_t colour);
// Text placed by its ink rather than its cell: the first inked column at inkLeft, the first inked
// row at inkTop; and the size of the ink a text draws.
void TextInk(int font, const char* text, int inkLeft, int inkTop, uint32_t colour);
int InkWidth(int font, const char* text);
int InkHeight(int font, const char* text);

// Shapes.
void Fill(int x, int y, int w, int h, uint32_t colour);
void Pixel(int x, int y, uint32_t colour);
void Outline(int x, int y, int w, int h, uint32_t colour);
void Gradient(int x, int y, int w, int h, uint32_t top, uint32_t bottom);
void Bevel(int x, int y, int w, int h, uint32_t light, uint32_t dark);
void RoundFill(int x, int y, int w, int h, int r, uint32_t colour);
void RoundOutline(int x, int y, int w, int h, int r, uint32_t colour);
void Line(int x0, int y0, int x1, int y1, uint32_t colour);  // both ends drawn
void ThickLine(double x0, double y0, double x1, double y1, double width, uint32_t colour);
void Disc(double cx, double cy, double r, uint32_t colour);
void Ring(double cx, double cy, double r, double width, uint32_t colour);
struct Pt {
    double x;
    double y;
};
void Polygon(const std::vector<Pt>& points, uint32_t colour);
void Arc(double cx, double cy, double r, double width, double fromDeg, double toDeg, uint32_t colour);
// 3 x 5 digits for the tiniest labels (channel cells, band numbers).
void TinyNumber(int value, int x, int y, uint32_t colour);
int TinyNumberWidth(int value);
// The same with a three-pixel minus before a negative number.
void TinySigned(int value, int x, int y, uint32_t colour);
int TinySignedWidth(int value);
// A stroked sans-serif digit filling the box.
void StrokeDigit(int digit, double x, double y, double w, double h, double thickness, uint32_t colour);
void EllipseArc(double cx, double cy, double rx, double ry, double width, double fromDeg, double toDeg,
                uint32_t colour);

// Page pieces: a light field well, a dark graph well (both with a one-pixel sunken edge outside
// the given rectangle) and a field caption in the narrow face.
void Well(int x, int y, int w, int h);
void PlotWell(int x, int y, int w, int h);
void Caption(const char* text, int x, int y);
// A sunken one-pixel edge just outside a rectangle that a panel fills with the body colour 0xBDF7:
// an image cannot show that colour's odd green, so its fill meets this edge rather than the art's
// body in a near colour.
void Housing(int x, int y, int w, int h);
// An EQ graph's plot: its rectangle, dB range and line step, the fill, the grid, the stronger
// decade and 0 dB lines, and whether the labels go outside it.
struct EqPlotSpec {
    int x, y, w, h;
    double dbMin, dbMax, dbStep;
    uint32_t fill, grid, gridStrong, zero;
    bool labels;
    bool minorLines = true;  // 2..9 times each decade
    // The first row of the frequency labels' ink, where the page fixes the room under the plot;
    // else the labels' cells start right under it.
    int labelInkTop = -1;
};
void EqPlot(const EqPlotSpec& spec);
// dB marks of gain-reduction bars that hang from the top (range dB over height rows): for each
// reduction in steps of `step` dB, a two-pixel tick at tickX on the last row a bar covers at that
// reduction, and its number right of the tick (or, with numberLeft, ending left of it).
void ReductionMarks(int tickX, int top, int height, int range, int step, bool numberLeft, uint32_t tick, uint32_t ink);
// The parametric and dynamic EQ pages' wells, scales and captions.
void DecorateParEq();
void DecorateDynEq();
void DecorateFullEq();

// The image groups.
void Backgrounds();
void Confirm();
void Keyboard();
void Digits();
void SmallImages();
void Graphs();
void GlobalAndGroup();
void Icons();
// The desktop window's toolbar buttons.
void ShellArt();

}  // namespace gen
