// panel-snap: pictures of the panel for a person to look at.
//
//   panel-snap contact <out.png>            every embedded image and every font's characters
//   panel-snap image <name> <out.png>       one image, doubled
//   panel-snap font <index> <out.png>       one font's characters, doubled
//   panel-snap screen <out.png> [name x y]...  draws images into the frame buffer, writes it doubled
//   panel-snap widgets <dir>                each composed widget screen, doubled, as widgets-<name>.png
//   panel-snap pages <out.png> [root]       every top-level page of the real UI build, labelled
//                                           (on a fresh preset root under /tmp unless one is given)
#include "PageSheet.h"
#include "PngWrite.h"
#include "WidgetScreens.h"
#include "panel/draw/Font.h"
#include "panel/draw/ImageNames.h"
#include "panel/draw/Lcd.h"
#include "panel/draw/Palette.h"
#include "panel/draw/Tga.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs one picture command chosen by the first argument and writes PNG output. Contact and
// FontSheet build a large Canvas piece by piece: Prepare wipes the single shared frame buffer, an
// image or text is drawn near its origin, and Take copies it out before the next wipe. The image,
// screen and widgets commands write the frame buffer itself, while Pages writes a sheet that
// PageSheet_Draw fills. The exit code is 0 on success, 1 when a command fails and 2 for wrong
// usage.
constexpr uint32_t kSheetBack = 0x4208;
constexpr uint32_t kLabel = 0xE71C;

// A picture larger than the panel, stored row by row with w cells to a row, in the 565 colours
// that Png_Write565 takes.
struct Canvas {
    int w;
    int h;
    std::vector<uint32_t> cells;
    // The cast makes the product size_t, so a large sheet doesn't overflow int.
    Canvas(int width, int height) : w(width), h(height), cells(size_t(width) * height, kSheetBack) {}
    // Copies a region of the frame buffer onto the canvas.
    void Take(int fx, int fy, int fw, int fh, int cx, int cy)
    {
        for (int y = 0; y < fh; ++y) {
            for (int x = 0; x < fw; ++x) {
                const int tx = cx + x;
                const int ty = cy + y;
                // Parts that fall outside the canvas are dropped, so a layout that runs over loses
                // pixels rather than writing past the cells.
                if (tx >= 0 && ty >= 0 && tx < w && ty < h) {
                    cells[size_t(ty) * w + tx] = Lcd_GetPixel(fx + x, fy + y);
                }
            }
        }
    }
};

// Anything drawn earlier and not yet copied out is lost here.
void Prepare(uint32_t colour)
{
    Lcd_Init(nullptr);
    Lcd_AddDirtyRect(0, 0, kLcdWidth - 1, kLcdHeight - 1);
    Lcd_FillRect(0, 0, kLcdWidth - 1, kLcdHeight - 1, colour);
}

int TextWidth(int font, const char* text)
{
    int sum = 0, last = 0, height = 0;
    Font_MeasureText(Font_Path(font), text, 1 << 20, &sum, 0, &last, &height);
    return sum;
}

// Draws a label into the frame buffer and onto the canvas.
int Label(Canvas& c, const char* text, int x, int y, int font = 0)
{
    // This wipes the frame buffer, so a caller must Take its own picture before it labels it.
    Prepare(kSheetBack);
    Font_DrawText(Font_Path(font), text, 0, 0, kLcdWidth, 0, kLabel, 0);
    // Two spare columns follow the text, and the width stops at the panel's, as the frame buffer
    // holds no more. The return value lets a caller place something after the label.
    const int w = std::min(TextWidth(font, text) + 2, kLcdWidth);
    // Copies 20 rows whatever the font, so the background covers that whole strip of the canvas.
    c.Take(0, 0, w, 20, x, y);
    return w;
}

// Works out every position first, because the canvas needs its size before anything is drawn, then
// draws images, widget screens, fonts and the list of missing images from top to bottom.
int Contact(const char* out)
{
    constexpr int kWidth = 1340;
    constexpr int kGap = 8;
    constexpr int kLabelHeight = 15;
    struct Item {
        int number;
        int w;
        int h;
    };
    std::vector<Item> items;
    std::vector<std::string> missing;
    // Image numbers start at 1 and include kImageCount itself.
    for (int n = 1; n <= kImageCount; ++n) {
        TgaHeader h{};
        if (Tga_Find(Image_Name(n), &h, nullptr)) {
            items.push_back({n, h.width, h.height});
        } else {
            missing.push_back(Image_Name(n));
        }
    }
    // Shelf layout in image-number order.
    struct Place {
        int x;
        int y;
    };
    // Runs parallel to items: places[i] is the corner of items[i].
    std::vector<Place> places;
    int x = kGap;
    int y = 30;
    int shelf = 0;
    for (const Item& it : items) {
        // A narrow image still gets 60 columns, to leave some room for its label.
        const int w = std::max(it.w, 60);
        // Starts a new shelf when the image and its right margin don't fit: at x = 1200 a width of
        // 140 needs 1348, over 1340. The shelf is as tall as its tallest image, plus room for the
        // label and a gap.
        if (x + w + kGap > kWidth) {
            x = kGap;
            y += shelf + kLabelHeight + kGap;
            shelf = 0;
        }
        places.push_back({x, y});
        x += w + kGap;
        shelf = std::max(shelf, it.h);
    }
    // The composed widget screens, four to a row, below the images.
    const int screensTop = y + shelf + kLabelHeight + 2 * kGap + 10;
    const int screensPerRow = (kWidth - kGap) / (kLcdWidth + kGap);
    // Rounds up, so a partly filled last row counts: 9 screens at four to a row need 3 rows.
    const int screenRows = (kWidgetScreenCount + screensPerRow - 1) / screensPerRow;
    int fontsTop = screensTop + 20 + screenRows * (kLcdHeight + kLabelHeight + kGap) + 10;
    // Fonts: 16 x 14 characters each, in cells of (cell width + 4) x (cell height + 4).
    int fontsHeight = 0;
    for (int f = 0; f < kFontCount; ++f) {
        FontRecord* rec = nullptr;
        if (Font_Load(Font_Path(f), &rec)) {
            // The 224 characters from 32 to 255 fill 14 rows of 16; the 30 allows for the heading
            // and spacing.
            fontsHeight += 14 * (rec->cellHeight + 4) + 30;
        }
    }
    // Two columns need about half the summed height. The 320 is slack for uneven columns and the
    // missing list, and the unused part is cut off at the end.
    Canvas canvas(kWidth, fontsTop + fontsHeight / 2 + 320);
    const int titleWidth = Label(canvas, "Panel images: number, name, size.", kGap, 6, 4);
    Label(canvas, "Fonts: characters 32..255 (cp1252).", kGap + titleWidth + 12, 6, 4);
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        Prepare(0);
        Tga_Draw(Image_Name(it.number), 0, 0);
        canvas.Take(0, 0, it.w, it.h, places[i].x, places[i].y);
        char label[48];
        std::snprintf(label, sizeof label, "%d %s %dx%d", it.number, Image_Name(it.number), it.w, it.h);
        // Labels under images at least 100 wide use font 0, the others font 1.
        Label(canvas, label, places[i].x, places[i].y + it.h + 1, it.w >= 100 ? 0 : 1);
    }
    Label(canvas, "Widget screens (through the screen painter):", kGap, screensTop, 4);
    for (int i = 0; i < kWidgetScreenCount; ++i) {
        const int sx = kGap + (i % screensPerRow) * (kLcdWidth + kGap);
        const int sy = screensTop + 20 + (i / screensPerRow) * (kLcdHeight + kLabelHeight + kGap);
        WidgetScreens_Draw(i);
        // The copy has to come before the label, which reuses the frame buffer.
        canvas.Take(0, 0, kLcdWidth, kLcdHeight, sx, sy);
        Label(canvas, WidgetScreens_Name(i), sx, sy + kLcdHeight + 1, 0);
    }
    // Fonts in two columns.
    int column = 0;
    // The next free row of each column; the columns advance separately because fonts differ in
    // height.
    int colY[2] = {fontsTop, fontsTop};
    for (int f = 0; f < kFontCount; ++f) {
        FontRecord* rec = nullptr;
        const char* path = Font_Path(f);
        const int baseX = kGap + column * (kWidth / 2);
        if (!Font_Load(path, &rec)) {
            Label(canvas, (std::string("missing font ") + path).c_str(), baseX, colY[column]);
            colY[column] += 20;
            // Skips the column switch at the end of the loop, so the next font goes right below
            // this note.
            continue;
        }
        const int cw = rec->cellWidth + 4;
        const int ch = rec->cellHeight + 4;
        Label(canvas, path + 1, baseX, colY[column], 2);
        const int top = colY[column] + 18;
        for (int code = 32; code < 256; ++code) {
            const char text[2] = {char(code), 0};
            Prepare(0xFFDE);
            Font_DrawText(path, text, 2, 2, kLcdWidth, 0, kColourInk, 0);
            // Sixteen codes to a row: code 65 is 33 past the start, so column 1 of row 2. Copying
            // one pixel less than the cell each way leaves sheet background as grid lines.
            canvas.Take(0, 0, cw - 1, ch - 1, baseX + ((code - 32) % 16) * cw, top + ((code - 32) / 16) * ch);
        }
        colY[column] = top + 14 * ch + 14;
        column = 1 - column;
    }
    int textY = std::max(colY[0], colY[1]) + 6;
    std::string line = "Named but without a resource: ";
    for (size_t i = 0; i < missing.size(); ++i) {
        line += missing[i];
        line += i + 1 < missing.size() ? ", " : "";
        // A line is written once it passes 40 characters, and also at the last name, so no
        // remainder is lost. With nothing missing the loop doesn't run and the heading isn't drawn
        // either.
        if (line.size() > 40 || i + 1 == missing.size()) {
            Label(canvas, line.c_str(), kGap, textY, 0);
            textY += 16;
            line.clear();
        }
    }
    // Only the height shrinks. Rows are stored in order and the width is unchanged, so the writer
    // just stops earlier.
    canvas.h = std::min(canvas.h, textY + kGap);
    return Png_Write565(out, canvas.cells.data(), canvas.w, canvas.h, canvas.w, 1) ? 0 : 1;
}

// One font's characters 32..255 in a 16 x 14 grid, doubled.
int FontSheet(int font, const char* out)
{
    FontRecord* rec = nullptr;
    const char* path = Font_Path(font);
    // The null test comes first so that an index without a path never reaches Font_Load.
    if (path == nullptr || !Font_Load(path, &rec)) {
        std::fprintf(stderr, "no font %d\n", font);
        return 1;
    }
    const int cw = rec->cellWidth + 4;
    const int ch = rec->cellHeight + 4;
    // Leaves 8 columns on each side, 26 rows above the grid for the heading and 14 below it.
    Canvas canvas(16 * cw + 16, 14 * ch + 40);
    Label(canvas, path + 1, 8, 4, 2);
    for (int code = 32; code < 256; ++code) {
        const char text[2] = {char(code), 0};
        Prepare(0xFFDE);
        Font_DrawText(path, text, 2, 2, kLcdWidth, 0, kColourInk, 0);
        canvas.Take(0, 0, cw - 1, ch - 1, 8 + ((code - 32) % 16) * cw, 26 + ((code - 32) / 16) * ch);
    }
    return Png_Write565(out, canvas.cells.data(), canvas.w, canvas.h, canvas.w, 2) ? 0 : 1;
}

// Draws against the given root, or against a temporary folder that lasts only for this call.
int Pages(const char* out, const char* givenRoot)
{
    std::string root;
    if (givenRoot != nullptr) {
        root = givenRoot;
    } else {
        std::string pattern = (std::filesystem::temp_directory_path() / "panel-snap-XXXXXX").string();
        // mkdtemp replaces the trailing X characters in place, so afterwards pattern holds the
        // real folder name.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "panel-snap: cannot make a folder under %s\n",
                         std::filesystem::temp_directory_path().c_str());
            return 1;
        }
        root = pattern;
    }
    PageSheet sheet;
    std::string error;
    const bool drawn = PageSheet_Draw(root, &sheet, &error);
    // Cleans up before the result is checked, so a failed drawing also leaves no folder behind. A
    // root given by the user is kept.
    if (givenRoot == nullptr) {
        // With an error code, a failed removal doesn't throw and the picture is still written.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    if (!drawn) {
        std::fprintf(stderr, "panel-snap: %s\n", error.c_str());
        return 1;
    }
    return Png_Write565(out, sheet.cells.data(), sheet.width, sheet.height, sheet.width, 1) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Each command checks its argument count before reading the arguments; one with too few falls
    // through to the usage text.
    if (argc >= 3 && std::strcmp(argv[1], "pages") == 0) {
        return Pages(argv[2], argc >= 4 ? argv[3] : nullptr);
    }
    if (argc >= 4 && std::strcmp(argv[1], "font") == 0) {
        // atoi gives 0 for text that isn't a number, which selects font 0.
        return FontSheet(std::atoi(argv[2]), argv[3]);
    }
    if (argc >= 3 && std::strcmp(argv[1], "contact") == 0) {
        return Contact(argv[2]);
    }
    if (argc >= 4 && std::strcmp(argv[1], "image") == 0) {
        TgaHeader h{};
        if (!Tga_Find(argv[2], &h, nullptr)) {
            std::fprintf(stderr, "no image %s\n", argv[2]);
            return 1;
        }
        Prepare(0);
        Tga_Draw(argv[2], 0, 0);
        // The picture is cut to the panel's size, as the frame buffer holds no more. The row
        // stride stays kLcdWidth even for a narrower image.
        return Png_Write565(argv[3], Lcd_Cells(), std::min<int>(h.width, kLcdWidth),
                            std::min<int>(h.height, kLcdHeight), kLcdWidth, 2)
                   ? 0
                   : 1;
    }
    if (argc >= 3 && std::strcmp(argv[1], "screen") == 0) {
        Prepare(0);
        // Takes arguments in threes and ignores an incomplete group at the end. Later images cover
        // earlier ones.
        for (int i = 3; i + 2 < argc; i += 3) {
            Tga_Draw(argv[i], std::atoi(argv[i + 1]), std::atoi(argv[i + 2]));
        }
        return Png_WriteFrameBuffer(argv[2]) ? 0 : 1;
    }
    if (argc >= 3 && std::strcmp(argv[1], "widgets") == 0) {
        for (int i = 0; i < kWidgetScreenCount; ++i) {
            WidgetScreens_Draw(i);
            const std::string path = std::string(argv[2]) + "/widgets-" + WidgetScreens_Name(i) + ".png";
            // Stops at the first file that can't be written; those already written stay.
            if (!Png_WriteFrameBuffer(path)) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
        return 0;
    }
    std::fprintf(stderr,
                 "usage: %s contact out.png | pages out.png [root] | image name out.png | screen out.png [name x y]... "
                 "| widgets dir\n",
                 argv[0]);
    return 2;
}
