#include "panel/draw/Tga.h"

#include "RORiv/Node/ByteOrder.h"
#include "panel/draw/Lcd.h"
#include "panel/draw/Resource.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>
#include <string_view>

namespace {

constexpr size_t kNameBuffer = 64;

// Header, pixels and the number of pixel bytes the resource really holds behind them.
struct TgaView {
    TgaHeader header;
    const uint8_t* pixels;
    const uint32_t* cells = nullptr;  // the pixels as cells, top row first, when converted
};

void CopyRow(const uint8_t* src, uint32_t* dst, int count);

bool LookUpImage(const char* name, TgaView* view);

// The images found so far, by name, each with its pixels once converted to cells: a page paint
// blits the same images over and over, and both the look-up by name (without regard to case)
// and the conversion of every pixel cost more than copying the cells. An entry holds until the
// resources change. It is a cache apart from the fonts': images are many, found by probing, and
// one not found is remembered too.
constexpr int kImageSlots = 256;
constexpr int kImageProbes = 8;
struct CachedImage {
    char name[kNameBuffer];
    uint32_t generation;
    bool found;
    TgaView view;
    std::vector<uint32_t> cells;  // drawable images: row r (from the top) at r * width
};
CachedImage g_images[kImageSlots];

uint32_t NameHash(const char* name)
{
    uint32_t h = 2166136261u;
    for (const char* c = name; *c != '\0'; ++c) {
        h = (h ^ static_cast<uint8_t>(*c)) * 16777619u;
    }
    return h;
}

void ConvertImage(CachedImage* c)
{
    const int width = c->view.header.width;
    const int height = c->view.header.height;
    c->cells.resize(size_t(width) * height);
    for (int r = 0; r < height; ++r) {
        // Stored rows run bottom-up whatever the descriptor says.
        CopyRow(c->view.pixels + size_t(height - 1 - r) * width * 2, c->cells.data() + size_t(r) * width, width);
    }
    c->view.cells = c->cells.data();
}

bool FindImage(const char* name, TgaView* view)
{
    if (name == nullptr) {
        return false;
    }
    const size_t length = std::strlen(name);
    if (length >= kNameBuffer) {
        return LookUpImage(name, view);
    }
    const uint32_t generation = Resource_Generation();
    const uint32_t hash = NameHash(name);
    CachedImage* free = nullptr;
    for (int k = 0; k < kImageProbes; ++k) {
        CachedImage& c = g_images[(hash + k) % kImageSlots];
        if (c.generation == generation && std::strcmp(c.name, name) == 0) {
            *view = c.view;
            return c.found;
        }
        if (free == nullptr && c.generation != generation) {
            free = &c;
        }
    }
    CachedImage& c = free != nullptr ? *free : g_images[hash % kImageSlots];
    c.view = TgaView{};
    c.cells.clear();
    c.found = LookUpImage(name, &c.view);
    c.generation = generation;
    std::memcpy(c.name, name, length + 1);
    if (c.found && Tga_IsDrawable(c.view.header)) {
        ConvertImage(&c);
    }
    *view = c.view;
    return c.found;
}

bool LookUpImage(const char* name, TgaView* view)
{
    // The resource name is the image name plus ".TGA" in a 64-character buffer; a longer name
    // cannot name a resource.
    const size_t length = std::strlen(name);
    if (length + 4 >= kNameBuffer) {
        return false;
    }
    char buffer[kNameBuffer];
    std::memcpy(buffer, name, length);
    std::memcpy(buffer + length, ".TGA", 5);
    const std::span<const uint8_t> bytes = Resource_Find(std::string_view(buffer, length + 4));
    if (bytes.empty() || !Tga_ParseHeader(bytes, &view->header)) {
        return false;
    }
    const size_t pixelStart = kTgaHeaderSize + size_t{view->header.idLength};
    if (pixelStart > bytes.size()) {
        return false;
    }
    // A drawable image must hold every pixel its header promises; a short one is refused rather
    // than read past its end.
    if (Tga_IsDrawable(view->header) &&
        size_t{view->header.width} * view->header.height * 2 > bytes.size() - pixelStart) {
        return false;
    }
    view->pixels = bytes.data() + pixelStart;
    return true;
}

// One row of stored ARGB1555 pixels (little-endian) into RGB565 cells.
void CopyRow(const uint8_t* src, uint32_t* dst, int count)
{
    for (int i = 0; i < count; ++i) {
        dst[i] = Tga_PixelTo565(Le_GetU16(src + 2 * i));
    }
}

// Copies pictures rows [row0, row1] and columns [col0, col1) (counted from the top-left of the
// picture) to the screen with picture cell (col0, row0) at (x, y), inside the update rectangle.
void ReplayImage(const char* name, const char*, const int32_t* v, uint32_t)
{
    Tga_DrawRange(name, v[0], v[1], v[2], v[3], v[4], v[5]);
}

void Blit(const char* name, const TgaView& v, int x, int y, int col0, int col1, int row0, int row1)
{
    if (DrawList_Recording() != nullptr) {
        DrawEntry e{};
        e.op = DrawOp::Image;
        e.replay = &ReplayImage;
        const int32_t numbers[6] = {x, y, col0, col1, row0, row1};
        std::copy(std::begin(numbers), std::end(numbers), e.v);
        const int64_t right = int64_t{x} + (int64_t{col1} - col0) - 1;
        const int64_t bottom = int64_t{y} + (int64_t{row1} - row0);
        e.box = LcdRect{static_cast<int32_t>(std::max<int64_t>(x, 0)), static_cast<int32_t>(std::max<int64_t>(y, 0)),
                        static_cast<int32_t>(std::min<int64_t>(right, kLcdWidth - 1)),
                        static_cast<int32_t>(std::min<int64_t>(bottom, kLcdHeight - 1))};
        DrawList_Add(e, name, nullptr);
        if (!DrawList_Drawing()) {
            return;
        }
    }
    LcdRect clip;
    if (!Lcd_UpdateClip(&clip) || col0 >= col1 || row0 > row1) {
        return;
    }
    const int64_t dx = int64_t{x} - col0;
    const int64_t dy = int64_t{y} - row0;
    // Narrow the picture range to what lands inside the clip, once per call.
    const int64_t c0 = std::max<int64_t>(col0, clip.x0 - dx);
    const int64_t c1 = std::min<int64_t>(col1, int64_t{clip.x1} + 1 - dx);
    const int64_t r0 = std::max<int64_t>(row0, clip.y0 - dy);
    const int64_t r1 = std::min<int64_t>(row1, clip.y1 - dy);
    if (c0 >= c1 || r0 > r1) {
        return;
    }
    const int width = v.header.width;
    const int height = v.header.height;
    uint32_t* cells = Lcd_Cells();
    const int count = static_cast<int>(c1 - c0);
    for (int64_t r = r0; r <= r1; ++r) {
        uint32_t* dst = cells + (r + dy) * kLcdWidth + (c0 + dx);
        if (v.cells != nullptr) {
            std::memcpy(dst, v.cells + size_t(r) * width + size_t(c0), size_t(count) * sizeof(uint32_t));
            continue;
        }
        // Stored rows run bottom-up whatever the descriptor says.
        const uint8_t* src = v.pixels + (size_t(height - 1 - r) * width + size_t(c0)) * 2;
        CopyRow(src, dst, count);
    }
    Lcd_Touch(static_cast<int>(c0 + dx), static_cast<int>(r0 + dy), static_cast<int>(c1 - 1 + dx),
              static_cast<int>(r1 + dy));
}

}  // namespace

bool Tga_ParseHeader(std::span<const uint8_t> bytes, TgaHeader* header)
{
    if (bytes.size() < kTgaHeaderSize) {
        return false;
    }
    const uint8_t* p = bytes.data();
    header->idLength = p[0];
    header->colourMapType = p[1];
    header->imageType = p[2];
    header->width = Le_GetU16(p + 12);
    header->height = Le_GetU16(p + 14);
    header->depth = p[16];
    header->descriptor = p[17];
    std::memcpy(header->raw, p, kTgaHeaderSize);
    return true;
}

bool Tga_IsDrawable(const TgaHeader& header)
{
    return header.colourMapType == 0 && header.imageType == 2 && header.depth == 16;
}

int Tga_Find(const char* name, TgaHeader* header, const uint8_t** pixels)
{
    TgaView view;
    if (!FindImage(name, &view)) {
        return 0;
    }
    if (header != nullptr) {
        *header = view.header;
    }
    if (pixels != nullptr) {
        *pixels = view.pixels;
    }
    return 1;
}

void Tga_Draw(const char* name, int x, int y)
{
    TgaView v;
    if (!FindImage(name, &v) || !Tga_IsDrawable(v.header)) {
        return;
    }
    Blit(name, v, x, y, 0, v.header.width, 0, v.header.height - 1);
}

void Tga_DrawPart(const char* name, int x, int y, int sourceX, int sourceY, int w, int h)
{
    TgaView v;
    if (!FindImage(name, &v) || !Tga_IsDrawable(v.header)) {
        return;
    }
    const int64_t width = v.header.width;
    const int64_t height = v.header.height;
    // Lines sourceY..sourceY + h (h + 1 of them); columns sourceX..sourceX + w - 1, except that a
    // part running past the right edge stops at width - 2.
    int64_t col0 = sourceX;
    int64_t col1 = int64_t{sourceX} + w;
    if (col1 > width) {
        col1 = width - 1;
    }
    int64_t row0 = sourceY;
    int64_t row1 = std::min<int64_t>(int64_t{sourceY} + h, height - 1);
    // A source rectangle reaching left of or above the picture is clipped to it; the destination
    // moves along so the visible cells stay where they would have been.
    int64_t px = x;
    int64_t py = y;
    if (col0 < 0) {
        px -= col0;
        col0 = 0;
    }
    if (row0 < 0) {
        py -= row0;
        row0 = 0;
    }
    if (col0 >= col1 || row0 > row1 || px >= kLcdWidth || py >= kLcdHeight) {
        return;
    }
    Blit(name, v, static_cast<int>(px), static_cast<int>(py), static_cast<int>(col0), static_cast<int>(col1),
         static_cast<int>(row0), static_cast<int>(row1));
}

void Tga_DrawRange(const char* name, int x, int y, int col0, int col1, int row0, int row1)
{
    TgaView v;
    if (!FindImage(name, &v) || !Tga_IsDrawable(v.header)) {
        return;
    }
    // The range came from a drawing of this very image; it is checked again all the same.
    col0 = std::max(col0, 0);
    col1 = std::min<int>(col1, v.header.width);
    row0 = std::max(row0, 0);
    row1 = std::min<int>(row1, v.header.height - 1);
    Blit(name, v, x, y, col0, col1, row0, row1);
}
