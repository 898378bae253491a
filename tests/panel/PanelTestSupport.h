// Synthetic images and fonts for the panel's pixel tests, served through the resource provider.
#pragma once

#include "RORiv/Node/ByteOrder.h"
#include "panel/draw/Font.h"
#include "panel/draw/Lcd.h"
#include "panel/draw/Resource.h"

#ifdef PANEL_TEST_PNG_DIR
#include "PngWrite.h"

#include <filesystem>
#endif
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace paneltest {

inline std::map<std::string, std::vector<uint8_t>>& Store()
{
    static std::map<std::string, std::vector<uint8_t>> store;
    return store;
}

inline std::string Upper(std::string_view s)
{
    std::string u(s);
    for (char& c : u) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return u;
}

inline std::span<const uint8_t> Provide(std::string_view name)
{
    const auto it = Store().find(Upper(name));
    return it == Store().end() ? std::span<const uint8_t>{} : std::span<const uint8_t>(it->second);
}

inline void Put(const std::string& name, std::vector<uint8_t> bytes)
{
    Store()[Upper(name)] = std::move(bytes);
    Resource_SetHooks({&Provide});  // also tells the font cache to forget
}

inline void UseSynthetic()
{
    Store().clear();
    Resource_SetHooks({&Provide});
    Font_ResetForTest();
}

inline void UseEmbedded()
{
    Resource_SetHooks({});
    Font_ResetForTest();
}

// A TGA image; `rows` are given top-down as ARGB1555 words and stored bottom-up.
inline std::vector<uint8_t> MakeTga(int w, int h, const std::vector<uint16_t>& topDown, uint8_t descriptor = 0,
                                    uint8_t type = 2, uint8_t depth = 16, uint8_t idLength = 0)
{
    std::vector<uint8_t> b(18 + idLength + size_t(w) * h * 2, 0);
    b[0] = idLength;
    b[2] = type;
    Le_PutU16(&b[12], uint16_t(w));
    Le_PutU16(&b[14], uint16_t(h));
    b[16] = depth;
    b[17] = descriptor;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t at = 18 + idLength + (size_t(h - 1 - y) * w + x) * 2;
            Le_PutU16(&b[at], topDown[size_t(y) * w + x]);
        }
    }
    return b;
}

struct GlyphAbc {
    int a;
    unsigned b;
    int c;
};

// A font with cells of cw x ch pixels. Every glyph's ink fills its B columns over the whole cell
// height unless `ink` says otherwise; ABC widths default to {0, 0, 0}.
inline std::vector<uint8_t> MakeFnt(int cw, int ch, const std::map<int, GlyphAbc>& glyphs,
                                    const std::map<int, std::vector<std::string>>& ink = {})
{
    const int w = cw * 16;
    const int h = ch * 14;
    const int stride = ((w + 31) / 32) * 4;
    const uint32_t off = 14 + 40 + 8;
    const uint32_t bfSize = off + uint32_t(stride * h);
    std::vector<uint8_t> b(bfSize + kFntTrailerSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    Le_PutU32(&b[2], bfSize);
    b[6] = 'D';
    b[7] = 'D';
    b[8] = 'F';
    b[9] = 'F';
    Le_PutU32(&b[10], off);
    Le_PutU32(&b[14], 40);
    Le_PutU32(&b[18], uint32_t(w));
    Le_PutU32(&b[22], uint32_t(h));
    Le_PutU16(&b[26], 1);
    Le_PutU16(&b[28], 1);
    auto setBit = [&](int x, int yTop) {
        const size_t row = off + size_t(h - 1 - yTop) * stride;
        b[row + x / 8] |= uint8_t(0x80 >> (x % 8));
    };
    for (const auto& [code, g] : glyphs) {
        const int cx = ((code - 32) % 16) * cw;
        const int cy = ((code - 32) / 16) * ch;
        const auto it = ink.find(code);
        for (int y = 0; y < ch; ++y) {
            for (int x = 0; x < int(g.b); ++x) {
                bool set = true;
                if (it != ink.end()) {
                    set = y < int(it->second.size()) && x < int(it->second[y].size()) && it->second[y][x] == '#';
                }
                if (set) {
                    setBit(cx + x, cy + y);
                }
            }
        }
        uint8_t* abc = &b[bfSize + kFntTextMetricSize + size_t(code - 32) * kFntAbcSize];
        Le_PutU32(abc, uint32_t(g.a));
        Le_PutU32(abc + 4, g.b);
        Le_PutU32(abc + 8, uint32_t(g.c));
    }
    return b;
}

// Counts cells of the frame buffer that differ from `background`.
inline int CountChanged(uint32_t background = 0)
{
    int n = 0;
    for (int i = 0; i < kLcdWidth * kLcdHeight; ++i) {
        n += Lcd_Cells()[i] != background;
    }
    return n;
}

// Writes the frame buffer (doubled) to test-artifacts/<suite>.<test>.png when the running test
// has failed, so a person can see what was drawn.
inline void SnapIfFailed()
{
#ifdef PANEL_TEST_PNG_DIR
    if (!::testing::Test::HasFailure()) {
        return;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::create_directories(PANEL_TEST_PNG_DIR);
    const std::string path =
        std::string(PANEL_TEST_PNG_DIR) + "/" + info->test_suite_name() + "." + info->name() + ".png";
    if (Png_WriteFrameBuffer(path)) {
        std::printf("frame buffer written to %s\n", path.c_str());
    }
#endif
}

}  // namespace paneltest
