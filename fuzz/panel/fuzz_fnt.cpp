// FNT reader: any bytes as a font resource, measured and drawn at positions from the input.
#include "RORiv/Node/ByteOrder.h"
#include "panel/draw/Font.h"
#include "panel/draw/Lcd.h"
#include "panel/draw/Resource.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

namespace {

std::vector<uint8_t> g_font;

std::span<const uint8_t> Provide(std::string_view name)
{
    return name == "ArialF.fnt" ? std::span<const uint8_t>(g_font) : std::span<const uint8_t>{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first 8 bytes give the text position; the next 8 the text itself (any byte values);
    // the rest is the font.
    int16_t pos[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4 && 2 * i + 1 < size; ++i) {
        pos[i] = static_cast<int16_t>(Le_GetU16(data + 2 * i));
    }
    char text[9] = {};
    for (size_t i = 0; i < 8 && 8 + i < size; ++i) {
        text[i] = static_cast<char>(data[8 + i] == 0 ? 'A' : data[8 + i]);
    }
    g_font.assign(data + std::min<size_t>(size, 16), data + size);
    g_font.shrink_to_fit();
    Resource_SetHooks({&Provide});  // a new generation: the font is parsed afresh
    Lcd_Init(nullptr);
    const char* path = "\\Sonvale\\FNT\\ArialF.fnt";
    FontRecord* record = nullptr;
    Font_Load(path, &record);
    int sum = 0, last = 0, height = 0;
    Font_MeasureText(path, text, 8, &sum, 0, &last, &height);
    Font_MeasureText(path, "", 0, &sum, 0, &last, &height);
    Font_DrawText(path, text, pos[0], pos[1], pos[2], 0, 0xFFFF, 0);
    Font_DrawText(path, text, pos[0], pos[1], pos[2], 0, 0xFFFF, 1);
    Font_DrawText(path, text, pos[0] % 320, pos[1] % 240, 320, 0, 0xFFFF, 0);
    FontTextInk ink{};
    Font_TextInk(path, text, pos[0], pos[1], pos[2], pos[3] & 1, &ink);
    if (!Lcd_GuardsIntactForTest()) {
        std::abort();
    }
    return 0;
}
