// Geometry for the generated pictures, rasterised with pixel-centre sampling and written through
// the panel's own fill and line primitives.
#include "imggen.h"

#include "panel/draw/Font.h"
#include "panel/draw/ImageNames.h"
#include "panel/draw/Lcd.h"

#include <algorithm>
#include <cmath>

namespace gen {

// Turns shapes with fractional coordinates, stroke-built digits and bitmap text into calls on the
// panel's drawing primitives. The size-based helpers convert x, y, w, h into the inclusive corners
// those primitives take, and drop empty sizes. Round and slanted shapes hand an inside test to
// Raster, which samples it at pixel centres and paints horizontal runs; StrokeDigit is assembled
// from such shapes. The text functions look a font up by index and place it by its cell, its
// capitals or its ink. It all lands in one shared frame buffer, so whatever is drawn later covers
// what was drawn before.
void Fill(int x, int y, int w, int h, uint32_t colour)
{
    if (w > 0 && h > 0) {
        Lcd_FillRect(x, y, x + w - 1, y + h - 1, colour);
    }
}

void Pixel(int x, int y, uint32_t colour) { Lcd_FillRect(x, y, x, y, colour); }

void Outline(int x, int y, int w, int h, uint32_t colour)
{
    if (w > 0 && h > 0) {
        Lcd_DrawRect(x, y, x + w - 1, y + h - 1, colour);
    }
}

void Gradient(int x, int y, int w, int h, uint32_t top, uint32_t bottom)
{
    if (w > 0 && h > 0) {
        Lcd_FillGradient(x, y, x + w - 1, y + h - 1, top, bottom);
    }
}

// The dark edges go on last, so they own the bottom-left and top-right corner pixels that both
// colours touch.
void Bevel(int x, int y, int w, int h, uint32_t light, uint32_t dark)
{
    Fill(x, y, w, 1, light);
    Fill(x, y, 1, h, light);
    Fill(x, y + h - 1, w, 1, dark);
    Fill(x + w - 1, y, 1, h, dark);
}

void Line(int x0, int y0, int x1, int y1, uint32_t colour)
{
    Lcd_DrawLine(x0, y0, x1, y1, colour);
    Pixel(x1, y1, colour);  // the panel's lines stop short of their end
}

namespace {

// Fills every pixel whose centre lies inside `inside`, over the bounding box, row by row in runs.
template <class Inside>
void Raster(double x0, double y0, double x1, double y1, uint32_t colour, Inside inside)
{
    // The box grows by a pixel on each side so that rounding can't cut the shape; the inside test
    // alone decides what is painted.
    const int ix0 = int(std::floor(x0)) - 1;
    const int iy0 = int(std::floor(y0)) - 1;
    const int ix1 = int(std::ceil(x1)) + 1;
    const int iy1 = int(std::ceil(y1)) + 1;
    for (int y = iy0; y <= iy1; ++y) {
        int run = -1;
        // Runs one column past the box, where `in` is forced false, so that a run reaching the
        // right edge is still flushed. With columns 3 to 6 inside, the fill from 3 to 6 happens at
        // x = 7.
        for (int x = ix0; x <= ix1 + 1; ++x) {
            const bool in = x <= ix1 && inside(x + 0.5, y + 0.5);
            if (in && run < 0) {
                run = x;
            } else if (!in && run >= 0) {
                Lcd_FillRect(run, y, x - 1, y, colour);
                run = -1;
            }
        }
    }
}

// Projects the point onto the line and clamps the projection to the segment, so points beyond an
// end measure to that end. From (0,0) to (10,0), the point (13,4) gives t = 1.3, clamped to 1, and
// a distance of 5.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double len = dx * dx + dy * dy;
    // A segment of zero length would divide by zero; t = 0 measures to its single point instead.
    double t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double qx = ax + t * dx - px;
    const double qy = ay + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}

}  // namespace

// The distance test gives both ends round caps reaching half the width beyond the end points,
// hence the box widened by r. Equal end points draw a dot.
void ThickLine(double x0, double y0, double x1, double y1, double width, uint32_t colour)
{
    const double r = width / 2;
    Raster(std::min(x0, x1) - r, std::min(y0, y1) - r, std::max(x0, x1) + r, std::max(y0, y1) + r, colour,
           [&](double px, double py) { return SegmentDistance(px, py, x0, y0, x1, y1) <= r; });
}

// Compares squared distances, edge included. Disc(2, 2, 2) loses its corner pixels, as the centre
// (0.5, 0.5) gives 4.5 against 4, while (1.5, 0.5) gives 2.5 and is painted.
void Disc(double cx, double cy, double r, uint32_t colour)
{
    Raster(cx - r, cy - r, cx + r, cy + r, colour,
           [&](double px, double py) { return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r; });
}

// The width is taken inward from r, so the outer size doesn't depend on it; a width of r or more
// leaves a full disc.
void Ring(double cx, double cy, double r, double width, uint32_t colour)
{
    const double inner = std::max(0.0, r - width);
    Raster(cx - r, cy - r, cx + r, cy + r, colour, [&](double px, double py) {
        const double d = (px - cx) * (px - cx) + (py - cy) * (py - cy);
        return d <= r * r && d >= inner * inner;
    });
}

// Angles are in degrees from 0 to 360, counterclockwise from the right, and both limits are
// included.
void Arc(double cx, double cy, double r, double width, double fromDeg, double toDeg, uint32_t colour)
{
    const double inner = std::max(0.0, r - width);
    Raster(cx - r, cy - r, cx + r, cy + r, colour, [&](double px, double py) {
        const double d = (px - cx) * (px - cx) + (py - cy) * (py - cy);
        if (d > r * r || d < inner * inner) {
            return false;
        }
        // Screen y grows downward, so dy is negated to put 90 degrees at the top. atan2 gives -180
        // to 180, and the step after it moves the negative half to 180 to 360.
        double a = std::atan2(-(py - cy), px - cx) * 180.0 / 3.14159265358979;
        if (a < 0) {
            a += 360;
        }
        // A start greater than the end means the arc passes through 0: from 335 to 170 accepts 350
        // and 20 but rejects 200.
        return fromDeg <= toDeg ? (a >= fromDeg && a <= toDeg) : (a >= fromDeg || a <= toDeg);
    });
}

// Even-odd fill: a centre is inside when a ray to its right crosses an odd number of edges. The
// last point joins back to the first, so callers needn't repeat it.
void Polygon(const std::vector<Pt>& p, uint32_t colour)
{
    if (p.size() < 3) {
        return;
    }
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Pt& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    Raster(x0, y0, x1, y1, colour, [&](double px, double py) {
        bool in = false;
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            // The first test takes only edges with ends on different sides of py, which counts a
            // shared corner once and keeps horizontal edges away from the division. The edge (0,0)
            // to (4,4) at py = 1.5 crosses at x = 1.5, so it flips a centre at 0.5 but not one at
            // 2.5.
            if ((p[i].y > py) != (p[j].y > py) && px < (p[j].x - p[i].x) * (py - p[i].y) / (p[j].y - p[i].y) + p[i].x) {
                in = !in;
            }
        }
        return in;
    });
}

void RoundFill(int x, int y, int w, int h, int r, uint32_t colour)
{
    // The radius is held to half the shorter side, so the clamp limits below can't cross: 10 x 6
    // with r = 5 uses 3.
    r = std::min({r, w / 2, h / 2});
    Raster(x, y, x + w, y + h, colour, [&](double px, double py) {
        // Raster also tests the pixels just outside the rectangle. With r = 0 their centres lie
        // half a pixel away, which the 0.25 tolerance below would let in.
        if (px < x || px > x + w || py < y || py > y + h) {
            return false;
        }
        // The nearest point of the rectangle shrunk by r: distance from it matters only near the
        // edges and corners, which makes the corners round.
        const double cx = std::clamp(px, double(x + r), double(x + w - r));
        const double cy = std::clamp(py, double(y + r), double(y + h - r));
        // The 0.25 keeps small corners full. With r = 2 the corner pixel gives 4.5 against 4.25
        // and is cut; with r = 1 it gives 0.5 against 1.25 and stays.
        return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= double(r) * r + 0.25;
    });
}

// Keeps the pixels of the rounded shape that aren't in the same shape inset by one pixel with a
// radius one smaller. A 10 x 10 box with r = 2 has an 8 x 8 hole with r = 1.
void RoundOutline(int x, int y, int w, int h, int r, uint32_t colour)
{
    r = std::min({r, w / 2, h / 2});
    Raster(x, y, x + w, y + h, colour, [&](double px, double py) {
        auto inside = [&](double ox, double oy, double ow, double oh, double rr) {
            if (px < ox || px > ox + ow || py < oy || py > oy + oh) {
                return false;
            }
            const double cx = std::clamp(px, ox + rr, ox + ow - rr);
            const double cy = std::clamp(py, oy + rr, oy + oh - rr);
            return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= rr * rr + 0.25;
        };
        return inside(x, y, w, h, r) && !inside(x + 1, y + 1, w - 2, h - 2, std::max(0, r - 1));
    });
}

namespace {

// 3 x 5 digit patterns, one row of three bits each.
constexpr uint8_t kTiny[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

}  // namespace

// Covers one or two digits: each is 3 wide and advances by 4, so two take 4 + 3 = 7.
int TinyNumberWidth(int value) { return value >= 10 ? 7 : 3; }

// The value must not be negative, since a minus sign would index outside the digit table;
// TinySigned removes the sign first.
void TinyNumber(int value, int x, int y, uint32_t colour)
{
    const std::string s = std::to_string(value);
    for (char ch : s) {
        const int d = ch - '0';
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 3; ++c) {
                // The highest of the three bits is the left column: a row of 6 lights columns 0
                // and 1.
                if (kTiny[d][r] & (4 >> c)) {
                    Pixel(x + c, y + r, colour);
                }
            }
        }
        x += 4;
    }
}

// The sign takes 3 pixels and a gap of 1, matching the step in TinySigned: -12 is 4 + 7 = 11 wide.
int TinySignedWidth(int value) { return (value < 0 ? 4 : 0) + TinyNumberWidth(value < 0 ? -value : value); }

void TinySigned(int value, int x, int y, uint32_t colour)
{
    if (value < 0) {
        Fill(x, y + 2, 3, 1, colour);
        x += 4;
        value = -value;
    }
    TinyNumber(value, x, y, colour);
}

void EllipseArc(double cx, double cy, double rx, double ry, double width, double fromDeg, double toDeg, uint32_t colour)
{
    // The floor of 0.01 keeps the inner test from dividing by zero when the stroke is as thick as
    // the radius, and the shape then fills almost solid.
    const double irx = std::max(0.01, rx - width);
    const double iry = std::max(0.01, ry - width);
    Raster(cx - rx, cy - ry, cx + rx, cy + ry, colour, [&](double px, double py) {
        const double dx = px - cx;
        const double dy = py - cy;
        if ((dx * dx) / (rx * rx) + (dy * dy) / (ry * ry) > 1.0 ||
            (dx * dx) / (irx * irx) + (dy * dy) / (iry * iry) < 1.0) {
            return false;
        }
        // Dividing by the radii measures the angle as if the ellipse were a circle. With rx = 10
        // and ry = 20, the offset 5 right and 10 up is 45 degrees.
        double a = std::atan2(-dy / ry, dx / rx) * 180.0 / 3.14159265358979;
        if (a < 0) {
            a += 360;
        }
        return fromDeg <= toDeg ? (a >= fromDeg && a <= toDeg) : (a >= fromDeg || a <= toDeg);
    });
}

void StrokeDigit(int digit, double x, double y, double w, double h, double t, uint32_t c)
{
    const double l = x + t / 2;  // stroke centre lines
    const double r = x + w - t / 2;
    const double top = y + t / 2;
    const double bot = y + h - t / 2;
    const double cx = x + w / 2;
    const double rx = w / 2;
    const double half = h / 2;
    // Bowls: the upper one a little smaller than the lower one, as in a grotesque face.
    const double upH = h * 0.46;
    // Half a stroke taller than the remaining height, so the two bowls overlap at the waist. With
    // h = 20 and t = 2 they are 9.2 and 11.8 tall, 21 together.
    const double loH = h - upH + t / 2;
    const double upCy = y + upH / 2;
    const double loCy = y + h - loH / 2;
    switch (digit) {
    case 0: EllipseArc(cx, y + half, rx, half, t, 0, 360, c); break;
    case 1:
        ThickLine(cx + t * 0.4, top, cx + t * 0.4, bot + t / 2 - 0.01, t, c);
        ThickLine(cx + t * 0.4, top, cx - w * 0.32, top + h * 0.22, t * 0.9, c);
        break;
    case 2:
        // Runs from just below the right side over the top to just above the left; the diagonal
        // and the base complete the figure.
        EllipseArc(cx, upCy + t * 0.2, rx, upH / 2 + t * 0.2, t, 335, 170, c);
        ThickLine(r - t * 0.55, upCy + upH * 0.3, l, bot - t * 0.3, t, c);
        ThickLine(l, bot, r + t / 2 - 0.01, bot, t, c);
        break;
    case 3:
        // Both bowls are open on the left and meet at the waist, the upper one starting at its
        // bottom (270) and the lower one ending at its top (90).
        EllipseArc(cx, upCy, rx * 0.92, upH / 2, t, 270, 160, c);
        EllipseArc(cx, loCy, rx, loH / 2, t, 200, 90, c);
        break;
    case 4:
        ThickLine(r - w * 0.2, top, l, y + h * 0.68, t, c);
        ThickLine(l, y + h * 0.68, r + t / 2 - 0.01, y + h * 0.68, t, c);
        ThickLine(r - w * 0.2, top, r - w * 0.2, bot + t / 2 - 0.01, t, c);
        break;
    case 5:
        ThickLine(l + w * 0.08, top, r, top, t, c);
        ThickLine(l + w * 0.08, top, l + w * 0.02, y + h * 0.47, t, c);
        EllipseArc(cx, loCy, rx, loH / 2, t, 200, 140, c);
        break;
    case 6:
        EllipseArc(cx, loCy, rx, loH / 2, t, 0, 360, c);
        // The full-height ellipse supplies the back, from the upper right over the top and down
        // the left side.
        EllipseArc(cx, y + half, rx, half, t, 40, 200, c);
        break;
    case 7:
        ThickLine(l - t / 2 + 0.01, top, r, top, t, c);
        ThickLine(r, top, cx - w * 0.12, bot + t / 2 - 0.01, t, c);
        break;
    case 8:
        EllipseArc(cx, upCy, rx * 0.86, upH / 2, t, 0, 360, c);
        EllipseArc(cx, loCy, rx, loH / 2, t, 0, 360, c);
        break;
    // Draws a 9 for anything but 0 to 8: the 6 turned by 180 degrees, with the larger bowl on top
    // and the arc's angles shifted by 180.
    default:
        EllipseArc(cx, y + loH / 2, rx, loH / 2, t, 0, 360, c);
        EllipseArc(cx, y + half, rx, half, t, 220, 20, c);
        break;
    }
}

// ---- text -------------------------------------------------------------------------------------

int TextWidth(int font, const char* text)
{
    int sum = 0;
    int last = 0;
    int height = 0;
    Font_MeasureText(Font_Path(font), text, 1 << 20, &sum, 0, &last, &height);
    return sum;
}

int CellHeight(int font)
{
    FontRecord* f = nullptr;
    return Font_Load(Font_Path(font), &f) ? f->cellHeight : 0;
}

// Finds the first and last rows with ink in the letter H, counted from the top of the cell, both
// inclusive. Both stay 0 when the font doesn't load or the glyph is blank.
void CapRows(int font, int* top, int* bottom)
{
    FontRecord* f = nullptr;
    *top = 0;
    *bottom = 0;
    if (!Font_Load(Font_Path(font), &f)) {
        return;
    }
    const FontGlyph& g = f->glyph[size_t('H')];
    int first = -1;
    int last = -1;
    for (int k = 0; k < f->cellHeight; ++k) {
        // Sheet rows are stored bottom first, so the row index is flipped: with a sheet 100 high,
        // top 20 and k = 3, the row is 76.
        const uint8_t* row = f->bits + size_t(f->sheetHeight - 1 - (g.top + k)) * f->rowStride;
        for (int c = g.left; c < g.right; ++c) {
            // One bit per pixel, highest bit leftmost: column 10 is bit 0x20 of byte 1.
            if (row[c >> 3] & (0x80 >> (c & 7))) {
                if (first < 0) {
                    first = k;
                }
                last = k;
            }
        }
    }
    *top = std::max(first, 0);
    *bottom = std::max(last, 0);
}

void Text(int font, const char* text, int x, int top, uint32_t colour)
{
    Font_DrawText(Font_Path(font), text, x, top, 1 << 20, 0, colour, 0);
}

// Measures the ink as if drawn at 0, 0, then shifts the origin so the ink starts at the given
// point. An ink box starting at (1, 3) and a target of (20, 10) draw at (19, 7). Nothing is drawn
// when measuring fails.
void TextInk(int font, const char* text, int inkLeft, int inkTop, uint32_t colour)
{
    FontTextInk box{};
    if (!Font_TextInk(Font_Path(font), text, 0, 0, 1 << 20, 0, &box)) {
        return;
    }
    Text(font, text, inkLeft - box.left, inkTop - box.top, colour);
}

int InkWidth(int font, const char* text)
{
    FontTextInk box{};
    return Font_TextInk(Font_Path(font), text, 0, 0, 1 << 20, 0, &box) ? box.right - box.left : 0;
}

int InkHeight(int font, const char* text)
{
    FontTextInk box{};
    return Font_TextInk(Font_Path(font), text, 0, 0, 1 << 20, 0, &box) ? box.bottom - box.top : 0;
}

// Centres the capitals in the height rather than the whole cell. With capitals on rows 2 to 10 and
// h = 12, the spare is (12 - 9) / 2 = 1 and the cell starts at y - 1.
void TextLeft(int font, const char* text, int x, int y, int h, uint32_t colour)
{
    int capTop = 0;
    int capBottom = 0;
    CapRows(font, &capTop, &capBottom);
    const int capHeight = capBottom - capTop + 1;
    Text(font, text, x, y + (h - capHeight) / 2 - capTop, colour);
}

void TextCentred(int font, const char* text, int x, int y, int w, int h, uint32_t colour)
{
    const int width = TextWidth(font, text);
    // An odd spare pixel goes to the left: 15 in a width of 20 starts at 3. Text wider than the
    // box sticks out on both sides.
    TextLeft(font, text, x + (w - width + 1) / 2, y, h, colour);
}

}  // namespace gen
