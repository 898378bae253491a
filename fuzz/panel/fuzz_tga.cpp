// TGA reader: any bytes as an image resource, drawn whole and in parts with coordinates taken
// from the input; nothing may be read past the resource or written outside the frame buffer.
#include "panel/draw/Bytes.h"
#include "panel/draw/Lcd.h"
#include "panel/draw/Resource.h"
#include "panel/draw/Tga.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

namespace {

std::vector<uint8_t> g_image;

std::span<const uint8_t> Provide(std::string_view name)
{
    return name == "FUZZ.TGA" ? std::span<const uint8_t>(g_image) : std::span<const uint8_t>{};
}

int16_t Take(const uint8_t*& p, const uint8_t* end)
{
    if (end - p < 2) {
        return 0;
    }
    const auto v = static_cast<int16_t>(Bytes_Le16(p));
    p += 2;
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first 16 bytes steer the drawing; the rest is the image, copied so a read past its
    // end is caught.
    const uint8_t* p = data;
    const uint8_t* end = data + std::min<size_t>(size, 16);
    const int x = Take(p, end), y = Take(p, end), sx = Take(p, end), sy = Take(p, end);
    const int w = Take(p, end), h = Take(p, end), ux = Take(p, end), uy = Take(p, end);
    g_image.assign(data + std::min<size_t>(size, 16), data + size);
    g_image.shrink_to_fit();
    Resource_SetHooks({&Provide});
    Lcd_Init(nullptr);
    Lcd_AddDirtyRect(ux, uy, ux + 400, uy + 300);
    TgaHeader header;
    const uint8_t* pixels = nullptr;
    if (Tga_Find("fuzz", &header, &pixels) && Tga_IsDrawable(header)) {
        // Every pixel the header promises lies inside the resource.
        volatile uint8_t sink = 0;
        const size_t n = size_t(header.width) * header.height * 2;
        if (n > 0) {
            sink = pixels[n - 1];
        }
        (void)sink;
    }
    Tga_Draw("fuzz", x, y);
    Tga_DrawPart("fuzz", x, y, sx, sy, w, h);
    Tga_DrawPart("fuzz", x % 320, y % 240, sx % 64, sy % 64, w % 400, h % 300);
    if (!Lcd_GuardsIntactForTest()) {
        std::abort();
    }
    return 0;
}
