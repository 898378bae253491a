// Draws the panel's images at build time with the panel's own primitives and fonts, and writes
// them as 16-bit TGA files (ARGB1555, rows bottom-up) for the resource embedder.
//
//   panel-imggen <font folder> <output folder>
#include "imggen.h"

#include "ToolResources.h"
#include "RORiv/Node/ByteOrder.h"
#include "panel/draw/Lcd.h"
#include "panel/draw/Tga.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace gen {

namespace {

std::string g_out;
int g_saved = 0;

}  // namespace

void SetOutput(const std::string& folder) { g_out = folder; }
int SavedCount() { return g_saved; }

void Clear(uint32_t colour)
{
    Lcd_Init(nullptr);
    Lcd_AddDirtyRect(0, 0, kLcdWidth - 1, kLcdHeight - 1);
    Lcd_FillRect(0, 0, kLcdWidth - 1, kLcdHeight - 1, colour);
}

void Save(const std::string& name, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > kLcdWidth || y + h > kLcdHeight) {
        std::fprintf(stderr, "panel-imggen: %s does not fit the frame buffer\n", name.c_str());
        std::exit(1);
    }
    std::vector<uint8_t> bytes(kTgaHeaderSize + size_t(w) * h * 2, 0);
    bytes[2] = 2;
    Le_PutU16(&bytes[12], uint16_t(w));
    Le_PutU16(&bytes[14], uint16_t(h));
    bytes[16] = 16;
    bytes[17] = 0x01;  // one attribute bit, origin bottom-left
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const uint32_t p = Lcd_GetPixel(x + c, y + h - 1 - r);
            const uint32_t argb = 0x8000u | (((p >> 11) & 0x1F) << 10) | (((p >> 6) & 0x1F) << 5) | (p & 0x1F);
            Le_PutU16(&bytes[kTgaHeaderSize + (size_t(r) * w + c) * 2], uint16_t(argb));
        }
    }
    std::string upper = name;
    for (char& ch : upper) {
        ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    }
    const std::string file = g_out + "/" + upper + ".TGA";
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "panel-imggen: cannot write %s\n", file.c_str());
        std::exit(1);
    }
    // Later pictures may draw this one (the keyboard overlay draws its bar).
    ToolResources_Put(upper + ".TGA", std::move(bytes));
    ++g_saved;
}

}  // namespace gen

int main(int argc, char** argv)
{
    // --shell: only the desktop window's toolbar art, which the window embeds itself.
    const bool shell = argc == 4 && std::string(argv[1]) == "--shell";
    if (argc != 3 && !shell) {
        std::fprintf(stderr, "usage: %s [--shell] <font folder> <output folder>\n", argv[0]);
        return 2;
    }
    if (shell) {
        ++argv;
    }
    if (!ToolResources_LoadFolder(argv[1])) {
        std::fprintf(stderr, "panel-imggen: cannot read %s\n", argv[1]);
        return 1;
    }
    gen::SetOutput(argv[2]);
    if (shell) {
        gen::ShellArt();
        std::printf("panel-imggen: %d images\n", gen::SavedCount());
        return 0;
    }
    gen::Backgrounds();
    gen::Confirm();
    gen::Keyboard();
    gen::Digits();
    gen::SmallImages();
    gen::Graphs();
    gen::GlobalAndGroup();
    gen::Icons();
    std::printf("panel-imggen: %d images\n", gen::SavedCount());
    return 0;
}
